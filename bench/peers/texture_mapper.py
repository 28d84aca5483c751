#!/usr/bin/python3
"""The peer of bench/texture_mapper: OpenCV's warpPerspective with bilinear sampling on the same
12-megapixel photo (4000 x 3000, the same busy pattern, four channels as our warp's records), from the same
tilted sheet to A4 at 150 and 300 DPI. Each page is timed from its allocation to its last pixel, as a
benchmark iteration of ours; prints the median, the best and the worst of the repetitions.

    texture_mapper.py [--repetitions N] [--channels 3|4]

Needs python3-opencv (a Debian package). Run it pinned to the same core as ours (taskset -c N): OpenCV
then draws on one thread, as the pin leaves it one processor.
"""
import argparse
import statistics
import sys
import time

import cv2
import numpy as np

PHOTO = (4000, 3000)
# The sheet of bench/texture_mapper: top left, top right, bottom right, bottom left.
CORNERS = np.float32([[1150, 380], [2850, 360], [3090, 2880], [930, 2850]])


def photo(channels):
    y, x = np.mgrid[0:PHOTO[1], 0:PHOTO[0]].astype(np.int64)
    planes = [(x ^ y) & 255, (x + y) & 255, (x * 3 - y) & 255, np.full_like(x, 255)]
    return np.dstack(planes[:channels]).astype(np.uint8)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--repetitions", type=int, default=10)
    parser.add_argument("--channels", type=int, choices=(3, 4), default=4)
    args = parser.parse_args()
    source = photo(args.channels)
    print("%-10s %10s %10s %10s" % ("DPI", "median ms", "min ms", "max ms"))
    for dpi in (150, 300):
        width = int(dpi * 210 / 25.4 + 0.5)
        height = int(dpi * 297 / 25.4 + 0.5)
        target = np.float32([[0, 0], [width - 1, 0], [width - 1, height - 1], [0, height - 1]])
        matrix = cv2.getPerspectiveTransform(CORNERS, target)
        cv2.warpPerspective(source, matrix, (width, height), flags=cv2.INTER_LINEAR)
        times = []
        for _ in range(args.repetitions):
            started = time.perf_counter()
            page = cv2.warpPerspective(source, matrix, (width, height), flags=cv2.INTER_LINEAR)
            times.append((time.perf_counter() - started) * 1000)
        assert page.shape == (height, width, args.channels)
        print("%-10d %10.1f %10.1f %10.1f" % (dpi, statistics.median(times), min(times), max(times)))
    return 0


if __name__ == "__main__":
    sys.exit(main())

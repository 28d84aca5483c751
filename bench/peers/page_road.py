#!/usr/bin/python3
"""The peer of bench/page_road: the same road of one page with OpenCV and img2pdf, timed with the same
step names, on the same photo and corners (page_road --keep DIR writes photo.jpg and corners.txt).

    page_road.py PHOTO x,y,x,y,x,y,x,y [--dpi N] [--out DIR]

Corners are top left, top right, bottom left, bottom right in photo pixels. Needs python3-opencv and
img2pdf (Debian packages); the whitening is OpenCV's adaptive threshold, the levels a min-max stretch.
"""
import argparse
import os
import resource
import sys
import tempfile
import time

import cv2
import img2pdf
import numpy as np

A4_MM = (210.0, 297.0)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("photo")
    parser.add_argument("corners")
    parser.add_argument("--dpi", type=float, default=150)
    parser.add_argument("--out")
    args = parser.parse_args()
    numbers = [float(v) for v in args.corners.split(",")]
    if len(numbers) != 8 or args.dpi <= 0:
        parser.error("corners are eight numbers, the resolution above 0")
    out = args.out or tempfile.mkdtemp(prefix="page-road-peer-")
    os.makedirs(out, exist_ok=True)
    width = int(A4_MM[0] / 25.4 * args.dpi + 0.5)
    height = int(A4_MM[1] / 25.4 * args.dpi + 0.5)
    state = {}

    def decode():
        with open(args.photo, "rb") as f:
            data = np.frombuffer(f.read(), dtype=np.uint8)
        state["image"] = cv2.imdecode(data, cv2.IMREAD_COLOR)
        return state["image"] is not None

    def corners():
        tl, tr, bl, br = (numbers[i:i + 2] for i in range(0, 8, 2))
        state["corners"] = np.float32([tl, tr, br, bl])
        return True

    def warp():
        target = np.float32([[0, 0], [width - 1, 0], [width - 1, height - 1], [0, height - 1]])
        matrix = cv2.getPerspectiveTransform(state["corners"], target)
        state["image"] = cv2.warpPerspective(state["image"], matrix, (width, height), flags=cv2.INTER_LINEAR)
        return True

    def sharpen():
        blurred = cv2.GaussianBlur(state["image"], (0, 0), 2)
        state["image"] = cv2.addWeighted(state["image"], 1.5, blurred, -0.5, 0)
        return True

    def whitening():
        grey = cv2.cvtColor(state["image"], cv2.COLOR_BGR2GRAY)
        state["image"] = cv2.adaptiveThreshold(grey, 255, cv2.ADAPTIVE_THRESH_MEAN_C, cv2.THRESH_BINARY, 31, 10)
        return True

    def levels():
        state["image"] = cv2.normalize(state["image"], None, 0, 255, cv2.NORM_MINMAX)
        return True

    def jpeg():
        ok, encoded = cv2.imencode(".jpg", state["image"], [cv2.IMWRITE_JPEG_QUALITY, 50])
        state["jpeg"] = os.path.join(out, "peer.jpg")
        with open(state["jpeg"], "wb") as f:
            f.write(encoded.tobytes())
        return ok

    def pdf():
        layout = img2pdf.get_layout_fun((img2pdf.mm_to_pt(A4_MM[0]), img2pdf.mm_to_pt(A4_MM[1])))
        with open(os.path.join(out, "peer.pdf"), "wb") as f:
            f.write(img2pdf.convert(state["jpeg"], layout_fun=layout))
        return True

    steps = [("decode", decode), ("corners (given)", corners), ("warp", warp), ("sharpen", sharpen),
             ("whitening", whitening), ("levels", levels), ("jpeg", jpeg), ("pdf", pdf)]
    print("%-20s %10s" % ("step", "ms"))
    total = 0.0
    for name, step in steps:
        started = time.perf_counter()
        done = step()
        ms = (time.perf_counter() - started) * 1000
        total += ms
        print("%-20s %10.1f" % (name, ms))
        if not done:
            print("%s failed" % name)
            return 1
    print("%-20s %10.1f" % ("total", total))
    print("%-20s %10.1f" % ("peak RSS MB", resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024))
    print("page %d x %d pixels at %.1f DPI; files in %s" % (width, height, args.dpi, out))
    return 0


if __name__ == "__main__":
    sys.exit(main())

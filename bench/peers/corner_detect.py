#!/usr/bin/python3
"""The peer of bench/detect_corners: the classic OpenCV page finder on the same picture files, one line of
corners per file (tl, tr, bl, br in the picture's pixels) and, on stderr, the time per picture.

    corner_detect.py [--truth FILE] PICTURE...

The page finder as OpenCV's tutorials teach it, with the choices a user makes to have it fast and exact:
the picture is read grey, by the JPEG decoder itself shrunk by the largest of 2, 4 or 8 that keeps it
240 pixels high or more (a PNG is read whole), and scaled to 240 pixels high; it is blurred (Gaussian,
5 x 5), edge-detected (Canny 75/200) and the edges dilated once (3 x 3) to close the gaps a page's border
leaves in them. Each outer outline's convex hull is simplified (approxPolyDP, 2% of its length), and of
those that give four points the largest is the page; without one, the whole picture. On the accuracy
benchmark's camera frames these choices beat the tutorial's (the colour picture read whole and scaled to
500 pixels high, the first four-point outline of the five largest) at every size, in time and in the
Jaccard index alike. The time counts reading the file to the corners, as detect_corners counts its
decoding and detection. Needs python3-opencv (Debian package).
"""
import struct
import sys
import time

import cv2
import numpy as np

HEIGHT = 240
REDUCED = {2: cv2.IMREAD_REDUCED_GRAYSCALE_2, 4: cv2.IMREAD_REDUCED_GRAYSCALE_4,
           8: cv2.IMREAD_REDUCED_GRAYSCALE_8}
# The JPEG markers that start a frame and carry its size.
FRAME_MARKERS = {0xC0, 0xC1, 0xC2, 0xC3, 0xC5, 0xC6, 0xC7, 0xC9, 0xCA, 0xCB, 0xCD, 0xCE, 0xCF}


def jpeg_size(data):
    """The picture's width and height from its JPEG frame header, or None where data holds none."""
    if data[:2] != b"\xff\xd8":
        return None
    at = 2
    while at + 9 <= len(data):
        if data[at] != 0xFF:
            return None
        marker = data[at + 1]
        if marker in FRAME_MARKERS:
            height, width = struct.unpack(">HH", data[at + 5:at + 9])
            return width, height
        at += 2 + struct.unpack(">H", data[at + 2:at + 4])[0]
    return None


def corners(path):
    with open(path, "rb") as f:
        data = f.read()
    size = jpeg_size(data)
    reduction = 1
    while size and reduction < 8 and size[1] // (2 * reduction) >= HEIGHT:
        reduction *= 2
    grey = cv2.imdecode(np.frombuffer(data, np.uint8), REDUCED.get(reduction, cv2.IMREAD_GRAYSCALE))
    if grey is None:
        return None
    # The corners are given in the full picture's pixels, turned upright as the decoder turns it.
    height, width = grey.shape[:2]
    if reduction > 1:
        turned = (height > width) != (size[1] > size[0])
        height, width = (size[0], size[1]) if turned else (size[1], size[0])
    scale = height / HEIGHT
    small = cv2.resize(grey, (max(1, round(width / scale)), HEIGHT), interpolation=cv2.INTER_AREA)
    blurred = cv2.GaussianBlur(small, (5, 5), 0)
    edges = cv2.dilate(cv2.Canny(blurred, 75, 200), np.ones((3, 3), np.uint8))
    contours, _ = cv2.findContours(edges, cv2.RETR_EXTERNAL, cv2.CHAIN_APPROX_SIMPLE)
    page, page_area = None, 0
    for contour in contours:
        hull = cv2.convexHull(contour)
        outline = cv2.approxPolyDP(hull, 0.02 * cv2.arcLength(hull, True), True)
        if len(outline) == 4 and cv2.contourArea(outline) > page_area:
            page, page_area = outline, cv2.contourArea(outline)
    if page is None:
        return [(0, 0), (width - 1, 0), (0, height - 1), (width - 1, height - 1)]
    points = page.reshape(4, 2).astype(np.float64) * scale
    by_y = points[np.argsort(points[:, 1])]
    top, bottom = by_y[:2][np.argsort(by_y[:2, 0])], by_y[2:][np.argsort(by_y[2:, 0])]
    return [top[0], top[1], bottom[0], bottom[1]]


def polygon_area(points):
    return abs(sum(a[0] * b[1] - b[0] * a[1] for a, b in zip(points, points[1:] + points[:1]))) / 2


def jaccard(found, truth):
    """Both outlines as tl, tr, bl, br; the found one is a convex quadrilateral as the page is."""
    found = [found[0], found[1], found[3], found[2]]
    truth = [truth[0], truth[1], truth[3], truth[2]]
    inter = cv2.intersectConvexConvex(np.float32(found), np.float32(truth))[0]
    union = polygon_area(found) + polygon_area(truth) - inter
    return inter / union if union > 0 else 0.0


def main():
    arguments = sys.argv[1:]
    truth = {}
    if len(arguments) >= 2 and arguments[0] == "--truth":
        with open(arguments[1]) as f:
            for line in f:
                fields = line.split()
                values = [float(v) for v in fields[1:9]]
                truth[fields[0]] = [(values[i], values[i + 1]) for i in range(0, 8, 2)]
        arguments = arguments[2:]
    if not arguments:
        print("usage: corner_detect.py [--truth FILE] PICTURE...", file=sys.stderr)
        return 2
    total = 0.0
    scores = {}
    for path in arguments:
        started = time.perf_counter()
        found = corners(path)
        total += time.perf_counter() - started
        if found is None:
            print("%s: no picture" % path, file=sys.stderr)
            continue
        name = path.rsplit("/", 1)[-1]
        print(name, " ".join("%d %d" % (round(x), round(y)) for x, y in found))
        if name in truth:
            # Corners are pixels, whose centres lie half a pixel past their coordinates.
            outline = [(round(x) + 0.5, round(y) + 0.5) for x, y in found]
            # Names are size-page-ground[-shadow]-seed, as corner_accuracy --keep writes them.
            parts = name.split("-")
            score = jaccard(outline, truth[name])
            groups = [parts[0]] + ["%s %s" % (parts[0], part) for part in parts[1:3]]
            groups.append("%s %s" % (parts[0], "shadow" if "shadow" in parts else "unshaded"))
            for group in groups:
                scores.setdefault(group, []).append(score)
    for group, values in sorted(scores.items()):
        print("%-20s %3d frames  mean Jaccard %.3f  below 0.9: %d" %
              (group, len(values), sum(values) / len(values), sum(1 for v in values if v < 0.9)))
    print("%d pictures, %.1f ms a picture" % (len(arguments), total * 1000 / len(arguments)), file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())

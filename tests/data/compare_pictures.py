"""Compares a picture the program drew with its approved one.

Usage: compare_pictures.py APPROVED ACTUAL

Prints the two sizes ("WxH WxH"), then the number of pixels whose red,
green or blue differs by more than 2% of the channel's range and the number
of pixels ("off total"). Pictures of different sizes count every pixel of
the larger as off.
"""
import sys

from PIL import Image, ImageChops

LIMIT = 255 * 2 // 100  # a channel may be off by 5 and still count as equal


def main(approved_name, actual_name):
    approved = Image.open(approved_name).convert("RGB")
    actual = Image.open(actual_name).convert("RGB")
    total = max(approved.width * approved.height, actual.width * actual.height)
    if approved.size != actual.size:
        off = total
    else:
        diff = ImageChops.difference(approved, actual)
        bands = [band.point(lambda v: 255 if v > LIMIT else 0) for band in diff.split()]
        any_off = ImageChops.lighter(ImageChops.lighter(bands[0], bands[1]), bands[2])
        off = any_off.histogram()[255]
    print("%dx%d %dx%d" % (approved.width, approved.height, actual.width, actual.height))
    print(off, total)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])

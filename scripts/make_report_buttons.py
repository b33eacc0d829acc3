#!/usr/bin/python3
"""Draws the report engine's button picture sheet, BUTTONS.png.

    make_report_buttons.py [OUTPUT]

The sheet is a grid of 16 x 16 cells, 10 to a row and 26 full rows (160 x
418 pixels, the last two rows of pixels empty); a picture is found by its
row and column. Each cell the preview window shows gets a small picture of
its own; the others stay transparent. The output defaults to the copy the
program carries, report/engine/core/resources/BUTTONS.png.
"""
import pathlib
import sys

from PIL import Image, ImageDraw

WIDTH, HEIGHT, CELL = 160, 418, 16

INK = (40, 40, 40, 255)
PAPER = (255, 255, 255, 255)
GREY = (150, 150, 150, 255)
BLUE = (40, 90, 170, 255)
GREEN = (30, 140, 60, 255)
YELLOW = (230, 190, 60, 255)
RED = (190, 50, 40, 255)


def page(d, x, y, w=9, h=12):
    """A sheet of paper with its top-left corner at x, y."""
    d.rectangle([x, y, x + w, y + h], fill=PAPER, outline=INK)


def print_button(d, x, y):
    d.rectangle([x + 4, y + 1, x + 11, y + 6], fill=PAPER, outline=INK)
    d.rectangle([x + 1, y + 6, x + 14, y + 12], fill=GREY, outline=INK)
    d.rectangle([x + 4, y + 10, x + 11, y + 14], fill=PAPER, outline=INK)
    d.point([x + 12, y + 8], fill=GREEN)


def open_button(d, x, y):
    d.polygon([(x + 1, y + 4), (x + 5, y + 4), (x + 6, y + 5), (x + 13, y + 5), (x + 13, y + 13), (x + 1, y + 13)],
              fill=YELLOW, outline=INK)
    d.polygon([(x + 3, y + 8), (x + 15, y + 8), (x + 13, y + 13), (x + 1, y + 13)], fill=YELLOW, outline=INK)


def save_button(d, x, y):
    d.rectangle([x + 1, y + 1, x + 14, y + 14], fill=BLUE, outline=INK)
    d.rectangle([x + 4, y + 2, x + 11, y + 6], fill=PAPER)
    d.rectangle([x + 4, y + 9, x + 11, y + 14], fill=GREY)


def export_button(d, x, y):
    page(d, x + 1, y + 1, 8, 13)
    d.line([x + 6, y + 8, x + 14, y + 8], fill=GREEN, width=2)
    d.polygon([(x + 11, y + 4), (x + 15, y + 8), (x + 11, y + 12)], fill=GREEN)


def page_settings_button(d, x, y):
    page(d, x + 2, y + 1, 11, 13)
    d.rectangle([x + 4, y + 3, x + 11, y + 12], outline=BLUE)


def edit_page_button(d, x, y):
    page(d, x + 1, y + 1, 9, 13)
    d.line([x + 6, y + 13, x + 14, y + 5], fill=RED, width=2)
    d.point([x + 5, y + 14], fill=INK)


def arrow(d, x, y, left, bar):
    if left:
        d.polygon([(x + 11, y + 3), (x + 11, y + 12), (x + 6, y + 7)], fill=BLUE)
        if bar:
            d.rectangle([x + 3, y + 3, x + 4, y + 12], fill=BLUE)
    else:
        d.polygon([(x + 4, y + 3), (x + 4, y + 12), (x + 9, y + 7)], fill=BLUE)
        if bar:
            d.rectangle([x + 11, y + 3, x + 12, y + 12], fill=BLUE)


def full_screen_button(d, x, y):
    for (cx, cy, dx, dy) in [(1, 1, 1, 1), (14, 1, -1, 1), (1, 14, 1, -1), (14, 14, -1, -1)]:
        d.line([x + cx, y + cy, x + cx + 4 * dx, y + cy], fill=INK)
        d.line([x + cx, y + cy, x + cx, y + cy + 4 * dy], fill=INK)
    d.rectangle([x + 5, y + 5, x + 10, y + 10], fill=BLUE)


def outline_button(d, x, y):
    d.rectangle([x + 1, y + 1, x + 4, y + 4], fill=BLUE)
    d.line([x + 2, y + 5, x + 2, y + 12], fill=INK)
    for row in (7, 12):
        d.line([x + 2, y + row, x + 6, y + row], fill=INK)
        d.rectangle([x + 7, y + row - 1, x + 14, y + row + 1], fill=GREY)


def thumbnails_button(d, x, y):
    for (px, py) in [(1, 1), (9, 1), (1, 8), (9, 8)]:
        page(d, x + px, y + py, 5, 6)


def page_width_button(d, x, y):
    page(d, x + 3, y + 1, 9, 13)
    d.line([x + 1, y + 8, x + 14, y + 8], fill=BLUE)
    d.polygon([(x + 1, y + 8), (x + 4, y + 5), (x + 4, y + 11)], fill=BLUE)
    d.polygon([(x + 14, y + 8), (x + 11, y + 5), (x + 11, y + 11)], fill=BLUE)


def whole_page_button(d, x, y):
    d.rectangle([x + 1, y + 1, x + 14, y + 14], outline=BLUE)
    page(d, x + 4, y + 3, 7, 9)


# (row, column) -> picture: the preview window's buttons and menu items.
CELLS = {
    (19, 5): print_button,
    (0, 1): open_button,
    (0, 2): save_button,
    (17, 9): export_button,
    (19, 4): page_settings_button,
    (19, 8): edit_page_button,
    (18, 5): lambda d, x, y: arrow(d, x, y, True, True),
    (18, 6): lambda d, x, y: arrow(d, x, y, True, False),
    (18, 7): lambda d, x, y: arrow(d, x, y, False, False),
    (18, 8): lambda d, x, y: arrow(d, x, y, False, True),
    (19, 9): full_screen_button,
    (19, 6): outline_button,
    (7, 8): thumbnails_button,
    (23, 5): page_width_button,
    (23, 6): whole_page_button,
}


def main(argv):
    out = pathlib.Path(argv[1]) if len(argv) > 1 else (
        pathlib.Path(__file__).resolve().parents[1] / "report/engine/core/resources/BUTTONS.png")
    sheet = Image.new("RGBA", (WIDTH, HEIGHT), (0, 0, 0, 0))
    draw = ImageDraw.Draw(sheet)
    for (row, column), picture in CELLS.items():
        picture(draw, column * CELL, row * CELL)
    sheet.save(out, "PNG")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

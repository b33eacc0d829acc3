"""The peer of report_run_bench: python3-reportlab making the application's
month report of the rows in <case>/rows.csv, with the name, CNPJ, month and
totals' lines of <case>/header.txt, into <case>/peer.pdf, laid out as the
application's template lays it out: A4 with 10 mm margins; on every page
the name (bold), the CNPJ, the title "ARQUIVOS XML NFC-e" (bold) and the
month on the right, a line, the captions, a line; a row a coupon in the same
columns (the date, the number and the series centred, the value as
###,##0.00 with '.' for both separators, right-aligned, the key); then,
kept whole on one page, a line, the total under the values and the totals'
lines. Arial is the family fontconfig gives for it, embedded as ours is.
The whole job is timed: reading the rows, laying them out and writing the
file.

    report_run_peer.py BENCH_DIR CASE_DIR mode clock warm_up warm_calls warm_seconds
"""
import subprocess
import sys

sys.path.insert(0, sys.argv[1])

import peer_timing  # noqa: E402
from reportlab.lib.enums import TA_LEFT  # noqa: E402
from reportlab.lib.pagesizes import A4  # noqa: E402
from reportlab.lib.styles import ParagraphStyle  # noqa: E402
from reportlab.lib.units import mm  # noqa: E402
from reportlab.pdfbase import pdfmetrics  # noqa: E402
from reportlab.pdfbase.ttfonts import TTFont  # noqa: E402
from reportlab.platypus import BaseDocTemplate, Frame, KeepTogether, LongTable, PageTemplate, Paragraph, Table  # noqa: E402

CASE = sys.argv[2]


def font_file(pattern):
    return subprocess.run(["fc-match", "-f", "%{file}", pattern], check=True, capture_output=True,
                          text=True).stdout


pdfmetrics.registerFont(TTFont("Arial", font_file("Arial")))
pdfmetrics.registerFont(TTFont("Arial-Bold", font_file("Arial:bold")))

# The template's places in points (its pixels times 0.75), from the
# margins' corner.
PX = 0.75
ROW = 18.89765 * PX
HEADER = 79.37013 * PX
LEFT_WIDTH = 476 * PX
RIGHT_WIDTH = 242.1107 * PX
FULL_WIDTH = 718.1107 * PX
# Date, number, series, value, the gap before the key, the key.
COLUMNS = [75.5906 * PX, 75.5906 * PX, 52.91342 * PX, 98.26778 * PX, 15.1181 * PX, 400.63018 * PX]
CAPTIONS = [("DATA", 0), ("NUMERO", 1), ("SERIE", 1), ("VALOR", 2), ("", 0), ("NUMERO DA CHAVE", 0)]
ALIGNS = ["LEFT", "CENTER", "CENTER", "RIGHT", "LEFT", "LEFT"]
SIZE = 10
GAP = 2 * PX


def money(cents):
    return "{:,.2f}".format(cents / 100).replace(",", ".")


def on_page(header):
    name, cnpj, month = header

    def draw(canvas, doc):
        canvas.saveState()
        left = 10 * mm
        top = A4[1] - 10 * mm

        def text(x, y, width, value, font, size, align):
            base = top - y - size
            canvas.setFont(font, size)
            if align == 0:
                canvas.drawString(left + x + GAP, base, value)
            elif align == 1:
                canvas.drawCentredString(left + x + width / 2, base, value)
            else:
                canvas.drawRightString(left + x + width - GAP, base, value)

        text(0, 0, LEFT_WIDTH, name, "Arial-Bold", 12, 0)
        text(0, ROW, LEFT_WIDTH, cnpj, "Arial", SIZE, 0)
        text(LEFT_WIDTH, 0, RIGHT_WIDTH, "ARQUIVOS XML NFC-e", "Arial-Bold", SIZE, 2)
        text(LEFT_WIDTH, ROW, RIGHT_WIDTH, month, "Arial", SIZE, 2)
        canvas.setLineWidth(PX)
        canvas.line(left, top - 41.57483 * PX, left + FULL_WIDTH, top - 41.57483 * PX)
        x = 0
        for (caption, align), width in zip(CAPTIONS, COLUMNS):
            if caption:
                text(x, 49.13389 * PX, width, caption, "Arial", SIZE, align)
            x += width
        canvas.line(left, top - 71.81107 * PX, left + FULL_WIDTH, top - 71.81107 * PX)
        canvas.restoreState()

    return draw


def program():
    with open(CASE + "/header.txt", encoding="utf-8") as f:
        lines = f.read().split("\n")
    header = lines[:3]
    resumo = [line for line in lines[3:] if line]
    rows = []
    total = 0
    with open(CASE + "/rows.csv", encoding="utf-8") as f:
        for line in f:
            issued, number, series, cents, key = line.rstrip("\n").split(";")
            total += int(cents)
            rows.append(["%s/%s/%s" % (issued[6:8], issued[4:6], issued[0:4]), str(int(number)),
                         "%03d" % int(series), money(int(cents)), "", key])
    # The bands' area: below the page header, to the bottom margin, without
    # the frame's own padding.
    frame = Frame(10 * mm, 10 * mm, FULL_WIDTH, A4[1] - 20 * mm - HEADER, leftPadding=0, rightPadding=0,
                  topPadding=0, bottomPadding=0)
    doc = BaseDocTemplate(CASE + "/peer.pdf", pagesize=A4,
                          pageTemplates=[PageTemplate(frames=[frame], onPage=on_page(header))])
    cell = [("FONT", (0, 0), (-1, -1), "Arial", SIZE), ("VALIGN", (0, 0), (-1, -1), "TOP"),
            ("TOPPADDING", (0, 0), (-1, -1), 1), ("BOTTOMPADDING", (0, 0), (-1, -1), 0),
            ("LEFTPADDING", (0, 0), (-1, -1), GAP), ("RIGHTPADDING", (0, 0), (-1, -1), GAP)]
    table = LongTable(rows, colWidths=COLUMNS, rowHeights=ROW, style=cell + [
        ("ALIGN", (i, 0), (i, -1), align) for i, align in enumerate(ALIGNS)])
    total_row = Table([["", "", "", money(total), "", ""]], colWidths=COLUMNS, rowHeights=22.67718 * PX,
                      style=cell + [("ALIGN", (3, 0), (3, 0), "RIGHT"), ("TOPPADDING", (0, 0), (-1, -1), 4),
                                    ("LINEABOVE", (0, 0), (-1, 0), PX, "black")])
    style = ParagraphStyle("resumo", fontName="Arial", fontSize=SIZE, leading=SIZE * 1.15, alignment=TA_LEFT,
                           leftIndent=GAP)
    footer = [total_row] + [Paragraph(line, style) for line in resumo]
    doc.build([table, KeepTogether(footer)])


peer_timing.run(program, sys.argv[3:8])

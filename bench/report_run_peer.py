"""The peer of report_run_bench: python3-reportlab making the month report of
the rows in <case>/rows.csv into <case>/peer.pdf, as the benchmark's
template does: A4 with 10 mm margins, the title and the column captions on
every page, a row a document (number, issuer, date, CFOP, value as
###,##0.00 with Brazilian separators), then the total and the closing
lines. The whole job is timed: reading the rows, laying them out and
writing the file.

    report_run_peer.py BENCH_DIR CASE_DIR mode clock warm_up warm_calls warm_seconds
"""
import sys

sys.path.insert(0, sys.argv[1])

import peer_timing  # noqa: E402
from reportlab.lib.pagesizes import A4  # noqa: E402
from reportlab.lib.units import mm  # noqa: E402
from reportlab.platypus import LongTable, Paragraph, SimpleDocTemplate, Spacer  # noqa: E402
from reportlab.lib.styles import getSampleStyleSheet  # noqa: E402
from reportlab.lib import colors  # noqa: E402

CASE = sys.argv[2]
TITLE = "Notas fiscais de março de 2026"
CLOSING = [
    "Documentos baixados da nuvem para a pasta da empresa.",
    "Valores somados pelos itens de cada nota.",
    "Conferir com o livro de saídas do mês.",
]


def money(cents):
    text = "{:,.2f}".format(cents / 100)
    return text.replace(",", "_").replace(".", ",").replace("_", ".")


def on_page(canvas, doc):
    canvas.saveState()
    canvas.setFont("Helvetica", 14)
    canvas.drawString(10 * mm, A4[1] - 10 * mm - 14, TITLE)
    canvas.restoreState()


def program():
    rows = [["Número", "Emitente", "Data", "CFOP", "Valor"]]
    total = 0
    with open(CASE + "/rows.csv", encoding="utf-8") as f:
        for line in f:
            number, issuer, day, cfop, cents = line.rstrip("\n").split(";")
            total += int(cents)
            rows.append([number, issuer, "%02d/03/2026" % int(day), cfop, money(int(cents))])
    doc = SimpleDocTemplate(CASE + "/peer.pdf", pagesize=A4, leftMargin=10 * mm, rightMargin=10 * mm,
                            topMargin=10 * mm + 24, bottomMargin=10 * mm, title="Notas de março")
    widths = [w * 0.75 for w in (70, 320, 90, 60, 170)]
    table = LongTable(rows, colWidths=widths, repeatRows=1)
    table.setStyle([("FONT", (0, 0), (-1, -1), "Helvetica", 9), ("ALIGN", (4, 0), (4, -1), "RIGHT"),
                    ("LINEBELOW", (0, 0), (-1, 0), 0.5, colors.black),
                    ("TOPPADDING", (0, 0), (-1, -1), 1), ("BOTTOMPADDING", (0, 0), (-1, -1), 1)])
    style = getSampleStyleSheet()["Normal"]
    story = [table, Spacer(1, 4), Paragraph("Total: " + money(total), style)]
    story += [Paragraph(line, style) for line in CLOSING]
    doc.build(story, onFirstPage=on_page, onLaterPages=on_page)


peer_timing.run(program, sys.argv[3:8])

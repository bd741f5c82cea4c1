#!/usr/bin/python3
"""Prints a workbook as tab-separated lines for the tests, read with openpyxl
(Debian's python3-openpyxl):
  marked yes|no        whether its custom properties say kivo-data wrote it
  sheet NAME FREEZE    each sheet, with the top-left cell of its frozen pane
  row CELL...          its rows: n:NUMBER|FORMAT, s:TEXT or nothing
  chart KIND TITLE     each chart on the sheet, then its series:
  series NAME CATEGORIES VALUES"""
import sys
import zipfile

import openpyxl


def text(rich):
    """The plain text of a chart title or a series name."""
    if rich is None:
        return None
    if getattr(rich, "strRef", None) is not None:
        return rich.strRef.f
    if getattr(rich, "v", None) is not None:
        return rich.v
    tx = getattr(rich, "tx", None)
    if tx is not None and tx.rich is not None:
        return "".join(r.t for p in tx.rich.p for r in (p.r or []))
    return None


def cell(c):
    if c.value is None:
        return ""
    if isinstance(c.value, (int, float)) and not isinstance(c.value, bool):
        return "n:%r|%s" % (float(c.value), c.number_format)
    return "s:" + str(c.value).replace("\t", " ").replace("\n", " ")


def main(path):
    book = openpyxl.load_workbook(path)
    with zipfile.ZipFile(path) as z:
        names = z.namelist()
        custom = z.read("docProps/custom.xml").decode() if "docProps/custom.xml" in names else ""
    lines = ["marked\t" + ("yes" if 'name="written by"><vt:lpwstr>kivo-data</vt:lpwstr>' in custom
                            else "no")]
    for ws in book.worksheets:
        lines.append("sheet\t%s\t%s" % (ws.title, ws.freeze_panes))
        for row in ws.iter_rows():
            lines.append("\t".join(["row"] + [cell(c) for c in row]))
        for chart in ws._charts:
            lines.append("chart\t%s\t%s" % (chart.tagname, text(chart.title)))
            for s in chart.series:
                cat = s.cat.numRef.f if s.cat is not None and s.cat.numRef is not None else ""
                lines.append("series\t%s\t%s\t%s" % (text(s.tx), cat, s.val.numRef.f))
    sys.stdout.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])

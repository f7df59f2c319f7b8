"""Writes the spreadsheet template of the parameter export, parametersStyle.xlsx.

Rows 1 to 3 are the template's own (title, a line for notes, column headers); the program
fills the parameters from row 4, one per row, in columns 1 to 9: function code, name, value,
default, unit, maximum, minimum, change-right mark and register address.
Usage: make_template.py OUTFILE
"""
import sys

from openpyxl import Workbook
from openpyxl.styles import Alignment, Border, Font, PatternFill, Side

HEADERS = [("功能码", 10), ("名称", 32), ("当前值", 12), ("默认值", 12), ("单位", 8),
           ("最大值", 12), ("最小值", 12), ("属性", 6), ("地址", 8)]


def main(out):
    book = Workbook()
    sheet = book.active
    sheet.title = "参数"
    sheet["A1"] = "变频器参数表"
    sheet["A1"].font = Font(size=16, bold=True)
    sheet.merge_cells(start_row=1, start_column=1, end_row=1, end_column=len(HEADERS))
    sheet["A1"].alignment = Alignment(horizontal="center")
    sheet["A2"] = "设备：                    日期："
    sheet.merge_cells(start_row=2, start_column=1, end_row=2, end_column=len(HEADERS))
    thin = Side(style="thin", color="808080")
    for col, (title, width) in enumerate(HEADERS, start=1):
        cell = sheet.cell(row=3, column=col, value=title)
        cell.font = Font(bold=True)
        cell.fill = PatternFill("solid", fgColor="DDEBF7")
        cell.alignment = Alignment(horizontal="center")
        cell.border = Border(top=thin, bottom=thin, left=thin, right=thin)
        sheet.column_dimensions[cell.column_letter].width = width
    sheet.freeze_panes = "A4"
    book.save(out)


if __name__ == "__main__":
    main(sys.argv[1])

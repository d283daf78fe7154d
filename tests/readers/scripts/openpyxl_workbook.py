#!/usr/bin/env python3
"""Independent writer and reader for the workbook cross-checks: openpyxl.

    python3 openpyxl_workbook.py <out.xlsx>

Writes the workbook below, reads the file back with openpyxl and prints what it read as JSON:
[{"name": sheet, "cells": [[row, column, kind, text], ...]}, ...] in workbook order, where kind is n (number;
dates and times as their serial numbers), s (text), b (boolean) or e (error), and text is the cell's display
text: numbers as the shortest decimal that reads back as the same value, positional.
"""
import datetime
import decimal
import json
import sys

import openpyxl
from openpyxl.utils.datetime import to_excel

# One kind per column, no header row, so that each column's type can be checked too: integers, floats, mixed
# numbers, texts, booleans, errors, dates and times, a blank column, mixed kinds. openpyxl reads date cells back
# as date-times and loses the last bits of their serial numbers; these times have exact ones.
TYPES = [
    [0, 0.1, 1, "plain", True, "#DIV/0!", datetime.date(2024, 1, 15), None, "x"],
    [-3, 2.5, 0.5, "shared", False, "#N/A", datetime.datetime(2024, 1, 15, 3, 0), None, 1],
    [42, -0.75, 1000, "h\u00e9llo \u4e2d\u6587 \U0001F600", True, "#NAME?", datetime.time(18, 0), None, True],
    [1000, 1.23, -0.00001, "two\nlines", None, "#NULL!", None, None, None],
    [123456789, 1e-7, 0, "  padded  ", False, "#NUM!", datetime.datetime(1900, 3, 1), None, "#REF!"],
    [2**53, 1e20, 65535.5, "007", True, "#REF!", None, None, None],
    [-(2**31), 1234.5678, 7, "shared", None, "#VALUE!", None, None, 2.5],
    [2**40, 3.14159, 1e15, "1e5", False, None, None, None, "last"],
]


def write(path):
    book = openpyxl.Workbook()
    types = book.active
    types.title = "Types"
    for row in TYPES:
        types.append(row)
    sparse = book.create_sheet("sparse")
    sparse["C3"] = "first"
    sparse["F10"] = 7
    sparse["Z2"] = False
    sparse["AD40"] = "far"
    shared = book.create_sheet("Shared")
    for i in range(24):
        shared.append(["again", f"same {i % 3}", i * 7])
    book.save(path)


def number_text(value):
    if isinstance(value, int):
        return str(value)
    if value.is_integer():
        return str(int(value))
    return format(decimal.Decimal(repr(value)), "f")


def cell_of(cell):
    value = cell.value
    if isinstance(value, bool):
        return "b", "true" if value else "false"
    if isinstance(value, (datetime.datetime, datetime.date, datetime.time)):
        return "n", number_text(to_excel(value))
    if isinstance(value, (int, float)):
        return "n", number_text(value)
    if cell.data_type == "e":
        return "e", value
    return "s", value


def read(path):
    book = openpyxl.load_workbook(path)
    sheets = []
    for sheet in book.worksheets:
        cells = []
        for row in sheet.iter_rows():
            for cell in row:
                if cell.value is not None:
                    cells.append([cell.row - 1, cell.column - 1, *cell_of(cell)])
        sheets.append({"name": sheet.title, "cells": cells})
    return sheets


if __name__ == "__main__":
    write(sys.argv[1])
    sys.stdout.write(json.dumps(read(sys.argv[1])))

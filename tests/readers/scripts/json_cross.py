#!/usr/bin/python3
"""JSON and JSON Lines written and read back by Python's json module, for the readers' cross-checks.

    json_cross.py make DIR     writes records.jsonl (one json.dumps per line, non-ASCII escaped) and records.json
                               (json.dump with an indent, non-ASCII as it is)
    json_cross.py cells FILE   prints {"rows": [[cell, ...], ...]}: what json.load reads, written as the reader tests
                               write cells ("~" for null, floats in their shortest text, lists [a, b], objects
                               {a, b} in the order of their keys)
"""

import json
import sys

RECORDS = [
    {"i": 9223372036854775807, "f": 0.1, "s": "caf\u00e9 \"quoted\"\nnext line", "b": True, "n": None,
     "l": [1, -2, 3], "o": {"x": 1, "y": "a"}, "\u043a\u043b\u044e\u0447": "\U0001f600"},
    {"i": -9223372036854775808, "f": 1e300, "s": "", "b": False, "n": None, "l": [], "o": {"x": -5, "y": None},
     "\u043a\u043b\u044e\u0447": "\t"},
    {"i": 0, "f": -0.0, "s": "\\back\\slash", "b": None, "n": None, "l": None, "o": None,
     "\u043a\u043b\u044e\u0447": None},
    {"i": None, "f": 5e-324, "s": None, "b": True, "n": None, "l": [7], "o": {"x": 0, "y": "z"},
     "\u043a\u043b\u044e\u0447": "x"},
]


def cell(value):
    if value is None:
        return "~"
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, float):
        text = repr(value)
        return text[:-2] if text.endswith(".0") else text
    if isinstance(value, list):
        return "[" + ", ".join(cell(v) for v in value) + "]"
    if isinstance(value, dict):
        return "{" + ", ".join(cell(v) for v in value.values()) + "}"
    return str(value)


def make(folder):
    with open(folder + "/records.jsonl", "w") as out:
        for r in RECORDS:
            out.write(json.dumps(r) + "\n")
    with open(folder + "/records.json", "w", encoding="utf-8") as out:
        json.dump(RECORDS, out, indent=2, ensure_ascii=False)


def cells(path):
    with open(path, encoding="utf-8") as f:
        records = [json.loads(line) for line in f] if path.endswith(".jsonl") else json.load(f)
    print(json.dumps({"rows": [[cell(v) for v in r.values()] for r in records]}))


if __name__ == "__main__":
    {"make": make, "cells": cells}[sys.argv[1]](sys.argv[2])

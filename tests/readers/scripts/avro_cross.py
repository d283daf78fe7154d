#!/usr/bin/python3
"""Avro files written and read back by python3-avro itself, for the readers' cross-checks.

    avro_cross.py make DIR     writes typed_<codec>.avro for the codecs null, deflate, snappy and zstandard, the
                               values given to python3-avro as Python values of their logical types
    avro_cross.py cells FILE   prints {"rows": [[cell, ...], ...]}: what python3-avro reads, written as the reader
                               tests write cells ("~" for null, times as counts of their unit, decimals unscaled,
                               bytes as x and their hexadecimal digits, lists [a, b], records and map entries {a, b})
"""

import datetime
import decimal
import json
import os
import sys
import warnings

import avro.datafile
import avro.io
import avro.schema

warnings.simplefilter("ignore")  # the local timestamps are newer than this python3-avro, which reads them as longs

UTC = datetime.timezone.utc
EPOCH = datetime.datetime(1970, 1, 1, tzinfo=UTC)

SCHEMA = {
    "type": "record", "name": "row", "fields": [
        {"name": "tms", "type": ["null", {"type": "long", "logicalType": "timestamp-millis"}]},
        {"name": "tus", "type": {"type": "long", "logicalType": "timestamp-micros"}},
        {"name": "lms", "type": {"type": "long", "logicalType": "local-timestamp-millis"}},
        {"name": "day", "type": {"type": "int", "logicalType": "date"}},
        {"name": "tm", "type": {"type": "int", "logicalType": "time-millis"}},
        {"name": "price", "type": {"type": "bytes", "logicalType": "decimal", "precision": 9, "scale": 2}},
        {"name": "big", "type": {"type": "fixed", "name": "Big", "size": 8, "logicalType": "decimal",
                                 "precision": 18, "scale": 0}},
        {"name": "suit", "type": {"type": "enum", "name": "Suit", "symbols": ["SPADES", "HEARTS"]}},
        {"name": "attrs", "type": {"type": "map", "values": ["null", "long"]}},
        {"name": "hash", "type": {"type": "fixed", "name": "Hash", "size": 3}},
        {"name": "either", "type": ["null", "int", "string"]},
        {"name": "tags", "type": {"type": "array", "items": "string"}},
        {"name": "inner", "type": {"type": "record", "name": "Inner", "fields": [
            {"name": "at", "type": {"type": "long", "logicalType": "timestamp-millis"}},
            {"name": "f", "type": "double"}]}},
    ]}

RECORDS = [
    {"tms": datetime.datetime(2023, 11, 14, 22, 13, 20, 123000, tzinfo=UTC),
     "tus": datetime.datetime(2023, 11, 14, 22, 13, 20, 123456, tzinfo=UTC), "lms": 1700000000123,
     "day": datetime.date(2024, 1, 2), "tm": datetime.time(1, 2, 3, 4000), "price": decimal.Decimal("-12.34"),
     "big": decimal.Decimal("1234"), "suit": "HEARTS", "attrs": {"k": 1, "n": None}, "hash": b"\x00\xff\x10",
     "either": 3, "tags": ["a", "b"], "inner": {"at": datetime.datetime(1969, 12, 31, 23, 59, 59, 999000, tzinfo=UTC),
                                                "f": 0.5}},
    {"tms": None, "tus": datetime.datetime(1969, 12, 31, 23, 59, 59, 999999, tzinfo=UTC), "lms": -1,
     "day": datetime.date(1969, 12, 31), "tm": datetime.time(0, 0), "price": decimal.Decimal("0.05"),
     "big": decimal.Decimal("-999999999999999999"), "suit": "SPADES", "attrs": {}, "hash": b"abc", "either": "t",
     "tags": [], "inner": {"at": EPOCH, "f": 1e300}},
    {"tms": datetime.datetime(1970, 1, 1, 0, 0, 0, 1000, tzinfo=UTC), "tus": EPOCH, "lms": 0,
     "day": datetime.date(1970, 1, 1), "tm": datetime.time(23, 59, 59, 999000), "price": decimal.Decimal("1.00"),
     "big": decimal.Decimal("0"), "suit": "SPADES", "attrs": {"z": -5}, "hash": b"xyz", "either": None,
     "tags": ["c"], "inner": {"at": EPOCH, "f": -2.25}},
]


def count(value, unit):
    step = {"ms": datetime.timedelta(milliseconds=1), "us": datetime.timedelta(microseconds=1)}[unit]
    return (value - EPOCH) // step


def cell(schema, value):
    if value is None:
        return "~"
    if isinstance(schema, list):  # a union: the branch that holds the value
        branches = [s for s in schema if s != "null"]
        if len(branches) == 1:
            return cell(branches[0], value)
        kinds = {"int": int, "string": str}
        return "{" + ", ".join(cell(b, value) if isinstance(value, kinds[b]) else "~" for b in branches) + "}"
    if isinstance(schema, dict):
        logical, kind = schema.get("logicalType"), schema["type"]
        if logical == "timestamp-millis":
            return str(count(value, "ms"))
        if logical == "timestamp-micros":
            return str(count(value, "us"))
        if logical == "date":
            return str((value - datetime.date(1970, 1, 1)).days)
        if logical == "time-millis":
            return str(((value.hour * 60 + value.minute) * 60 + value.second) * 10**9 + value.microsecond * 1000)
        if logical == "decimal":
            return str(int(value.scaleb(schema["scale"])))
        if kind == "fixed":
            return "x" + value.hex()
        if kind == "map":
            return "[" + ", ".join("{" + k + ", " + cell(schema["values"], v) + "}" for k, v in value.items()) + "]"
        if kind == "array":
            return "[" + ", ".join(cell(schema["items"], v) for v in value) + "]"
        if kind == "record":
            return "{" + ", ".join(cell(f["type"], value[f["name"]]) for f in schema["fields"]) + "}"
        return cell(kind, value)
    if schema == "double":
        text = repr(value)  # the shortest text that reads back, as the reader tests write floats
        return text[:-2] if text.endswith(".0") else text
    if schema == "bytes":
        return "x" + value.hex()
    return str(value).lower() if isinstance(value, bool) else str(value)


def make(folder):
    schema = avro.schema.parse(json.dumps(SCHEMA))
    for codec in ("null", "deflate", "snappy", "zstandard"):
        path = os.path.join(folder, "typed_%s.avro" % codec)
        with avro.datafile.DataFileWriter(open(path, "wb"), avro.io.DatumWriter(), schema, codec=codec) as w:
            for r in RECORDS:
                w.append(r)


def cells(path):
    with avro.datafile.DataFileReader(open(path, "rb"), avro.io.DatumReader()) as r:
        rows = [[cell(f["type"], record[f["name"]]) for f in SCHEMA["fields"]] for record in r]
    print(json.dumps({"rows": rows}))


if __name__ == "__main__":
    {"make": make, "cells": cells}[sys.argv[1]](sys.argv[2])

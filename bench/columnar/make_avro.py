#!/usr/bin/python3
"""make_avro.py IN.jsonl OUT.avro : the benchmark's rows as an Avro file (deflate blocks), written with python3-avro."""

import datetime
import json
import sys

import avro.datafile
import avro.io
import avro.schema

SCHEMA = avro.schema.parse(json.dumps({
    "type": "record", "name": "row", "fields": [
        {"name": "id", "type": "long"}, {"name": "name", "type": "string"}, {"name": "score", "type": "double"},
        {"name": "day", "type": {"type": "int", "logicalType": "date"}}, {"name": "flag", "type": "boolean"},
        {"name": "maybe", "type": ["null", "long"]}, {"name": "hash", "type": "string"}]}))

with open(sys.argv[2], "wb") as out, open(sys.argv[1]) as rows:
    writer = avro.datafile.DataFileWriter(out, avro.io.DatumWriter(), SCHEMA, codec="deflate")
    for line in rows:
        r = json.loads(line)
        r["day"] = datetime.date.fromisoformat(r["day"])
        writer.append(r)
    writer.close()

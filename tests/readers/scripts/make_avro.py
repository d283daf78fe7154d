#!/usr/bin/python3
"""Writes an Avro object container file for the reader tests, independently of our reader.

    make_avro.py SPEC.json OUT.avro

SPEC: {"schema": <Avro schema, logical types included>, "records": [...], "codec": "null" | "deflate" |
"snappy" | "zstandard" | "bzip2" | "xz", "block_records": N}. Records are encoded by python3-avro against
the schema with its logical types removed, so values are their plain encodings (days, microseconds,
unscaled decimals as {"$hex": "..."} bytes); the header carries the full schema. Blocks are framed here so
that every codec of the format, xz included, can be written.
"""

import bz2
import io
import json
import lzma
import os
import sys
import zlib

import avro.io
import avro.schema


def physical(schema):
    if isinstance(schema, list):
        return [physical(s) for s in schema]
    if isinstance(schema, dict):
        out = {k: physical(v) for k, v in schema.items() if k not in ("logicalType", "precision", "scale")}
        if "fields" in schema:
            out["fields"] = [dict(f, type=physical(f["type"])) for f in schema["fields"]]
        return out
    return schema


def plain(value):
    if isinstance(value, dict) and set(value) == {"$hex"}:
        return bytes.fromhex(value["$hex"])
    if isinstance(value, dict):
        return {k: plain(v) for k, v in value.items()}
    if isinstance(value, list):
        return [plain(v) for v in value]
    return value


def compress(codec, data):
    if codec == "null":
        return data
    if codec == "deflate":
        c = zlib.compressobj(6, zlib.DEFLATED, -15)
        return c.compress(data) + c.flush()
    if codec == "bzip2":
        return bz2.compress(data)
    if codec == "xz":
        return lzma.compress(data, format=lzma.FORMAT_XZ)
    if codec == "snappy":
        import snappy
        return snappy.compress(data) + zlib.crc32(data).to_bytes(4, "big")
    if codec == "zstandard":
        import zstandard
        return zstandard.ZstdCompressor().compress(data)
    raise ValueError(codec)


def long_bytes(n):
    out = io.BytesIO()
    avro.io.BinaryEncoder(out).write_long(n)
    return out.getvalue()


def main():
    spec = json.load(open(sys.argv[1]))
    codec = spec.get("codec", "null")
    writer_schema = avro.schema.parse(json.dumps(physical(spec["schema"])))
    datum_writer = avro.io.DatumWriter(writer_schema)
    sync = os.urandom(16)
    out = io.BytesIO()
    out.write(b"Obj\x01")
    meta = {"avro.schema": json.dumps(spec["schema"]).encode(), "avro.codec": codec.encode()}
    out.write(long_bytes(len(meta)))
    for k, v in meta.items():
        out.write(long_bytes(len(k)) + k.encode() + long_bytes(len(v)) + v)
    out.write(long_bytes(0))
    out.write(sync)
    records = [plain(r) for r in spec["records"]]
    per_block = spec.get("block_records", 1000)
    for start in range(0, len(records), per_block):
        block = io.BytesIO()
        encoder = avro.io.BinaryEncoder(block)
        chunk = records[start:start + per_block]
        for r in chunk:
            datum_writer.write(r, encoder)
        data = compress(codec, block.getvalue())
        out.write(long_bytes(len(chunk)) + long_bytes(len(data)) + data + sync)
    open(sys.argv[2], "wb").write(out.getvalue())


if __name__ == "__main__":
    main()

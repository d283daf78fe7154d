# avro_read.py PATH : reads an Avro object container file with Apache Avro's own reader and prints its schema,
# metadata keys, block count and records as JSON (values in a plain form: bytes as hex, decimals, dates and
# times as text).
import datetime
import decimal
import io
import json
import sys
import warnings

import avro.datafile
import avro.io

warnings.simplefilter("ignore")


def plain(v):
    if isinstance(v, bytes):
        return "x" + v.hex()
    if isinstance(v, (decimal.Decimal, datetime.date, datetime.time, datetime.datetime)):
        return str(v)
    if isinstance(v, dict):
        return {k: plain(x) for k, x in v.items()}
    if isinstance(v, list):
        return [plain(x) for x in v]
    return v


with open(sys.argv[1], "rb") as f:
    data = f.read()
reader = avro.datafile.DataFileReader(io.BytesIO(data), avro.io.DatumReader())
records = [plain(r) for r in reader]
blocks = data.count(reader.sync_marker) - 1
print(json.dumps({
    "schema": json.loads(reader.meta["avro.schema"].decode()),
    "meta": sorted(reader.meta.keys()),
    "blocks": blocks,
    "records": records,
}))

# csv_rows.py PATH DELIMITER QUOTE : the rows as Python's csv module reads them, as one JSON array of arrays.
# DELIMITER and QUOTE are code points; the file is read as Latin-1 so that any separator byte survives, and the
# fields are turned back into their UTF-8 bytes before printing.
import csv
import json
import sys

path, delimiter, quote = sys.argv[1], chr(int(sys.argv[2])), chr(int(sys.argv[3]))
with open(path, newline="", encoding="latin-1") as f:
    rows = [[field.encode("latin-1").decode("utf-8") for field in row]
            for row in csv.reader(f, delimiter=delimiter, quotechar=quote, strict=True)]
print(json.dumps(rows))

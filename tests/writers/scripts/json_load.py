# json_load.py PATH array|lines : parses the file strictly (no NaN or Infinity, UTF-8 only) and prints it again
# as JSON with sorted keys, one value per row.
import json
import sys


def refuse(name):
    raise ValueError("not JSON: " + name)


path, layout = sys.argv[1], sys.argv[2]
with open(path, "rb") as f:
    text = f.read().decode("utf-8")
if layout == "array":
    rows = json.loads(text, parse_constant=refuse)
else:
    if text and not text.endswith("\n"):
        raise ValueError("the last line has no line feed")
    rows = [json.loads(line, parse_constant=refuse) for line in text.split("\n")[:-1]]
print(json.dumps(rows, sort_keys=True))

"""Compares a SelectCloud answer (a JSON file) with a query run by Python's
own sqlite3 on the database file; an answer field X_NUMERO beyond the
query's columns must hold the six characters that begin sixteen before the
end of AD_NUMERO. Prints OK or the first fault."""
import base64
import json
import sqlite3
import struct
import sys

db_path, answer_path, sql = sys.argv[1], sys.argv[2], sys.argv[3]
answer = json.load(open(answer_path, encoding="utf-8"))
if list(answer) != ["result"] or len(answer["result"]) != 1 or len(answer["result"][0]) != 1:
    sys.exit(print("not one dataset in one result"))
data = answer["result"][0][0]
cursor = sqlite3.connect(db_path).execute(sql)
names = [d[0] for d in cursor.description]
fields = data["fields"]
if [f["name"] for f in fields] not in (names, names + ["X_NUMERO"]):
    sys.exit(print("field names differ"))
rows = cursor.fetchall()
if len(rows) != len(data["rows"]):
    sys.exit(print("row count differs"))
for expected, got in zip(rows, data["rows"]):
    if len(fields) > len(names):
        expected = expected + (expected[names.index("AD_NUMERO")][-16:][:6],)
    for field, want, value in zip(data["fields"], expected, got):
        kind = field["type"]
        if kind == "ftBlob":
            value = base64.b64decode(value)
        elif kind == "ftSingle":  # the shortest text of the float32 nearest the stored value
            want, value = (struct.unpack("f", struct.pack("f", v))[0] for v in (want, value))
        if value != want:
            sys.exit(print(f"{field['name']}: {value!r} != {want!r}"))
print("OK")

#!/usr/bin/python3
"""Reads a table with python3-dbfread (an independent implementation of the format) and prints
one line per record: deleted mark, then each field as "NAME=value", tab-separated, UTF-8.

Usage: read_with_dbfread.py IN.dbf
Numbers are printed with repr of the float/int dbfread gives, dates as ISO, empty dates as None.
"""
import sys

from dbfread import DBF

table = DBF(sys.argv[1], encoding="cp852", load=True, char_decode_errors="strict")
print("fields", " ".join(f"{f.name}:{f.type}:{f.length}:{f.decimal_count}" for f in table.fields))
print("count", len(table.records), len(table.deleted))
for mark, records in (("-", table.records), ("*", table.deleted)):
    for r in records:
        print(mark + "\t" + "\t".join(f"{k}={v!r}" for k, v in r.items()))

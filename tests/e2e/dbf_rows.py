#!/usr/bin/python3
"""Prints the records of a dBASE table with python3-dbfread (an independent reader of the format):
one line per record, the named fields separated by tabs, character values with trailing blanks cut.
Usage: dbf_rows.py TABLE FIELD [FIELD ...]"""
import sys

from dbfread import DBF

table = DBF(sys.argv[1], encoding="cp852", char_decode_errors="replace")
for record in table:
    values = []
    for name in sys.argv[2:]:
        value = record[name]
        values.append(value.rstrip() if isinstance(value, str) else str(value))
    print("\t".join(values))

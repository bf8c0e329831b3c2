#!/usr/bin/python3
"""Writes a dBASE III table with python3-dbf (an independent implementation of the format).

Usage: write_with_dbf.py OUT.dbf
Records (NAME C(20), QTY N(10,2), DAY D, OK L), CP852 text, record 2 and 4 deleted:
  1 'Zażółć gęślą'  12.5   2024-05-15 True
  2 'usunięty'      -1     1999-12-31 False   (deleted)
  3 ''              -3.25  (empty)    False
  4 'też usunięty'   0     2000-02-29 True    (deleted)
  5 'ŁÓDŹ'          99999.99 2024-01-01 True
"""
import datetime
import sys

import dbf

rows = [
    ("Zażółć gęślą", 12.5, datetime.date(2024, 5, 15), True, False),
    ("usunięty", -1, datetime.date(1999, 12, 31), False, True),
    ("", -3.25, None, False, False),
    ("też usunięty", 0, datetime.date(2000, 2, 29), True, True),
    ("ŁÓDŹ", 99999.99, datetime.date(2024, 1, 1), True, False),
]
table = dbf.Table(sys.argv[1], "NAME C(20); QTY N(10,2); DAY D; OK L", dbf_type="db3",
                  codepage="cp852")
table.open(dbf.READ_WRITE)
for name, qty, day, ok, deleted in rows:
    table.append((name, qty, day, ok))
    if deleted:
        dbf.delete(table[-1])
table.close()

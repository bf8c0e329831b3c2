#!/usr/bin/python3
"""Plays another station changing an article's price: writes a new value into the CENA2 and
CENA3 fields (those present) of one record of a dBASE table, in place.
Usage: set_price.py TABLE RECORD_NUMBER VALUE"""
import struct
import sys

path, record, value = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
with open(path, "r+b") as f:
    header = f.read(32)
    header_length, record_length = struct.unpack("<HH", header[8:12])
    fields, offset = {}, 1
    while True:
        descriptor = f.read(32)
        if descriptor[0] == 0x0D:
            break
        name = descriptor[:11].split(b"\0")[0].decode()
        fields[name] = (offset, descriptor[16], descriptor[17])
        offset += descriptor[16]
    for name in ("CENA2", "CENA3"):
        if name in fields:
            start, length, decimals = fields[name]
            text = ("%*.*f" % (length, decimals, value)).encode()
            f.seek(header_length + (record - 1) * record_length + start)
            f.write(text)

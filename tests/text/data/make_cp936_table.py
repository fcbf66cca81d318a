#!/usr/bin/python3
"""Writes cp936_table.txt, the reference table of code page 936 for the GBK tests.

Run with Debian's /usr/bin/python3 (its 'cp936' codec is Microsoft's published CP936
table). One line per lead byte 81-FE: the lead byte, then for the 190 trail bytes 40-7E and
80-FE the UTF-16 code unit of the character in hexadecimal, or ---- where the code is
undefined. Python's codec lacks one mapping of Windows' code page: the single byte 80 is
the euro sign there; the tests check that byte on its own.
"""
import pathlib

TRAILS = list(range(0x40, 0x7F)) + list(range(0x80, 0xFF))


def entry(lead, trail):
    try:
        return "%04X" % ord(bytes([lead, trail]).decode("cp936"))
    except UnicodeDecodeError:
        return "----"


lines = ["%02X %s" % (lead, " ".join(entry(lead, t) for t in TRAILS)) for lead in range(0x81, 0xFF)]
pathlib.Path(__file__).with_name("cp936_table.txt").write_text("\n".join(lines) + "\n")

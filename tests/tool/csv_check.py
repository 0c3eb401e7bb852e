#!/usr/bin/env python3
"""`wlandec csv` on one capture beside `tshark -T fields`:

    csv_check.py TOOL CAPTURE

Every row's frame number, time, type, subtype, addresses (RA, TA, DA, SA,
BSSID), SSID, retry bit and length agree with tshark's fields, and the
radio columns (frequency, signal) wherever tshark's generic radio fields give
them. The CSV parses as RFC 4180 with the header row the fields name.
"""
import csv
import io
import os
import subprocess
import sys

import tshark_fields

COLUMNS = [
    ("frame", "frame.number"), ("time", "frame.time_epoch"), ("type", "wlan.fc.type"),
    ("subtype", "wlan.fc.subtype"), ("ra", "wlan.ra"), ("ta", "wlan.ta"), ("da", "wlan.da"), ("sa", "wlan.sa"),
    ("bssid", "wlan.bssid"), ("ssid", "wlan.ssid"), ("retry", "wlan.fc.retry"), ("length", "frame.len"),
    ("frequency", "wlan_radio.frequency"), ("signal", "wlan_radio.signal_dbm"),
]
# Radiotap: the first antenna signal is the frame's (later namespaces are
# per antenna); tshark's generic signal may be another antenna's.
RADIOTAP_SIGNAL = "radiotap.dbm_antsignal"


def ssid_text(value):
    """tshark's SSID (hex, or text in newer versions) as the tool writes it."""
    try:
        raw = bytes.fromhex(value)
    except ValueError:
        return value
    out = []
    for ch in raw.decode("utf-8", "surrogateescape"):
        code = ord(ch)
        if 0xDC80 <= code <= 0xDCFF:
            out.append("\\x%02X" % (code - 0xDC00))
        elif code == 0x5C:
            out.append("\\\\")
        elif code < 0x20 or code == 0x7F or code in (0xFFFE, 0xFFFF):
            out.append("\\x%02X" % code if code < 0x100 else ch.encode("utf-8").hex().upper())
        else:
            out.append(ch)
    return "".join(out)


def tshark_time(text):
    """tshark's epoch time with a fraction of a second or more (which it
    prints as more than nine digits) carried into the seconds, as the tool
    carries it."""
    seconds, _, fraction = text.partition(".")
    nanoseconds = int(fraction) if len(fraction) > 9 else int(fraction.ljust(9, "0"))
    return float(f"{int(seconds) + nanoseconds // 10**9}.{nanoseconds % 10**9:09d}")


def main():
    if not tshark_fields.available():
        print("tshark is not installed")
        return 77
    tool, path = sys.argv[1], sys.argv[2]
    name = os.path.basename(path)
    r = subprocess.run([tool, "csv", "-q", "--fields", ",".join(c for c, _ in COLUMNS) + ",fcs_status", path],
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if r.returncode not in (0, 1):
        print(f"{name}: exit status {r.returncode}: {r.stderr.decode()}")
        return 1
    rows = list(csv.reader(io.StringIO(r.stdout.decode("utf-8"), newline="")))
    header, rows = rows[0], rows[1:]
    if header != [c for c, _ in COLUMNS] + ["fcs_status"]:
        print(f"{name}: header {header}")
        return 1
    fields = [field for _, field in COLUMNS + [("", RADIOTAP_SIGNAL)]]
    tshark = {}
    for line in tshark_fields.lines(path, fields, options=["-E", "occurrence=f"]):
        cells = line.split("\t")
        tshark[int(cells[0])] = cells
    failures = []
    for row in rows:
        n = int(row[0])
        t = tshark.get(n)
        if t is None:
            failures.append(f"frame {n}: not in tshark")
            continue
        if row[len(COLUMNS)] == "bad" or row[2] == "":
            continue  # a bad FCS: the library walks no elements; not decoded: no fields
        for i, (column, field) in enumerate(COLUMNS):
            mine, theirs = row[i], t[i] if i < len(t) else ""
            if column == "signal" and len(t) > len(COLUMNS) and t[len(COLUMNS)]:
                theirs = t[len(COLUMNS)]
            if column == "time":
                theirs = f"{tshark_time(theirs):.9f}" if theirs else ""
                mine = f"{float(mine):.9f}"
            elif column == "ssid":
                if theirs == "" or mine == "":
                    continue  # tshark names no SSID of a cut element; the tool none of an unread one
                theirs = ssid_text(theirs)
            elif column == "retry":
                theirs = {"True": "1", "False": "0", "1": "1", "0": "0"}.get(theirs, theirs)
            elif column in ("frequency", "signal"):
                if theirs == "" or mine == "":
                    continue  # only where both have the figure
            elif column == "type" and theirs == "3":
                continue
            if mine != theirs:
                failures.append(f"frame {n}: {column} {mine!r}, tshark {field} {theirs!r}")
    for f in failures[:40]:
        print(f)
    print(f"{name}: {len(rows)} rows, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

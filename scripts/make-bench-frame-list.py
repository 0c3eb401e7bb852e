#!/usr/bin/env python3
"""Writes the frame mix of a bench capture (scripts/make-bench-capture.py) as
a frame list for bench/export_rate: each distinct frame once, adapted by the
reader of scripts/make-fuzz-seeds.py (a 26-byte Radiotap header kept as
kind 3, any other stripped to kind 4), under TrailerMode 0.

Usage: make-bench-frame-list.py OUT CAPTURE

The format is that of tests/windows/make-frame-list.py, little-endian, one
record after another up to the end of the file:
  u16 label length, label (ASCII)
  i32 length passed to the exports
  u32 byte count, the bytes
  u8  number of DecodeFlags values, i32 each
"""
import importlib.util
import os
import struct
import sys

here = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location("seeds", os.path.join(here, "make-fuzz-seeds.py"))
seeds = importlib.util.module_from_spec(spec)
spec.loader.exec_module(seeds)


def main():
    out, capture = sys.argv[1], sys.argv[2]
    seen = set()
    with open(out, "wb") as f:
        for index, (linktype, frame) in enumerate(seeds.packets(capture)):
            if frame in seen:
                continue
            seen.add(frame)
            adapted = seeds.adapt(linktype, frame)
            if adapted is None:
                continue
            kind, body = adapted
            label = f"{os.path.basename(capture)}#{index}".encode("ascii", "replace")
            f.write(struct.pack("<H", len(label)) + label)
            f.write(struct.pack("<iI", len(body), len(body)) + body)
            f.write(struct.pack("<Bi", 1, kind))
    print(f"{len(seen)} distinct frames of {capture} in {out}")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Builds a Radiotap (link type 127) pcap of N frames by repeating the frames
of the test captures: Radiotap frames as they are, raw 802.11 frames behind a
minimal 8-byte Radiotap header. Usage: make-bench-capture.py OUT N CAPTURE..."""
import importlib.util
import os
import struct
import sys

here = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location("seeds", os.path.join(here, "make-fuzz-seeds.py"))
seeds = importlib.util.module_from_spec(spec)
spec.loader.exec_module(seeds)

MINIMAL_RADIOTAP = struct.pack("<BBHI", 0, 0, 8, 0)


def main():
    out, count, captures = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    frames = []
    for path in captures:
        for linktype, frame in seeds.packets(path):
            if linktype == 127:
                # Damaged Radiotap headers (the fuzzed samples) would make
                # the tool report damage; a benchmark wants clean frames.
                if len(frame) < 8:
                    continue
                hlen = struct.unpack("<H", frame[2:4])[0]
                if hlen < 8 or hlen + 10 > len(frame):
                    continue
                frames.append(frame)
            elif linktype == 105:
                frames.append(MINIMAL_RADIOTAP + frame)
    if not frames:
        sys.exit("no Radiotap or raw 802.11 frames found")
    with open(out, "wb") as f:
        f.write(struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 65535, 127))
        for i in range(count):
            frame = frames[i % len(frames)]
            f.write(struct.pack("<IIII", i // 1000, (i % 1000) * 1000, len(frame), len(frame)))
            f.write(frame)
    print(f"{count} frames (repeating {len(frames)} captured frames) in {out}")


if __name__ == "__main__":
    main()

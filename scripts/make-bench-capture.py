#!/usr/bin/env python3
"""Builds a Radiotap (link type 127) pcap of N frames by repeating the frames
of the test captures: Radiotap frames as they are, raw 802.11 frames behind a
minimal 8-byte Radiotap header.
Usage: make-bench-capture.py [--fcs-1500] OUT N CAPTURE...
--fcs-1500: every frame behind a Radiotap header with Flags saying FCS at the
end and a valid FCS, data frames padded (or cut) to 1,500 bytes: the
capture where checking every FCS costs most."""
import importlib.util
import os
import struct
import sys
import zlib

here = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location("seeds", os.path.join(here, "make-fuzz-seeds.py"))
seeds = importlib.util.module_from_spec(spec)
spec.loader.exec_module(seeds)

MINIMAL_RADIOTAP = struct.pack("<BBHI", 0, 0, 8, 0)


# Radiotap with one Flags field: FCS at the end (0x10).
FCS_RADIOTAP = struct.pack("<BBHIB", 0, 0, 9, 1 << 1, 0x10)


def with_fcs_1500(frame):
    """The 802.11 frame behind a Flags-only Radiotap header with its FCS;
    data frames 1,500 bytes long."""
    hlen = struct.unpack("<H", frame[2:4])[0]
    body = frame[hlen:]
    # Strip an FCS the frame already carries (Flags 0x10 of a Radiotap header
    # with Flags as its first field after TSFT is not parsed here: a frame
    # whose last four bytes are its CRC-32 has one).
    if len(body) >= 8 and struct.unpack("<I", body[-4:])[0] == zlib.crc32(body[:-4]):
        body = body[:-4]
    if len(body) >= 2 and (body[0] >> 2) & 3 == 2:
        body = (body + bytes(1500))[:1500]
    return FCS_RADIOTAP + body + struct.pack("<I", zlib.crc32(body))


def main():
    args = sys.argv[1:]
    fcs_1500 = bool(args) and args[0] == "--fcs-1500"
    if fcs_1500:
        args = args[1:]
    out, count, captures = args[0], int(args[1]), args[2:]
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
    if fcs_1500:
        frames = [with_fcs_1500(f) for f in frames]
    with open(out, "wb") as f:
        f.write(struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 65535, 127))
        for i in range(count):
            frame = frames[i % len(frames)]
            f.write(struct.pack("<IIII", i // 1000, (i % 1000) * 1000, len(frame), len(frame)))
            f.write(frame)
    print(f"{count} frames (repeating {len(frames)} captured frames) in {out}")


if __name__ == "__main__":
    main()

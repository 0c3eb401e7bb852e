#!/usr/bin/env python3
"""Writes libFuzzer seeds from pcap/pcapng captures: each frame with the
DecodeFlags the library would take it with (4-byte flags, 2-byte capacity,
then the bytes). Usage: make-fuzz-seeds.py [--adapter] OUTDIR CAPTURE...
With --adapter, seeds of the capture tool's adapter instead: 1 byte naming
the link type, 2 bytes of original length beyond the captured, the packet."""
import hashlib
import os
import struct
import sys


def packets(path):
    data = open(path, "rb").read()
    if len(data) < 24:
        return
    magic = struct.unpack("<I", data[:4])[0]
    if magic in (0xA1B2C3D4, 0xA1B23C4D, 0xD4C3B2A1, 0x4D3CB2A1):
        end = "<" if magic in (0xA1B2C3D4, 0xA1B23C4D) else ">"
        linktype = struct.unpack(end + "I", data[20:24])[0] & 0xFFFF
        at = 24
        while at + 16 <= len(data):
            caplen = struct.unpack(end + "I", data[at + 8:at + 12])[0]
            if caplen > len(data) - at - 16:
                break
            yield linktype, data[at + 16:at + 16 + caplen]
            at += 16 + caplen
        return
    interfaces = []
    at = 0
    while at + 12 <= len(data):
        btype, blen = struct.unpack("<II", data[at:at + 8])
        if blen < 12 or blen > len(data) - at:
            break
        if btype == 0x0A0D0D0A:
            interfaces = []
        elif btype == 1:
            interfaces.append(struct.unpack("<H", data[at + 8:at + 10])[0])
        elif btype == 6 and blen >= 32:
            iface, _, _, caplen = struct.unpack("<IIII", data[at + 8:at + 24])
            if iface < len(interfaces) and caplen <= blen - 32:
                yield interfaces[iface], data[at + 28:at + 28 + caplen]
        at += blen


def adapt(linktype, frame):
    if linktype == 105:
        return 4, frame
    if linktype in (127, 192) and len(frame) >= 4:
        hlen = struct.unpack("<H", frame[2:4])[0]
        if linktype == 127 and hlen == 26:
            return 3, frame
        if linktype == 192 and hlen == 32:
            return 1, frame
        return 4, frame[hlen:]
    if linktype == 163:
        return 4, frame[64:]
    return None


# Big captures repeat themselves; their first frames are seed enough.
PER_FILE = 400


ADAPTER_LINKTYPES = {105: 0, 127: 1, 163: 2, 192: 3, 119: 8}


def main():
    args = sys.argv[1:]
    adapter = args and args[0] == "--adapter"
    if adapter:
        args = args[1:]
    out = args[0]
    os.makedirs(out, exist_ok=True)
    seen = set()
    for path in args[1:]:
        per_file = 0
        for linktype, frame in packets(path):
            if per_file >= PER_FILE:
                break
            per_file += 1
            if adapter:
                if linktype in ADAPTER_LINKTYPES:
                    seed = struct.pack("<BH", ADAPTER_LINKTYPES[linktype], 0) + frame
                    digest = hashlib.sha1(seed).hexdigest()
                    if digest not in seen:
                        seen.add(digest)
                        with open(os.path.join(out, digest), "wb") as f:
                            f.write(seed)
                continue
            adapted = adapt(linktype, frame)
            if adapted is None:
                continue
            kind, body = adapted
            for trailer_mode in (0, 3):
                seed = struct.pack("<IH", kind | (trailer_mode << 4), 0x1000) + body
                digest = hashlib.sha1(seed).hexdigest()
                if digest not in seen:
                    seen.add(digest)
                    with open(os.path.join(out, digest), "wb") as f:
                        f.write(seed)
    print(f"{len(seen)} seeds in {out}")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Builds the pcapng capture of very many interfaces that the interface
memory measurement (scripts/measure-interface-memory) reads: one section of
INTERFACES interface description blocks (Radiotap, link type 127), then
BEACONS beacons of the first interface, each of its own sequence number and
time. Every interface but the first has no frame: what it costs a reader is
its description alone. The descriptions are alike but for --distinct, which
gives each interface after the first a snapshot length of its own (its
number), so that no two describe the same interface.

Usage: make-many-interfaces-capture.py [--distinct] OUT [INTERFACES] [BEACONS]
       (default 1000000 interfaces, 20000 beacons)

Built with tests/tool/pcapng_build.py, the tests' pcapng writer.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "tool"))
import pcapng_build  # noqa: E402

RADIOTAP = 127
# Radiotap of no fields: version 0, length 8, present word 0.
MINIMAL_RADIOTAP = struct.pack("<BBHI", 0, 0, 8, 0)
BSSID = bytes.fromhex("020000000001")


def beacon(sequence: int) -> bytes:
    """A beacon from BSSID to everyone: SSID "many", rates 1 and 2 Mb/s, DS channel 6."""
    header = (struct.pack("<HH", 0x0080, 0) + b"\xff" * 6 + BSSID + BSSID +
              struct.pack("<H", (sequence % 4096) << 4))
    body = struct.pack("<QHH", sequence * 102400, 100, 0x0401)
    elements = b"\x00\x04many" + b"\x01\x02\x82\x84" + b"\x03\x01\x06"
    return MINIMAL_RADIOTAP + header + body + elements


def main() -> int:
    args = sys.argv[1:]
    distinct = bool(args) and args[0] == "--distinct"
    if distinct:
        args = args[1:]
    if not 1 <= len(args) <= 3:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    out = args[0]
    interfaces = int(args[1]) if len(args) > 1 else 1000000
    beacons = int(args[2]) if len(args) > 2 else 20000
    section = pcapng_build.Section()
    for number in range(interfaces):
        section.interface(RADIOTAP, snaplen=number if distinct else 0)
    for n in range(beacons):
        section.packet(0, pcapng_build.timestamp(1700000000 + n // 10, n % 10 * 100000000), beacon(n))
    pcapng_build.write(out, [section])
    return 0


if __name__ == "__main__":
    sys.exit(main())

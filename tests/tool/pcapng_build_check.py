#!/usr/bin/env python3
"""pcapng files written by pcapng_build read as intended, by tshark and by
the tool's own block walker:

    pcapng_build_check.py PCAPNG_DUMP [--corpus DIR] [--keep DIR]

For every file built here, three views of its packets must agree: what
pcapng_build meant to write, tshark -T fields, and pcapng_dump (the
walker). tshark gives frame numbers, times, lengths, the interface and its
encapsulation (so the link type of every interface is checked by tshark
too); pcapng_dump gives the same figures with the file's own interface
numbering and link types.

Two things of tshark 4.0 are allowed for:
  - frame.interface_id is the interface's number within its section, where
    the walker numbers interfaces across the file (either is accepted);
  - it converts a timestamp's fraction with 64-bit arithmetic, which
    overflows for resolutions finer than about 10^10 units per second;
  - it calls a simple packet block damaged when the block holds fewer bytes
    than the original length and the snapshot length allow, where the
    walker takes what the block holds:
files of those two kinds are compared between pcapng_build and the walker only.

--corpus DIR also compares tshark and the walker on every *.pcapng file
of DIR (frame numbers, times and lengths: files of other writers).
--keep DIR also writes the built files to DIR (seeds for the fuzz targets).
Exit status 77 (skipped) without tshark.
"""
from __future__ import annotations

import argparse
import glob
import os
import shutil
import subprocess
import sys
import tempfile
from typing import Callable, List, Sequence

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pcapng_build as pb  # noqa: E402
import tshark_fields  # noqa: E402

TSHARK = tshark_fields.TSHARK
# tshark's frame.encap_type (wiretap's numbers) of each link type used here.
ENCAP = {1: 1, 105: 20, 113: 25, 127: 23, 192: 97}
RADIOTAP, RAW, ETHERNET, COOKED, PPI = 127, 105, 1, 113, 192

# A minimal Radiotap header and a beacon; an Ethernet frame.
RADIOTAP_BEACON = bytes.fromhex("00000800 00000000" "80000000 ffffffffffff 001122334455 001122334455 1000"
                                "0000000000000000 6400 0104 000474657374".replace(" ", ""))
BEACON = RADIOTAP_BEACON[8:]
ETHER = bytes.fromhex("ffffffffffff 001122334455 0800".replace(" ", "")) + bytes(20)
JAN_2100 = 4102444800


def mixed_link_types() -> List[pb.Section]:
    # An Ethernet interface between two Radiotap ones, then Linux-cooked and
    # raw 802.11, packets interleaved.
    s = pb.Section()
    r1 = s.interface(RADIOTAP)
    e = s.interface(ETHERNET)
    r2 = s.interface(RADIOTAP, tsresol=9)
    c = s.interface(COOKED)
    w = s.interface(RAW)
    for n in range(12):
        i = [r1, e, r2, c, w, r2][n % 6]
        data = {r1: RADIOTAP_BEACON, r2: RADIOTAP_BEACON, e: ETHER, c: bytes(16) + ETHER, w: BEACON}[i]
        units = pb.units_per_second(s.interfaces[i].tsresol)
        s.packet(i, (1700000000 + n) * units + n * 37 % units, data)
    return [s]


def nanoseconds() -> List[pb.Section]:
    s = pb.Section()
    i = s.interface(RADIOTAP, tsresol=9)
    for n, (sec, ns) in enumerate([(0, 0), (1, 999999999), (1700000000, 123456789), (2**32 - 1, 1),
                                   (2**32, 500000000), (JAN_2100, 42)]):
        s.packet(i, pb.timestamp(sec, ns, 9), RADIOTAP_BEACON[:20 + n])
    return [s]


def big_endian_section() -> List[pb.Section]:
    # Big-endian milliseconds with an offset, then a little-endian section of
    # 2^-20 s units whose interfaces number from 2 on.
    a = pb.Section(big_endian=True)
    m = a.interface(RAW, tsresol=3, tsoffset=1600000000)
    e = a.interface(ETHERNET, snaplen=64)
    a.packet(m, 123456, BEACON)
    a.packet(e, 1, ETHER, original=1500)
    a.packet(m, 2**40 + 1, BEACON[:24])
    b = pb.Section()
    r = b.interface(RADIOTAP, tsresol=pb.TSRESOL_BINARY | 20)
    b.packet(r, (1700000000 << 20) + (1 << 19) + 1, RADIOTAP_BEACON)
    b.packet(r, (JAN_2100 << 20) + 3, RADIOTAP_BEACON)
    c = pb.Section(big_endian=True)
    c.interface(PPI)
    c.interface(RADIOTAP, tsresol=6)
    c.packet(1, 5, RADIOTAP_BEACON)
    return [a, b, c]


def other_blocks() -> List[pb.Section]:
    # Simple and obsolete packet blocks, epb_flags with an FCS length, and
    # blocks every reader skips: name resolution, interface statistics, an
    # unknown type.
    s = pb.Section(shb_options=[pb.option(4, b"pcapng_build")])
    r = s.interface(RADIOTAP, snaplen=30, fcslen=4)
    e = s.interface(ETHERNET)
    s.raw(pb.block(4, b"\0\0\0\0"))
    s.simple(RADIOTAP_BEACON)  # cut to 30 by the snapshot length
    s.packet(r, 10**6, RADIOTAP_BEACON[:30], flags=4 << 5)
    s.raw(pb.block(0x12345678, b"unknown"))
    s.obsolete(e, 2 * 10**6 + 5, ETHER, drops=7)
    s.obsolete(r, 3 * 10**6, RADIOTAP_BEACON[:30], original=400, flags=4 << 5)
    s.raw(pb.block(5, b"\0" * 12))
    t = pb.Section(big_endian=True)
    t.interface(RAW, snaplen=16)
    t.simple(BEACON)
    return [s, t]


def many_packets() -> List[pb.Section]:
    # Sections of either byte order, interfaces of every link type and
    # resolution tshark converts exactly, lengths and times from a fixed
    # linear congruential sequence.
    state = 12345

    def rand(n: int) -> int:
        nonlocal state
        state = (state * 6364136223846793005 + 1442695040888963407) % 2**64
        return (state >> 33) % n

    resolutions = [6, 9, 3, 0, pb.TSRESOL_BINARY | 20, pb.TSRESOL_BINARY | 10, 5]
    sections = []
    for k in range(4):
        s = pb.Section(big_endian=k % 2 == 1)
        for _ in range(1 + rand(4)):
            s.interface([RADIOTAP, RAW, ETHERNET, COOKED][rand(4)], tsresol=resolutions[rand(len(resolutions))],
                        tsoffset=[0, 0, 86400, -3600][rand(4)])
        for _ in range(150):
            i = rand(len(s.interfaces))
            units = pb.units_per_second(s.interfaces[i].tsresol)
            count = (1600000000 + rand(10**8)) * units + rand(units)
            data = bytes(rand(256) for _ in range(rand(120)))
            original = len(data) + (rand(50) if rand(5) == 0 else 0)
            if rand(10) == 0:
                s.obsolete(i, count, data, original=original)
            else:
                s.packet(i, count, data, original=original)
        sections.append(s)
    return sections


def fine_resolutions() -> List[pb.Section]:
    # Units beyond tshark's 64-bit fraction arithmetic, up to 10^19 and 2^63.
    s = pb.Section()
    for tsresol, count in [(12, 10**19 + 999999999999), (19, 2**64 - 1), (pb.TSRESOL_BINARY | 63, 2**64 - 1),
                           (pb.TSRESOL_BINARY | 40, (5 << 40) + (1 << 39) + 1), (15, 1700000000 * 10**9 + 1)]:
        s.packet(s.interface(RADIOTAP, tsresol=tsresol), count, RADIOTAP_BEACON)
    b = pb.Section(big_endian=True)
    b.packet(b.interface(RAW, tsresol=18, tsoffset=-1), 10**18 + 5, BEACON)
    return [s, b]


def custom_and_flags() -> List[pb.Section]:
    # Custom blocks of both kinds before the first interface, between
    # packets and at the end; packets whose flags give an FCS length.
    s = pb.Section()
    s.custom(b"first")
    r = s.interface(RAW)
    s.packet(r, 10**6, BEACON + bytes(4), flags=4 << 5)
    s.custom(b"", copied=False)
    s.packet(r, 2 * 10**6, BEACON, flags=1)
    s.simple(BEACON)
    s.custom(b"last")
    return [s]


def before_1970() -> List[pb.Section]:
    # if_tsoffset -3600 and -86400: times before 1970 (whole seconds, which
    # tshark writes as the tool does), in both byte orders.
    a = pb.Section()
    i = a.interface(RAW, tsoffset=-3600)
    a.packet(i, 0, BEACON)
    a.packet(i, 5 * 10**6, BEACON)
    b = pb.Section(big_endian=True)
    j = b.interface(RADIOTAP, tsresol=9, tsoffset=-86400)
    b.packet(j, 3600 * 10**9, RADIOTAP_BEACON)
    return [a, b]


def resolutions_beyond_64_bits() -> List[pb.Section]:
    # 10^20, 10^127 and 2^64 units a second: packets without a time, beside
    # an interface of microseconds.
    s = pb.Section()
    good = s.interface(RAW)
    for tsresol in (20, 127, pb.TSRESOL_BINARY | 64):
        s.packet(s.interface(RAW, tsresol=tsresol), 12345, BEACON)
    s.packet(good, 10**6, BEACON)
    return [s]


# name, sections, whether tshark reads them exactly
CASES: Sequence[tuple] = [
    ("mixed_link_types", mixed_link_types, True),
    ("nanoseconds", nanoseconds, True),
    ("big_endian_section", big_endian_section, True),
    ("other_blocks", other_blocks, True),
    ("many_packets", many_packets, True),
    ("fine_resolutions", fine_resolutions, False),
    ("custom_and_flags", custom_and_flags, True),
    ("before_1970", before_1970, True),
    ("resolutions_beyond_64_bits", resolutions_beyond_64_bits, False),
]


def time_text(p: pb.Expected) -> str:
    """The time as the tool writes it: before 1970 the sum of the floored
    seconds and the fraction (tshark writes them side by side)."""
    if p.seconds is None:
        return "-"
    if p.seconds < 0 and p.nanoseconds:
        return f"-{-p.seconds - 1}.{pb.NANOSECONDS - p.nanoseconds:09d}"
    return f"{p.seconds}.{p.nanoseconds:09d}"


def dump_lines(expected: List[pb.Expected]) -> List[str]:
    return [f"{n} custom" if p.linktype is None else
            f"{n} {p.interface} {p.linktype} {time_text(p)} {p.original} {p.captured}"
            for n, p in enumerate(expected, 1)]


def tshark_rows(path: str) -> List[List[str]]:
    fields = ["frame.number", "frame.time_epoch", "frame.len", "frame.cap_len", "frame.interface_id",
              "frame.encap_type"]
    return [line.split("\t") for line in tshark_fields.lines(path, fields, check=True)]


def compare_tshark(name: str, path: str, expected: List[pb.Expected]) -> List[str]:
    faults = []
    rows = tshark_rows(path)
    if len(rows) != len(expected):
        return [f"{name}: tshark reads {len(rows)} packets, {len(expected)} were written"]
    for n, (row, p) in enumerate(zip(rows, expected), 1):
        number, epoch, length, cap_len, interface, encap = (row + [""] * 6)[:6]
        want_time = "" if p.seconds is None else time_text(p)
        wrong = []
        if number != str(n):
            wrong.append(f"frame number {number}")
        if p.linktype is None:
            # A custom block: a frame of tshark's without time or encapsulation.
            if epoch != "" or encap != "":
                wrong.append(f"custom block with time {epoch!r}, encapsulation {encap!r}")
            if wrong:
                faults.append(f"{name}: tshark frame {n}: " + "; ".join(wrong))
            continue
        if epoch != want_time:
            wrong.append(f"time {epoch!r}, written {want_time!r}")
        if length != str(p.original) or cap_len != str(p.captured):
            wrong.append(f"lengths {length}/{cap_len}, written {p.original}/{p.captured}")
        if interface not in (str(p.local_interface), str(p.interface)):
            wrong.append(f"interface {interface}, written {p.local_interface} of its section ({p.interface} in all)")
        if encap != str(ENCAP[p.linktype]):
            wrong.append(f"encapsulation {encap}, written link type {p.linktype} (encapsulation {ENCAP[p.linktype]})")
        if wrong:
            faults.append(f"{name}: tshark frame {n}: " + "; ".join(wrong))
    return faults


def compare_walker(name: str, dump: str, path: str, expected: List[pb.Expected]) -> List[str]:
    out = subprocess.run([dump, path], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if out.returncode != 0:
        return [f"{name}: pcapng_dump exit status {out.returncode}: {out.stderr.strip()}"]
    got = out.stdout.splitlines()
    want = dump_lines(expected)
    faults = []
    if len(got) != len(want):
        faults.append(f"{name}: the walker reads {len(got)} packets, {len(want)} were written")
    for n, (g, w) in enumerate(zip(got, want), 1):
        if g != w:
            faults.append(f"{name}: walker packet {n}: {g!r}, written {w!r}")
    return faults


def compare_corpus_file(dump: str, path: str) -> List[str]:
    name = os.path.basename(path)
    out = subprocess.run([dump, path], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if out.returncode != 0:
        return [f"{name}: pcapng_dump exit status {out.returncode}: {out.stderr.strip()}"]
    walker = [line.split(" ") for line in out.stdout.splitlines()]
    rows = tshark_rows(path)
    faults = []
    if len(walker) != len(rows):
        faults.append(f"{name}: the walker reads {len(walker)} packets, tshark {len(rows)}")
    for w, t in zip(walker, rows):
        if w[1:] == ["custom"]:
            if w[0] != t[0] or t[1] != "":
                faults.append(f"{name}: walker {w}, tshark {t}")
            continue
        number, _, linktype, time, original, captured = w
        want = [t[0], t[1] or "-", t[2], t[3]]
        if [number, time, original, captured] != want:
            faults.append(f"{name}: walker {w}, tshark {t}")
        elif int(linktype) in ENCAP and t[5] != str(ENCAP[int(linktype)]):
            faults.append(f"{name}: frame {number}: link type {linktype}, tshark's encapsulation {t[5]}")
    return faults


def main(argv: List[str]) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("dump")
    parser.add_argument("--corpus")
    parser.add_argument("--keep")
    parser.add_argument("--seeds", action="store_true", help="only write the files to --keep, check nothing")
    args = parser.parse_args(argv[1:])
    if args.seeds:
        os.makedirs(args.keep, exist_ok=True)
        for name, build, _ in CASES:
            pb.write(os.path.join(args.keep, name + ".pcapng"), build())
        return 0
    dump, keep = args.dump, args.keep
    if not tshark_fields.available():
        print(f"SKIP: no {TSHARK}")
        return 77
    tmp = tempfile.mkdtemp(prefix="pcapng_build_check.")
    faults = []
    try:
        for name, build, tshark_exact in CASES:
            sections = build()
            path = os.path.join(tmp, name + ".pcapng")
            pb.write(path, sections)
            if keep:
                os.makedirs(keep, exist_ok=True)
                shutil.copy(path, os.path.join(keep, name + ".pcapng"))
            expected = pb.expected(sections)
            case_faults = compare_walker(name, dump, path, expected)
            if tshark_exact:
                case_faults += compare_tshark(name, path, expected)
            faults += case_faults
            print(f"{name}: {len(expected)} packets, {'FAIL' if case_faults else 'ok'}"
                  f"{'' if tshark_exact else ' (walker only)'}")
        for path in sorted(glob.glob(os.path.join(args.corpus, "*.pcapng"))) if args.corpus else []:
            file_faults = compare_corpus_file(dump, path)
            faults += file_faults
            print(f"{os.path.basename(path)}: {'FAIL' if file_faults else 'ok'}")
    finally:
        shutil.rmtree(tmp)
    for f in faults[:50]:
        print(f, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

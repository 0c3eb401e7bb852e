#!/usr/bin/env python3
"""Writes the frame list that wincmp decodes on Windows and on Linux.

Usage: make-frame-list.py OUT [REPO]

The list holds every distinct frame of tests/data/captures (read with the
reader of scripts/make-fuzz-seeds.py), every hex fixture of the unit tests
and their golden frames (scripts/goldens.py), a few fixtures of our own and
hostile inputs (empty, 1 byte, 20480 and 20481
bytes, negative lengths). Identical bytes under identical flags decode to
identical output, so repeats of a frame are listed once.

Format, little-endian, one record after another up to the end of the file:
  u16 label length, label (ASCII)
  i32 length passed to the exports (may differ from the byte count)
  u32 byte count, the bytes
  u8  number of DecodeFlags values, i32 each
"""
import glob
import importlib.util
import os
import re
import struct
import sys

REPO = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(__file__), "..", ".."))


def load_script(name, path):
    spec = importlib.util.spec_from_file_location(name, os.path.join(REPO, "scripts", path))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def flags(kind, trailer_mode):
    return kind | (trailer_mode << 4)


def flag_set(kind):
    """Every capture header kind without trailer, and the frame's own kind
    under the trailer modes that change where FCS and DataTextSize sit."""
    out = [flags(k, 0) for k in (1, 2, 3, 4)]
    out += [flags(kind, tm) for tm in (1, 3, 4)]
    if kind == 1:
        out.append(flags(1, 2))  # management trailer behind an FCS marked invalid
    return out


def capture_records(reader):
    for path in sorted(glob.glob(os.path.join(REPO, "tests", "data", "captures", "*.pcap*"))):
        name = os.path.basename(path)
        for index, (linktype, frame) in enumerate(reader.packets(path)):
            adapted = reader.adapt(linktype, frame)
            if adapted is None:
                continue
            kind, body = adapted
            yield f"{name}#{index}", len(body), body, flag_set(kind)


LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
BETWEEN = re.compile(r'^(?:\s|//[^\n]*\n|/\*.*?\*/)*$', re.S)
HEX_TEXT = re.compile(r'^[0-9A-Fa-f]{2}(?:[ :\-]*[0-9A-Fa-f]{2})*$')


def hex_fixtures(text):
    """Adjacent string literals joined as the compiler joins them; those that
    are nothing but hex bytes (two or more) are fixtures. An expected value
    that looks like hex is taken too: decoding it does no harm."""
    run, run_line, last_end = [], 0, None
    for m in LITERAL.finditer(text):
        if m.start() > 0 and text[m.start() - 1] in "R'\\":
            continue  # raw string or character literal
        if last_end is not None and BETWEEN.match(text[last_end:m.start()]):
            run.append(m.group(1))
        else:
            yield from finished_fixture(run, run_line)
            run, run_line = [m.group(1)], text.count("\n", 0, m.start()) + 1
        last_end = m.end()
    yield from finished_fixture(run, run_line)


def finished_fixture(parts, line):
    joined = "".join(parts).strip()
    if HEX_TEXT.match(joined):
        digits = re.sub(r"[ :\-]", "", joined)
        if len(digits) >= 4:
            yield line, bytes.fromhex(digits)


def fixture_records():
    sources = []
    for pattern in ("*.cpp", "*.h"):
        sources += glob.glob(os.path.join(REPO, "tests", "**", pattern), recursive=True)
    for path in sorted(sources):
        rel = os.path.relpath(path, REPO)
        if rel.startswith(os.path.join("tests", "windows")):
            continue
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        for line, frame in hex_fixtures(text):
            yield f"fixture {rel}:{line}", len(frame), frame, flag_set(4)


def golden_records(goldens):
    for path in goldens.golden_files(REPO):
        flags_value, frame = goldens.read_hex(path)
        kinds = flag_set(4)
        if flags_value not in kinds:
            kinds.append(flags_value)
        yield f"golden {os.path.relpath(path, REPO)}", len(frame), frame, kinds


def h(text):
    return bytes.fromhex(text.replace(" ", ""))


# Frames of our own, kind 4, for what the captures rarely hold.
OWN = [
    # ACK to 00:11:22:33:44:55
    ("ack", h("d400 0000 001122334455")),
    # beacon, SSID "net", rates, DS channel 6, TIM with a partial bitmap, vendor element
    ("beacon", h("8000 0000 ffffffffffff 001122334455 001122334455 1000"
                 "0102030405060708 6400 0104 0003 6e6574 010482848b96 030106 0506 0001000100ff"
                 "dd07 0050f2 0201 0100")),
    # probe request with an SSID of 33 bytes (longer than the record holds)
    ("probe-ssid-33", h("4000 0000 ffffffffffff 001122334455 ffffffffffff 2000 0021") + b"A" * 33),
    # SSID with bytes that XML must escape
    ("probe-ssid-escape", h("4000 0000 ffffffffffff 001122334455 ffffffffffff 2000 0007") + b"<&>\"'\x00\xff"),
    # element whose Length runs past the captured bytes
    ("element-overrun", h("8000 0000 ffffffffffff 001122334455 001122334455 1000 0000000000000000 6400 0100 dd ff 0050f2")),
    # data frame, ToDS, with a DataTextSize trailer of 0x7fffffff
    ("data-trailer-max", h("0801 0000 001122334455 66778899aabb ccddeeff0011 3000 aaaa030000000800 ffffff7f")),
    # data frame whose DataTextSize trailer is negative
    ("data-trailer-negative", h("0802 0000 001122334455 66778899aabb ccddeeff0011 3000 00000080")),
    # QoS data, four addresses
    ("qos-data-wds", h("8803 0000 001122334455 66778899aabb ccddeeff0011 4000 020406080a0c 0700 aaaa0300")),
    # block ack request, PS-Poll, CTS, CF-End + CF-Ack, each with a 4-byte trailer
    ("bar", h("8400 0000 001122334455 66778899aabb 0400 1000 10000000")),
    ("ps-poll", h("a400 01c0 001122334455 66778899aabb 20000000")),
    ("cts", h("c400 0000 001122334455 08000000")),
    ("cf-end-ack", h("f400 0000 ffffffffffff 001122334455 04000000")),
    # reserved frame type 3
    ("type-3", h("fc00 0000 001122334455 66778899aabb")),
    # every management subtype with a short zero body
] + [(f"mgmt-subtype-{s}", bytes([s << 4, 0]) + bytes(40)) for s in range(16)] + [
    (f"ctrl-subtype-{s}", bytes([(s << 4) | 0x04, 0]) + bytes(30)) for s in range(16)] + [
    (f"data-subtype-{s}", bytes([(s << 4) | 0x08, 0x03]) + bytes(40)) for s in range(16)]


def own_records():
    for name, frame in OWN:
        yield f"own {name}", len(frame), frame, flag_set(4)


def lcg_bytes(count, seed):
    out = bytearray(count)
    x = seed
    for i in range(count):
        x = (x * 1103515245 + 12345) & 0x7FFFFFFF
        out[i] = (x >> 16) & 0xFF
    return bytes(out)


def filled_beacon(size):
    """A beacon whose body is vendor elements up to size bytes."""
    frame = bytearray(h("8000 0000 ffffffffffff 001122334455 001122334455 1000 0000000000000000 6400 0100"))
    while len(frame) < size:
        room = size - len(frame)
        n = min(255, room - 2) if room >= 2 else 0
        if n <= 0:
            frame += bytes(room)
            break
        frame += bytes([221, n]) + lcg_bytes(n, len(frame))
    return bytes(frame[:size])


def hostile_records():
    all_kinds = flag_set(4) + [flags(0, 0), flags(5, 0), flags(15, 255), -1]
    big, bigger = 20480, 20481
    yield "hostile empty", 0, b"", all_kinds
    yield "hostile 1 byte 0x80", 1, b"\x80", all_kinds
    yield "hostile 1 byte 0x08", 1, b"\x08", all_kinds
    for size in (big, bigger):
        yield f"hostile {size} bytes beacon", size, filled_beacon(size), all_kinds
        yield f"hostile {size} bytes random", size, lcg_bytes(size, size), all_kinds
        yield f"hostile {size} bytes 0xff", size, b"\xff" * size, all_kinds
        yield f"hostile {size} bytes data", size, h("0802 0000") + bytes(size - 4), all_kinds
    yield "hostile length -1", -1, filled_beacon(64), all_kinds
    yield "hostile length INT32_MIN", -(2 ** 31), filled_beacon(64), all_kinds
    yield "hostile length 20481 of 64 bytes", bigger, filled_beacon(64), all_kinds
    # every prefix of a beacon: each read of the decoders meets the end once
    beacon = OWN[1][1]
    for n in range(len(beacon)):
        yield f"hostile beacon prefix {n}", n, beacon[:n], [flags(4, 0), flags(1, 0), flags(3, 0)]


def main():
    out = sys.argv[1]
    reader = load_script("make_fuzz_seeds", "make-fuzz-seeds.py")
    goldens = load_script("goldens", "goldens.py")
    seen = set()
    count = 0
    with open(out, "wb") as f:
        for source in (hostile_records(), own_records(), fixture_records(), golden_records(goldens),
                       capture_records(reader)):
            for label, length, data, flag_values in source:
                key = (length, data, tuple(flag_values))
                if key in seen:
                    continue
                seen.add(key)
                name = label.encode("ascii", "replace")
                f.write(struct.pack("<H", len(name)) + name)
                f.write(struct.pack("<iI", length, len(data)) + data)
                f.write(struct.pack("<B", len(flag_values)) + b"".join(struct.pack("<i", v) for v in flag_values))
                count += 1
    print(f"{count} frames in {out}")


if __name__ == "__main__":
    main()

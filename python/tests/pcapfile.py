"""A small reader of pcap and pcapng records for the tests: each record's
frame number (counting every record, as the tool does), link type and bytes
as captured. It stops at the first record the file cuts short."""

from __future__ import annotations

import struct
from typing import Iterator, List, Optional, Tuple

Record = Tuple[int, int, bytes]

PCAP_MAGICS = {
    b"\xd4\xc3\xb2\xa1": "<", b"\xa1\xb2\xc3\xd4": ">",  # microseconds
    b"\x4d\x3c\xb2\xa1": "<", b"\xa1\xb2\x3c\x4d": ">",  # nanoseconds
}
SHB = 0x0A0D0D0A
IDB, PB, SPB, EPB = 1, 2, 3, 6


def _pcap(data: bytes) -> Iterator[Record]:
    order = PCAP_MAGICS[data[:4]]
    if len(data) < 24:
        return
    snaplen, linktype = struct.unpack_from(order + "II", data, 16)
    linktype &= 0x0FFFFFFF
    pos, number = 24, 0
    while pos + 16 <= len(data):
        _, _, captured, _ = struct.unpack_from(order + "IIII", data, pos)
        if pos + 16 + captured > len(data):
            return
        number += 1
        yield number, linktype, data[pos + 16:pos + 16 + captured]
        pos += 16 + captured


def _pcapng(data: bytes) -> Iterator[Record]:
    pos, number = 0, 0
    order = "<"
    interfaces: List[Tuple[int, int]] = []
    while pos + 12 <= len(data):
        block_type = struct.unpack_from("<I", data, pos)[0]
        if block_type == SHB:
            order = "<" if data[pos + 8:pos + 12] == b"\x4d\x3c\x2b\x1a" else ">"
            interfaces = []
        block_type, length = struct.unpack_from(order + "II", data, pos)
        if length < 12 or pos + length > len(data):
            return
        body = data[pos + 8:pos + length - 4]
        if block_type == IDB:
            linktype, _, snaplen = struct.unpack_from(order + "HHI", body, 0)
            interfaces.append((linktype, snaplen))
        elif block_type == EPB:
            interface, _, _, captured, _ = struct.unpack_from(order + "IIIII", body, 0)
            number += 1
            yield number, interfaces[interface][0], body[20:20 + captured]
        elif block_type == PB:
            interface, _, _, _, captured, _ = struct.unpack_from(order + "HHIIII", body, 0)
            number += 1
            yield number, interfaces[interface][0], body[20:20 + captured]
        elif block_type == SPB:
            original = struct.unpack_from(order + "I", body, 0)[0]
            linktype, snaplen = interfaces[0]
            captured = min(original, snaplen) if snaplen else original
            number += 1
            yield number, linktype, body[4:4 + captured]
        pos += length


def pcapng(interfaces: List[int], packets: List[Tuple[int, bytes]], times: Optional[List[int]] = None) -> bytes:
    """A pcapng file of one section: interfaces by link type (microsecond
    times), packets as (interface, bytes) enhanced packet blocks at the
    given times in microseconds (default: 0, 1, 2 ...)."""
    def block(kind: int, body: bytes) -> bytes:
        body += b"\0" * (-len(body) % 4)
        return struct.pack("<II", kind, len(body) + 12) + body + struct.pack("<I", len(body) + 12)
    out = block(SHB, struct.pack("<IHHq", 0x1A2B3C4D, 1, 0, -1))
    for linktype in interfaces:
        out += block(IDB, struct.pack("<HHI", linktype, 0, 65535))
    for i, (interface, data) in enumerate(packets):
        t = times[i] if times else i
        out += block(EPB, struct.pack("<IIIII", interface, t >> 32, t & 0xFFFFFFFF, len(data), len(data)) + data)
    return out


def records(path: str) -> Iterator[Record]:
    """(frame number, link type, bytes) of every complete record."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] in PCAP_MAGICS:
        return _pcap(data)
    if len(data) >= 4 and struct.unpack_from("<I", data, 0)[0] == SHB:
        return _pcapng(data)
    raise ValueError(f"{path}: neither pcap nor pcapng")

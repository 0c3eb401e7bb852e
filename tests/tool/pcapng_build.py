"""Writes pcapng files for the capture tool's tests and fuzz seeds.

A file is a list of sections; a section holds interface descriptions and
packet blocks (enhanced, simple, obsolete) in the order they are added, in
its own byte order:

    >>> s = Section()
    >>> radio = s.interface(127, tsresol=9)
    >>> s.packet(radio, timestamp(1700000000, 5, tsresol=9), b"\\x80\\x00")
    >>> len(file_bytes([s]))  # write(path, [s]) puts the same bytes in a file
    96
    >>> expected([s])[0].nanoseconds
    5

Each section also keeps what a reader must make of it (expected()), so a
check can compare a reader's view with the file's intent. Blocks that break
the format on purpose (for damage tests) are made with block() and its
length and trailer arguments, and added with Section.raw().

Only the standard library (struct) is used.
"""
from __future__ import annotations

import struct
from dataclasses import dataclass
from typing import List, Optional, Sequence

SECTION_HEADER = 0x0A0D0D0A
INTERFACE = 0x00000001
OBSOLETE_PACKET = 0x00000002
SIMPLE_PACKET = 0x00000003
ENHANCED_PACKET = 0x00000006
CUSTOM = 0x00000BAD  # copied by rewriting tools
CUSTOM_NOT_COPIED = 0x40000BAD
EXAMPLE_PEN = 32473  # the Private Enterprise Number for examples

# Option codes.
END_OF_OPTIONS = 0
PACKET_FLAGS = 2  # epb_flags, pack_flags
IF_TSRESOL = 9
IF_FCSLEN = 13
IF_TSOFFSET = 14

TSRESOL_BINARY = 0x80
NANOSECONDS = 1_000_000_000


def _order(big_endian: bool) -> str:
    return ">" if big_endian else "<"


def _pad(data: bytes) -> bytes:
    return data + b"\0" * (-len(data) % 4)


def option(code: int, value: bytes, big_endian: bool = False) -> bytes:
    """One option: code, length, value padded to 4 bytes.

    >>> option(IF_TSRESOL, b"\\x09").hex()
    '0900010009000000'
    """
    return struct.pack(_order(big_endian) + "HH", code, len(value)) + _pad(value)


def options(items: Sequence[bytes], big_endian: bool = False) -> bytes:
    """Options followed by the end-of-options mark; nothing when there are none.

    >>> options([]).hex()
    ''
    """
    if not items:
        return b""
    return b"".join(items) + struct.pack(_order(big_endian) + "HH", END_OF_OPTIONS, 0)


def block(block_type: int, body: bytes, big_endian: bool = False,
          length: Optional[int] = None, trailer: Optional[int] = None) -> bytes:
    """A whole block: type, total length, body padded to 4, total length.

    length and trailer replace the two length fields, to build damaged blocks.

    >>> block(0x0BAD, b"ab").hex()
    'ad0b0000100000006162000010000000'
    """
    body = _pad(body)
    total = 12 + len(body)
    order = _order(big_endian)
    return (struct.pack(order + "II", block_type, total if length is None else length) + body +
            struct.pack(order + "I", total if trailer is None else trailer))


def units_per_second(tsresol: int) -> int:
    """Units per second of an if_tsresol value: 10^n, or 2^n with the top bit set.

    >>> units_per_second(9), units_per_second(TSRESOL_BINARY | 20)
    (1000000000, 1048576)
    """
    exponent = tsresol & 0x7F
    return 2 ** exponent if tsresol & TSRESOL_BINARY else 10 ** exponent


def timestamp(seconds: int, nanoseconds: int = 0, tsresol: int = 6) -> int:
    """The 64-bit timestamp count of a time in an interface's units (floored).

    >>> timestamp(2, 500_000_000, tsresol=3)
    2500
    """
    units = units_per_second(tsresol)
    return seconds * units + nanoseconds * units // NANOSECONDS


def time_of(count: int, tsresol: int = 6, tsoffset: int = 0) -> tuple:
    """(seconds, nanoseconds) a reader makes of a timestamp count: the
    fraction floored, the offset added (signed 64 bits: before 1970 when
    negative). (None, 0) when the units per second do not fit 64 bits.

    >>> time_of(3 * 2**20 + 2**19, TSRESOL_BINARY | 20)
    (3, 500000000)
    >>> time_of(5, 6, -3600), time_of(5, 20)
    ((-3600, 5000), (None, 0))
    """
    units = units_per_second(tsresol)
    if units >= 2 ** 64:
        return None, 0
    seconds = (count // units + tsoffset) % 2 ** 64
    return seconds - 2 ** 64 if seconds >= 2 ** 63 else seconds, count % units * NANOSECONDS // units


@dataclass
class Interface:
    linktype: int
    snaplen: int
    tsresol: int
    tsoffset: int


@dataclass
class Expected:
    """One packet as a reader must see it.

    interface is numbered in file order across sections (by expected()),
    local_interface within its own section; seconds is None for a simple
    packet block, which has no time, and for an interface whose units per
    second do not fit 64 bits. A custom block is a frame of linktype None.
    """
    interface: int
    local_interface: int
    linktype: int
    seconds: Optional[int]
    nanoseconds: int
    original: int
    captured: int


class Section:
    """One section header and the blocks after it, in one byte order."""

    def __init__(self, big_endian: bool = False, version: tuple = (1, 0),
                 shb_options: Sequence[bytes] = ()) -> None:
        self.big_endian = big_endian
        self.order = _order(big_endian)
        body = (struct.pack(self.order + "IHHq", 0x1A2B3C4D, version[0], version[1], -1) +
                options(list(shb_options), big_endian))
        self.blocks: List[bytes] = [block(SECTION_HEADER, body, big_endian)]
        self.interfaces: List[Interface] = []
        self.packets: List[Expected] = []

    def opt(self, code: int, value: bytes) -> bytes:
        """An option in this section's byte order."""
        return option(code, value, self.big_endian)

    def interface(self, linktype: int, snaplen: int = 0, tsresol: Optional[int] = None,
                  tsoffset: Optional[int] = None, fcslen: Optional[int] = None,
                  extra: Sequence[bytes] = ()) -> int:
        """Adds an interface description block; gives its number in the section.

        >>> Section().interface(105, tsresol=3, tsoffset=-10, fcslen=4)
        0
        """
        items = list(extra)
        if tsresol is not None:
            items.append(self.opt(IF_TSRESOL, bytes([tsresol])))
        if fcslen is not None:
            items.append(self.opt(IF_FCSLEN, bytes([fcslen])))
        if tsoffset is not None:
            items.append(self.opt(IF_TSOFFSET, struct.pack(self.order + "q", tsoffset)))
        body = struct.pack(self.order + "HHI", linktype, 0, snaplen) + options(items, self.big_endian)
        self.blocks.append(block(INTERFACE, body, self.big_endian))
        self.interfaces.append(Interface(linktype, snaplen, 6 if tsresol is None else tsresol,
                                         0 if tsoffset is None else tsoffset))
        return len(self.interfaces) - 1

    def _timed(self, interface: int, count: int, data: bytes, original: Optional[int]) -> None:
        i = self.interfaces[interface]
        seconds, nanoseconds = time_of(count, i.tsresol, i.tsoffset)
        self.packets.append(Expected(interface, interface, i.linktype, seconds, nanoseconds,
                                     len(data) if original is None else original, len(data)))

    def packet(self, interface: int, count: int, data: bytes, original: Optional[int] = None,
               flags: Optional[int] = None, extra: Sequence[bytes] = ()) -> None:
        """Adds an enhanced packet block; count is the timestamp in the interface's units.

        >>> s = Section(); s.packet(s.interface(127), 1, b"x", flags=4 << 5)
        """
        items = list(extra)
        if flags is not None:
            items.append(self.opt(PACKET_FLAGS, struct.pack(self.order + "I", flags)))
        body = (struct.pack(self.order + "IIIII", interface, count >> 32, count & 0xFFFFFFFF, len(data),
                            len(data) if original is None else original) +
                _pad(data) + options(items, self.big_endian))
        self.blocks.append(block(ENHANCED_PACKET, body, self.big_endian))
        self._timed(interface, count, data, original)

    def obsolete(self, interface: int, count: int, data: bytes, original: Optional[int] = None,
                 flags: Optional[int] = None, drops: int = 0) -> None:
        """Adds an obsolete packet block (type 2): a 16-bit interface and a drops count.

        >>> s = Section(); s.obsolete(s.interface(127), 1, b"x", drops=3)
        """
        items = []
        if flags is not None:
            items.append(self.opt(PACKET_FLAGS, struct.pack(self.order + "I", flags)))
        body = (struct.pack(self.order + "HHIIII", interface, drops, count >> 32, count & 0xFFFFFFFF,
                            len(data), len(data) if original is None else original) +
                _pad(data) + options(items, self.big_endian))
        self.blocks.append(block(OBSOLETE_PACKET, body, self.big_endian))
        self._timed(interface, count, data, original)

    def simple(self, data: bytes, original: Optional[int] = None) -> None:
        """Adds a simple packet block, of the section's first interface: no
        time, and as much of the packet as the snapshot length keeps.

        >>> s = Section(); s.interface(127, snaplen=2); s.simple(b"abcd")
        0
        """
        first = self.interfaces[0]
        original = len(data) if original is None else original
        kept = data if first.snaplen == 0 else data[:first.snaplen]
        body = struct.pack(self.order + "I", original) + _pad(kept)
        self.blocks.append(block(SIMPLE_PACKET, body, self.big_endian))
        # The block has no captured length: a reader takes the original
        # length, bounded by the snapshot length and by the padded room.
        captured = min(original, len(_pad(kept)))
        if first.snaplen != 0:
            captured = min(captured, first.snaplen)
        self.packets.append(Expected(0, 0, first.linktype, None, 0, original, captured))

    def custom(self, data: bytes = b"", copied: bool = True, pen: int = EXAMPLE_PEN) -> None:
        """Adds a custom block: no packet, but a frame as tshark numbers them.

        >>> s = Section(); s.custom(b"vendor"); s.packets[0].linktype is None
        True
        """
        body = struct.pack(self.order + "I", pen) + data
        self.blocks.append(block(CUSTOM if copied else CUSTOM_NOT_COPIED, body, self.big_endian))
        self.packets.append(Expected(0, 0, None, None, 0, 0, 0))

    def raw(self, data: bytes) -> None:
        """Adds bytes as they are: a block of another type, or a damaged one.

        >>> s = Section(); s.raw(block(0x0BAD, b"skipped"))
        """
        self.blocks.append(data)

    def to_bytes(self) -> bytes:
        return b"".join(self.blocks)


def file_bytes(sections: Sequence[Section]) -> bytes:
    """The sections one after the other."""
    return b"".join(s.to_bytes() for s in sections)


def write(path: str, sections: Sequence[Section]) -> None:
    """Writes the sections to path."""
    with open(path, "wb") as f:
        f.write(file_bytes(sections))


def expected(sections: Sequence[Section]) -> List[Expected]:
    """Every packet of the sections, interfaces numbered across sections in file order."""
    out = []
    first = 0
    for s in sections:
        for p in s.packets:
            out.append(Expected(first + p.local_interface, p.local_interface, p.linktype, p.seconds,
                                p.nanoseconds, p.original, p.captured))
        first += len(s.interfaces)
    return out


if __name__ == "__main__":
    import doctest
    import sys
    sys.exit(doctest.testmod().failed != 0)

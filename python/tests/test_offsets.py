"""Parts of a capture whose offsets lie outside its records: refused with a
message that names the offset, or empty; never frames read from bytes past
the file."""

from __future__ import annotations

import os
import struct

import pytest

import wlandec
from conftest import CAPTURES_DIR, needs_capture

pytestmark = needs_capture

NOKIA = os.path.join(CAPTURES_DIR, "wiki-nokia-join.pcap")  # 1,180 frames


def three_records() -> bytes:
    """A pcap file of three 24-byte null data frames: records at 24, 64, 104; 144 bytes."""
    out = struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 65535, 105)
    for n in (1, 2, 3):
        # frame control 48 01 (null data to the AP), addresses 1, 2, 1, sequence n
        frame = (bytes.fromhex("48010000" "020000000001" "020000000002" "020000000001")
                 + struct.pack("<H", n << 4))
        out += struct.pack("<IIII", 1000 + n, 0, len(frame), len(frame)) + frame
    return out


@pytest.mark.parametrize("end", [1, 12, 23])
def test_an_end_inside_the_file_header_raises(end):
    with pytest.raises(wlandec.UsageError, match=f"end_offset {end} "):
        with wlandec.open(NOKIA, end_offset=end) as capture:
            list(capture)


@pytest.mark.parametrize("options, named", [
    ({"end_offset": 145}, "end_offset 145"),
    ({"start_offset": 145}, "start_offset 145"),
    ({"start_offset": 2**64 - 1}, "start_offset 18446744073709551615"),
    ({"start_offset": 104, "end_offset": 64}, "start_offset 104 is past end_offset 64"),
])
def test_offsets_beyond_the_file_or_out_of_order_raise(tmp_path, options, named):
    path = tmp_path / "three.pcap"
    path.write_bytes(three_records())
    with pytest.raises(wlandec.UsageError, match=named):
        wlandec.open(str(path), **options)
    with pytest.raises(wlandec.UsageError, match=named):
        wlandec.open_memory(three_records(), **options)


@pytest.mark.parametrize("start, end, numbers", [
    (0, 24, []),          # up to the first record
    (0, 63, []),          # the end cuts the first record
    (0, 100, [1]),        # and the second
    (64, 104, [2]),
    (64, 64, []),
    (144, 0, []),
])
def test_a_part_holds_the_whole_records_inside_it(tmp_path, start, end, numbers):
    path = tmp_path / "three.pcap"
    path.write_bytes(three_records())
    first = 2 if start == 64 else 0
    with wlandec.open(str(path), fcs="no", start_offset=start, end_offset=end, start_frame=first) as capture:
        frames = list(capture)
    assert [f.number for f in frames] == numbers
    # Each frame is its own record: its time is the record's.
    assert [f.seconds for f in frames] == [1000 + n for n in numbers]

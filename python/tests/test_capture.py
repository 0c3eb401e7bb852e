"""wlandec.open: frames and batches against the tool and the decoder."""

from __future__ import annotations

import json
import os
import re
import subprocess
import sys

import numpy as np
import pytest

import wlandec
from conftest import CLEAN as BIG, CORPUS, corpus_ids, needs_capture, needs_tool, run_tool
from pcapfile import pcapng, records

pytestmark = needs_capture

FRAME_TEXT = re.compile(rb'<Frame number="(\d+)"[^\n]*>\n(.*?</Message>\n)</Frame>\n', re.DOTALL)


@needs_tool
@pytest.mark.parametrize("path", CORPUS, ids=corpus_ids())
def test_frames_are_the_tool_json_lines(path):
    lines = [json.loads(line) for line in run_tool("json", path).stdout.decode().splitlines()]
    with wlandec.open(path, damaged="ignore") as capture:
        frames = [f.to_dict() for f in capture]
    assert len(frames) == len(lines)
    for frame, line in zip(frames, lines):
        if "damage" in line:
            assert frame.keys() == line.keys() and frame["damage"] is None
            assert {k: v for k, v in frame.items() if k != "damage"} == \
                {k: v for k, v in line.items() if k != "damage"}
        else:
            assert frame == line, f"frame {line['frame']}"


@needs_tool
@pytest.mark.parametrize("path", CORPUS, ids=corpus_ids())
def test_xml_is_the_tool_xml(path):
    texts = FRAME_TEXT.findall(run_tool("xml", path).stdout)
    numbers, xml = [], []
    with wlandec.open(path, xml=True, damaged="ignore") as capture:
        for rows in capture.batches():
            numbers += rows["number"].tolist()
            xml += wlandec.batch_xml(rows)
    damaged = {int(n) for n in re.findall(rb'<Frame number="(\d+)"[^\n]*damage=', run_tool("xml", path).stdout)}
    kept = [(n, x) for n, x in zip(numbers, xml) if n not in damaged]
    assert [(int(n), t) for n, t in texts] == [(n, x.encode("utf-8", "surrogateescape")) for n, x in kept]
    with wlandec.open(path, xml=True, damaged="ignore") as capture:
        assert [f.xml for f in capture if not f.damaged] == [x for _, x in kept]


@pytest.mark.parametrize("path", CORPUS, ids=corpus_ids())
def test_rows_under_kind_are_the_decoder_records(path):
    """Packets passed unchanged: each row's records are decode()'s of the
    packet's bytes as a plain pcap reader finds them."""
    packets = {n: data for n, _, data in records(path)}
    with wlandec.open(path, kind=4, trailer_mode=0, damaged="ignore") as capture:
        frames = list(capture)
    assert frames
    for frame in frames:
        d = wlandec.decode(packets[frame.number], kind=4, xml=False)
        assert frame.info == d.info and frame.airp == d.airp, frame.number
        assert frame.decode_flags == 4 and frame.decoded == bool(d.result)
        assert frame.library_length == frame.captured_length == len(packets[frame.number])


def test_batches_view_the_rows():
    with wlandec.open(BIG) as capture:
        batches = list(capture.batches())
    assert len(batches) > 1
    assert all(b.dtype == wlandec.row_dtype() for b in batches)
    rows = np.frombuffer(b"".join(b.tobytes() for b in batches), dtype=wlandec.row_dtype())
    assert rows["number"].tolist() == list(range(1, len(rows) + 1))
    assert not batches[0].flags.writeable
    with wlandec.open(BIG) as capture:
        frames = list(capture)
    assert [f.raw for f in frames] == [r.tobytes() for r in rows]
    first = frames[0]
    assert first.time_ns == rows["time_ns"][0] and first.time.year >= 1970
    assert first.info.raw == rows["info"][:1].tobytes()


def test_open_memory_is_open():
    with open(BIG, "rb") as f:
        data = f.read()
    with wlandec.open(BIG) as capture:
        expected = [f.raw for f in capture]
    with wlandec.open_memory(data) as capture:
        assert [f.raw for f in capture] == expected
    with wlandec.open_memory(memoryview(bytearray(data))) as capture:
        assert [f.raw for f in capture] == expected


ACK = bytes.fromhex("d4000000" "0001e341bd6e")  # ACK to 00:01:e3:41:bd:6e
ETHERNET = bytes.fromhex("ffffffffffff" "0001e341bd6e" "0800") + b"\0" * 20


def test_frames_of_other_link_types_are_skipped():
    data = pcapng([105, 1], [(0, ACK), (1, ETHERNET), (0, ACK), (1, ETHERNET), (1, ETHERNET)])
    with wlandec.open_memory(data) as capture:
        frames = list(capture)
        assert capture.skipped == 3
    assert [(f.number, f.message, f.linktype) for f in frames] == [
        (1, "Control_ACK_Messages", 105), (3, "Control_ACK_Messages", 105)]
    assert frames[0].ra == "00:01:e3:41:bd:6e" and frames[0].ta is None


PARTED = [BIG, os.path.join(os.path.dirname(BIG), "wiki-mesh-80211s.pcap"),
          os.path.join(os.path.dirname(BIG), "wiki-win10-radiotap.pcapng")]


@pytest.mark.parametrize("path", PARTED, ids=os.path.basename)
def test_parts_read_alone_are_the_whole(path):
    with wlandec.open(path) as capture:
        whole = [f.raw for f in capture]
    every = max(1, len(whole) // 5 - 3)
    idx = wlandec.index(path, every=every)
    assert idx.frames == len(whole) and len(idx.entries) == (len(whole) + every - 1) // every
    assert [e.frame for e in idx.entries] == list(range(1, len(whole) + 1, every))
    parts = []
    for part in reversed(idx.parts()):  # any order
        with wlandec.open(path, **part) as capture:
            parts.insert(0, [f.raw for f in capture])
    assert [r for p in parts for r in p] == whole


def test_threads_give_the_same_rows():
    def rows(threads):
        with wlandec.open(BIG, threads=threads) as capture:
            return b"".join(b.tobytes() for b in capture.batches())
    assert rows(1) == rows(3) == rows(None)


def test_standard_input():
    code = "import wlandec\nprint(sum(len(rows) for rows in wlandec.open('-').batches()))"
    with open(BIG, "rb") as f:
        done = subprocess.run([sys.executable, "-c", code], stdin=f, capture_output=True, text=True, check=False,
                              env=dict(os.environ, PYTHONPATH=os.path.dirname(os.path.dirname(wlandec.__file__))))
    assert done.returncode == 0, done.stderr
    with wlandec.open(BIG) as capture:
        assert int(done.stdout) == sum(len(rows) for rows in capture.batches())

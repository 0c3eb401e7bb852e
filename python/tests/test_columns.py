"""The capture library's column table against what the tool writes: every
member of a json line is a column of the table and every json column of the
table is a member; the csv columns, their header and --list-fields are the
table's csv rows; frames_table's columns are the table's."""

from __future__ import annotations

import csv
import io

import pytest

import wlandec
from conftest import CORPUS, needs_capture, needs_tool, run_tool, tool_json
from pcapfile import pcapng
from wlandec._capture import FIELD_CSV, FIELD_DEFAULT, FIELD_LAYOUT, column_table

pytestmark = needs_capture

# A Radiotap header whose length (0x4000) runs past the packet: a damaged
# capture header, for the json line of a damaged frame.
DAMAGED_RADIOTAP = bytes.fromhex("0000" "0040" "00000000") + bytes(8)
ACK = bytes.fromhex("d4000000" "0001e341bd6e")


def _members(obj, prefix=""):
    for key, value in obj.items():
        if isinstance(value, dict):
            yield from _members(value, prefix + key + ".")
        else:
            yield prefix + key


@needs_tool
def test_every_json_member_is_a_column_and_every_json_column_a_member(tmp_path):
    damaged = tmp_path / "damaged.pcapng"
    damaged.write_bytes(pcapng([127, 105], [(0, DAMAGED_RADIOTAP), (1, ACK)]))
    written = set()
    for path in CORPUS + [str(damaged)]:
        for line in tool_json(path, "-q"):
            written.update(_members(line))
    # A damaged frame's line says why in its damage member, which the
    # table's damaged column stands for.
    assert "damage" in written
    written = {"damaged" if m == "damage" else m for m in written}
    table = {c.json_path for c in column_table() if c.json_path is not None}
    assert written - table == set()
    assert table - written == set()


@needs_tool
def test_csv_columns_are_the_tables_csv_rows():
    rows = [c for c in column_table() if c.flags & FIELD_CSV]
    listed = run_tool("csv", "--list-fields")
    assert listed.returncode == 0
    lines = listed.stdout.decode("utf-8").splitlines()
    assert [line.split(" ", 2)[:2] for line in lines] == [[c.name, c.kind] for c in rows]
    assert [line.split(" ", 2)[2] for line in lines] == [c.description for c in rows]
    out = run_tool("csv", "-q", CORPUS[0])
    header = next(csv.reader(io.StringIO(out.stdout.decode("utf-8"))))
    assert header == [c.name for c in rows if c.flags & FIELD_DEFAULT]


def test_the_table_describes_every_column():
    table = column_table()
    assert len({c.name for c in table}) == len(table)
    for c in table:
        assert c.description, c.name
        assert c.kind in ("int", "uint", "bool", "mac", "text", "bytes", "time", "float", "enum"), c.name
        assert (c.kind == "enum") == bool(c.labels), c.name
        assert c.presence is None or 0 <= c.presence < wlandec.row_dtype().itemsize, c.name
    fcs = {c.name: c for c in table}["fcs_status"]
    assert fcs.labels == ("good", "bad", "none") and fcs.nullable
    signal = {c.name: c for c in table}["info.SignalDbm"]
    assert signal.json_path == "MessageInfo.SignalDbm" and signal.flags & FIELD_LAYOUT
    assert signal.presence == {c.name: c for c in table}["has_signal"].offset


def test_frames_table_columns_come_from_the_table():
    json_paths = [c.json_path for c in column_table() if c.json_path is not None]
    assert sorted(wlandec.column_names()) == sorted(json_paths)
    layout = {c.name for c in column_table() if c.flags & FIELD_LAYOUT}
    extras = set(wlandec.column_names(True)) - set(wlandec.column_names())
    assert extras and extras <= layout

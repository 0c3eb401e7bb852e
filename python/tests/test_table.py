"""frames_table against the tool's json output, field by field."""

from __future__ import annotations

import csv
import datetime
import decimal
import functools
import io
import math
import os

import numpy as np
import pandas as pd
import pytest

import wlandec
from pcapfile import pcapng
from wlandec._capture import column_table
from conftest import CLEAN as BIG, CORPUS, corpus_ids, needs_capture, needs_tool, run_tool, tool_json

pytestmark = [needs_capture, needs_tool]


def _flatten(obj, prefix=""):
    for key, value in obj.items():
        if isinstance(value, dict):
            yield from _flatten(value, prefix + key + ".")
        else:
            yield prefix + key, value


@functools.lru_cache(maxsize=None)
def _json_kinds():
    """The column table's row of each json member."""
    return {c.json_path: c for c in column_table() if c.json_path is not None}


def _expected(name, value):
    """A JSON value as the table holds it: an enumeration's integer as its
    label (a value without one as its number), a flag's as a bool."""
    if value is None:
        return None
    row = _json_kinds().get(name)
    if row is not None and row.kind == "enum":
        labels = row.labels
        return labels[value] if 0 <= value < len(labels) and labels[value] is not None else str(value)
    if row is not None and row.kind == "bool":
        assert value in (0, 1, False, True), (name, value)
        return bool(value)
    if name == "time":
        return int(value * 10**9)
    if name == "MessageInfo.TypeSubtypeCode":
        return int(value, 16)
    if name == "MessageInfo.Rates":
        return tuple(float(v) for v in value)
    if isinstance(value, decimal.Decimal):
        return float(value)
    return value


def _held(series):
    """The table's values as plain Python objects, missing ones as None."""
    if isinstance(series.dtype, pd.DatetimeTZDtype):
        return series.array.asi8.tolist()
    values = series.astype(object).tolist()
    out = []
    for v in values:
        if v is None or v is pd.NA or (isinstance(v, float) and math.isnan(v)):
            out.append(None)
        elif isinstance(v, (np.generic,)):
            out.append(v.item())
        else:
            out.append(v)
    return out


@pytest.mark.parametrize("path", CORPUS, ids=corpus_ids())
def test_frames_table_equals_tool_json(path):
    lines = tool_json(path)
    table = wlandec.frames_table(path, records=True, damaged="ignore")
    assert len(table) == len(lines)
    whole = [line for line in lines if "damage" not in line]
    if whole:
        # The columns are the default ones, then the JSON members, in order,
        # then the damage flag.
        members = [k for k, _ in _flatten(whole[0])] + ["damaged"]
        assert list(table.columns) == [c for c in wlandec.column_names() if c not in members] + members
        assert list(table.columns) == wlandec.column_names(records=True)
    held = {name: _held(table[name]) for name in table.columns}
    assert held["damaged"] == ["damage" in line for line in lines]
    mismatches = []
    for i, line in enumerate(lines):
        for name, value in _flatten(line):
            if name == "damage":
                continue  # the row says that the header is damaged, not why
            if held[name][i] != _expected(name, value):
                mismatches.append((line["frame"], name, value, held[name][i]))
    assert not mismatches, f"{os.path.basename(path)}: {len(mismatches)} differences, first {mismatches[:5]}"


def test_column_types():
    table = wlandec.frames_table(CORPUS[0], records=True, damaged="ignore")
    assert str(table["time"].dtype) == "datetime64[ns, UTC]"
    for name in ("message", "MessageInfo.SourceAddress", "MessageInfo.Bssid", "MessageInfo.Ssid",
                 "MessageInfo.SsidText", "MessageInfo.SsidBytes", "AirpInfo.Ssid", "AirpInfo.Bssid",
                 "MessageInfo.HtRxMcsBitmask"):
        assert isinstance(table[name].dtype, pd.CategoricalDtype), name
        categories = list(table[name].cat.categories)
        assert categories == sorted(set(categories)), name
    assert table["decode.fcs"].dtype == bool
    assert str(table["decode.data_text_size"].dtype) == "Int32"
    assert str(table["MessageInfo.SignalDbm"].dtype) == "Int32"
    assert table["MessageInfo.TypeSubtypeCode"].dtype == np.uint32
    assert table["frame"].dtype == np.uint64


def test_enumerations_are_labelled_and_flags_are_bools():
    table = wlandec.frames_table(BIG, wlandec.column_names(True), damaged="ignore")
    rows = {c.json_path or c.name: c for c in column_table()}
    for name in table.columns:
        row = rows[name]
        if row.kind == "enum":
            assert isinstance(table[name].dtype, pd.CategoricalDtype), name
            assert list(table[name].cat.categories)[:len([t for t in row.labels if t])] == \
                [t for t in row.labels if t is not None], name
        elif row.kind == "bool":
            assert str(table[name].dtype) == ("boolean" if row.nullable else "bool"), name
    # The labels of the records' enumerations, as their values are defined.
    assert list(table["MessageInfo.SecurityType"].cat.categories) == ["none", "RSN", "WPA2", "WAPI-cert", "WAPI-PSK"]
    assert list(table["MessageInfo.NetworkType"].cat.categories) == ["ESS", "IBSS"]
    assert list(table["AirpInfo.FrameType"].cat.categories) == ["management", "control", "data", "extension"]
    assert table["MessageInfo.RetryFlag"].tolist() == table["retry"].fillna(False).tolist()


# A made-up enumeration and flag of the column table, each with a presence
# byte: any such row the table gains is typed without a change in Python.
_ENUM_CASES = [
    # values, present, labels, expected
    ([0, 1, 9, 10, 2], [1, 1, 1, 1, 1], ("none", "RSN", "WPA2", None, None, None, None, None, None, "WAPI-cert",
                                         "WAPI-PSK"), ["none", "RSN", "WAPI-cert", "WAPI-PSK", "WPA2"]),
    ([3, 0, -1, 300], [1, 1, 1, 0], ("a", "b", None, None), ["3", "a", "-1", None]),
    ([1, 0, 1], [0, 1, 1], ("off", "on"), [None, "off", "on"]),
    ([], [], ("off", "on"), []),
]


@pytest.mark.parametrize("values,present,labels,expected", _ENUM_CASES)
def test_a_new_enumeration_row_is_a_labelled_categorical(values, present, labels, expected):
    from wlandec import _table
    from wlandec._capture import ColumnInfo
    layout = {(0, 4): "made_up", (4, 1): "has_made_up"}
    info = ColumnInfo("made_up", 0, 4, "i", None, "enum", True, "a made-up enumeration", labels, 4, 0)
    column = _table._column_of(info, "made_up", layout, {4: "has_made_up"}, True)
    assert (column.kind, column.presence, column.labels) == ("enum", "has_made_up", labels)
    data = {"made_up": np.array(values, dtype=np.int32), "has_made_up": np.array(present, dtype=np.uint8)}
    built = _table._build(column, data, {})
    assert [None if v is np.nan or v is None or (isinstance(v, float) and v != v) else v
            for v in built.astype(object).tolist()] == expected
    assert list(built.categories)[:len([t for t in labels if t])] == [t for t in labels if t is not None]
    flag = _table._column_of(info._replace(kind="bool", labels=()), "made_up", layout, {4: "has_made_up"}, True)
    flags = _table._build(flag, data, {})
    assert str(flags.dtype) == "boolean"
    assert [None if v is pd.NA else v for v in flags.tolist()] == \
        [None if not p else v != 0 for v, p in zip(values, present)]




# An enumeration's categories in full: its labels in the order of their
# values, then the values without a label by number, ascending, whatever the
# field's type and the range of its values.
_ENUM_CATEGORY_CASES = [
    # dtype, values, labels, categories, codes
    (np.uint8, [2, 0, 2, 7], ("a", None, "c"), ["a", "c", "7"], [1, 0, 1, 2]),
    (np.int8, [127, -128, 1, 0], ("a", None), ["a", "-128", "1", "127"], [3, 1, 2, 0]),
    (np.int32, [100000, 5, 0, -70000], ("a",), ["a", "-70000", "5", "100000"], [3, 2, 0, 1]),
    (np.uint16, [1, 1, 1], ("a", "b"), ["a", "b"], [1, 1, 1]),
]


@pytest.mark.parametrize("dtype,values,labels,categories,codes", _ENUM_CATEGORY_CASES)
def test_enumeration_categories_in_full(dtype, values, labels, categories, codes):
    from wlandec import _table
    built = _table._enumeration(np.array(values, dtype=dtype), labels, None)
    assert list(built.categories) == categories
    assert np.asarray(built.codes).tolist() == codes


def test_columns_pick_what_they_name():
    whole = wlandec.frames_table(BIG, records=True, damaged="ignore")
    some = wlandec.frames_table(BIG, columns=["MessageInfo.Bssid", "frame", "AirpInfo"], damaged="ignore")
    airp = [c for c in whole.columns if c.startswith("AirpInfo.")]
    assert list(some.columns) == ["MessageInfo.Bssid", "frame"] + airp
    pd.testing.assert_frame_equal(some, whole[list(some.columns)])
    extras = wlandec.frames_table(BIG, columns=["ra", "ta", "linktype", "decoded"], damaged="ignore")
    assert set(extras["linktype"]) == {105} and extras["decoded"].any()
    assert extras["ta"].isna().any() and extras["ta"].notna().any()


def test_the_same_on_every_thread_count():
    one = wlandec.frames_table(BIG, threads=1, damaged="ignore")
    many = wlandec.frames_table(BIG, threads=4, damaged="ignore")
    pd.testing.assert_frame_equal(one, many)


def test_unknown_column():
    with pytest.raises(wlandec.UsageError, match="no column 'Signal'"):
        wlandec.frames_table(CORPUS[0], columns=["Signal"])


def test_selections_reach_the_library():
    whole = wlandec.frames_table(BIG, records=True, damaged="ignore")
    for message in whole["message"].dropna().unique():
        some = wlandec.frames_table(BIG, subtype=message, records=True, damaged="ignore")
        expected = whole[whole["message"] == message].reset_index(drop=True)
        assert len(some) > 0
        pd.testing.assert_frame_equal(some, expected, check_categorical=False)
    some = wlandec.frames_table(BIG, frames=[range(3, 6), 10, (20, 21)], columns=["frame"], damaged="ignore")
    assert some["frame"].tolist() == [3, 4, 5, 10, 20, 21]


def test_an_empty_selection_gives_typed_columns():
    table = wlandec.frames_table(BIG, ssid="no such network", records=True, damaged="ignore")
    assert len(table) == 0
    assert list(table.columns) == wlandec.column_names(records=True)
    assert str(table["time"].dtype) == "datetime64[ns, UTC]"
    assert isinstance(table["MessageInfo.Bssid"].dtype, pd.CategoricalDtype)


ACK = bytes.fromhex("d4000000" "0001e341bd6e")  # ACK to 00:01:e3:41:bd:6e


def test_times_the_types_cannot_hold(tmp_path):
    # 2001, April 2262 (the last second datetime64[ns] holds), 2300, 3000, 12000.
    seconds = [978307200, 9223372035, 10413792000, 32503680000, 315537897600]
    path = tmp_path / "times.pcapng"
    path.write_bytes(pcapng([105], [(0, ACK)] * len(seconds), [s * 1000000 + 7 for s in seconds]))
    table = wlandec.frames_table(str(path), columns=["frame", "time"])
    ns = table["time"].array.asi8.tolist()
    assert ns[:2] == [seconds[0] * 10**9 + 7000, seconds[1] * 10**9 + 7000]
    assert table["time"].isna().tolist() == [False, False, True, True, True]
    with wlandec.open(str(path)) as capture:
        frames = list(capture)
    assert [f.seconds for f in frames] == seconds
    assert [f.time.year if f.time else None for f in frames] == [2001, 2262, 2300, 3000, None]


def _bytes_of_text(text):
    """The SsidText rule read backwards: \\\\ a backslash, \\xHH a byte,
    any other character its UTF-8 bytes."""
    out, i = bytearray(), 0
    while i < len(text):
        if text[i] != "\\":
            out += text[i].encode("utf-8")
            i += 1
        elif text[i + 1] == "\\":
            out.append(0x5C)
            i += 2
        else:
            assert text[i + 1] == "x", text
            out.append(int(text[i + 2:i + 4], 16))
            i += 4
    return bytes(out)


def _beacon(ssid, n):
    bssid = bytes([0, 0x11, 0x22, 0x33, n >> 8, n & 0xFF])
    return (bytes.fromhex("80000000ffffffffffff") + bssid + bssid + bytes.fromhex("1000" "0000000000000000" "6400"
                                                                                  "0104")
            + bytes([0, len(ssid)]) + ssid)


# Each byte value alone and after a backslash, and the pair that once shared
# a text: the four characters \xB2 and the byte 0xB2.
SSIDS = [bytes([b]) for b in range(256)] + [b"\\" + bytes([b]) for b in range(256)] + [b"\\xB2", b"\xb2"]


def test_ssid_text_maps_back_to_exactly_its_bytes(tmp_path):
    path = tmp_path / "ssids.pcapng"
    path.write_bytes(pcapng([105], [(0, _beacon(s, i)) for i, s in enumerate(SSIDS)]))
    table = wlandec.frames_table(str(path), columns=["MessageInfo.SsidText", "MessageInfo.SsidBytes"])
    texts = table["MessageInfo.SsidText"].astype(str).tolist()
    assert [_bytes_of_text(t) for t in texts] == SSIDS
    assert [bytes.fromhex(h) for h in table["MessageInfo.SsidBytes"].astype(str)] == SSIDS
    # Distinct SSIDs stay distinct groups, as the README's example groups them.
    assert table.groupby("MessageInfo.SsidText", observed=True).ngroups == len(set(SSIDS))
    assert texts[-2:] == ["\\\\xB2", "\\xB2"]
    # The frames and the tool's JSON and CSV say the same.
    with wlandec.open(str(path)) as capture:
        assert [f.ssid_text for f in capture] == texts
    assert [line["MessageInfo"]["SsidText"] for line in tool_json(str(path))] == texts
    rows = list(csv.DictReader(io.StringIO(run_tool("csv", str(path)).stdout.decode("utf-8"))))
    # The CSV puts a quote before a text that a spreadsheet would run (or
    # that begins with a quote): one taken off gives the text back.
    assert [r["ssid"][1:] if r["ssid"].startswith("'") else r["ssid"] for r in rows] == texts
    assert rows[ord("+")]["ssid"] == "'+" and rows[ord("'")]["ssid"] == "''"


def _record_expected(name, value):
    """A JSON value as records() holds it: the table's, with times as aware
    datetimes to the microsecond."""
    if name == "time" and value is not None:
        seconds = int(value)
        micro = int((value - seconds) * 10**6)
        return datetime.datetime.fromtimestamp(seconds, datetime.timezone.utc).replace(microsecond=micro)
    return _expected(name, value)


@pytest.mark.parametrize("path", CORPUS, ids=corpus_ids())
def test_records_are_the_tool_json_lines(path):
    lines = tool_json(path)
    with wlandec.open(path, damaged="ignore") as capture:
        got = list(capture.records(wlandec.column_names(records=True)))
    assert len(got) == len(lines)
    mismatches = []
    for record, line in zip(got, lines):
        assert list(record) == wlandec.column_names(records=True)
        assert record["damaged"] == ("damage" in line)
        for name, value in _flatten(line):
            if name != "damage" and record[name] != _record_expected(name, value):
                mismatches.append((line["frame"], name, value, record[name]))
        for name, value in record.items():
            assert value is None or type(value) in (int, float, bool, str, tuple, datetime.datetime), (name, value)
    assert not mismatches, f"{os.path.basename(path)}: {len(mismatches)} differences, first {mismatches[:5]}"


def test_records_as_named_tuples_and_of_no_column():
    columns = ["frame", "MessageInfo.Bssid", "decode.fcs", "MessageInfo.SignalDbm", "ta"]
    table = wlandec.frames_table(BIG, columns=columns)
    with wlandec.open(BIG) as capture:
        named = list(capture.records(columns, named=True))
    assert named[0]._fields == ("frame", "MessageInfo_Bssid", "decode_fcs", "MessageInfo_SignalDbm", "ta")
    assert [tuple(r) for r in named] == list(zip(*(_held(table[c]) for c in columns)))
    with wlandec.open(BIG) as capture:
        assert list(capture.records([])) == [{}] * len(table)


def test_records_of_a_damaged_file_come_before_the_damage():
    from conftest import TRUNCATED, TRUNCATED_FRAMES
    got = []
    with pytest.raises(wlandec.DamagedCaptureError, match="damaged after frame 20056"):
        with wlandec.open(TRUNCATED) as capture:
            for r in capture.records(["frame"]):
                got.append(r["frame"])
    assert got == list(range(1, TRUNCATED_FRAMES + 1))
    with wlandec.open(TRUNCATED, damaged="ignore") as capture:
        assert len(list(capture.records(["frame"]))) == TRUNCATED_FRAMES


# --- the table from the library's columns against the one from the batches ---

_COLUMN_CHOICES = {
    "default": None,
    "all": wlandec.column_names(True),
    "decode": ["decode"],
    "MessageInfo": ["MessageInfo"],
    "AirpInfo": ["AirpInfo"],
    "bytes": ["ta", "ra", "MessageInfo.SsidText", "MessageInfo.SsidBytes", "MessageInfo.Rates",
              "MessageInfo.HtRxMcsBitmask", "AirpInfo.Ssid", "message"],
    "none": [],
}


@pytest.mark.parametrize("choice", sorted(_COLUMN_CHOICES))
@pytest.mark.parametrize("path", CORPUS, ids=corpus_ids())
def test_library_columns_give_the_table_of_the_batches(path, choice):
    # The batches' rows are read by numpy strides and grouped by pandas: a
    # path of its own, through no code of the library's columns.
    from wlandec import _table
    columns = _COLUMN_CHOICES[choice]
    want = _table._batches_table(path, columns, damaged="ignore", threads=2)
    got = wlandec.frames_table(path, columns, damaged="ignore", threads=3)
    pd.testing.assert_frame_equal(got, want)


def test_library_columns_written_over_the_rooms_of_freed_ones(tmp_path):
    # Two files of the same size (the same frames, in other orders): the
    # second table's columns take the rooms the first one's left, and hold
    # only the second file's values.
    import gc
    from wlandec import _table
    # A beacon of SSID "test" from 02:00:00:00:00:01, an ACK to 02:00:00:00:00:02.
    beacon = bytes.fromhex("80000000" "ffffffffffff" "020000000001" "020000000001" "1000" "0000000000000000"
                           "6400" "0104" "0004" "74657374")
    ack = bytes.fromhex("d4000000" "020000000002")
    frames = [beacon if i % 7 == 0 else ack for i in range(3000)]
    first, second = tmp_path / "first.pcapng", tmp_path / "second.pcapng"
    first.write_bytes(pcapng([105], [(0, f) for f in frames]))
    second.write_bytes(pcapng([105], [(0, f) for f in reversed(frames)]))
    every = wlandec.column_names(True)
    table = wlandec.frames_table(str(first), every, threads=2)
    assert table["ssid"].iloc[0] == "test"
    del table
    gc.collect()
    again = wlandec.frames_table(str(second), every, threads=2)
    pd.testing.assert_frame_equal(again, _table._batches_table(str(second), every))
    assert again["ssid"].iloc[0] is np.nan or pd.isna(again["ssid"].iloc[0])


def test_library_columns_written_over_the_larger_rooms_of_freed_ones(tmp_path):
    # A smaller file after a larger one (as the parts of a Dask job come):
    # its columns take the larger rooms the first table left, and show only
    # its own frames, the rest of each room unseen.
    import gc
    from wlandec import _table
    # An ACK to 02:00:00:00:00:02, a probe request from 02:00:00:00:00:03.
    ack = bytes.fromhex("d4000000" "020000000002")
    probe = bytes.fromhex("40000000" "ffffffffffff" "020000000003" "ffffffffffff" "2000" "0000")
    large, small = tmp_path / "large.pcapng", tmp_path / "small.pcapng"
    large.write_bytes(pcapng([105], [(0, probe if i % 3 else ack) for i in range(3000)]))
    small.write_bytes(pcapng([105], [(0, ack if i % 5 else probe) for i in range(2000)]))
    every = wlandec.column_names(True)
    table = wlandec.frames_table(str(large), every, threads=2)
    assert len(table) == 3000
    del table
    gc.collect()
    again = wlandec.frames_table(str(small), every, threads=2)
    assert len(again) == 2000
    assert again["ta"].iloc[0] == "02:00:00:00:00:03"
    assert pd.isna(again["ta"].iloc[1])
    pd.testing.assert_frame_equal(again, _table._batches_table(str(small), every))


def test_library_columns_of_a_damaged_file_are_the_partial_table():
    from conftest import TRUNCATED, TRUNCATED_FRAMES
    from wlandec import _table
    with pytest.raises(wlandec.DamagedCaptureError, match="damaged after frame 20056") as raised:
        wlandec.frames_table(TRUNCATED, ["frame", "ta", "MessageInfo.Ssid"])
    partial = raised.value.partial
    assert len(partial) == TRUNCATED_FRAMES
    assert partial["frame"].tolist() == list(range(1, TRUNCATED_FRAMES + 1))
    pd.testing.assert_frame_equal(partial, _table._batches_table(TRUNCATED, ["frame", "ta", "MessageInfo.Ssid"],
                                                                damaged="ignore"))


def test_library_columns_are_viewed_and_freed_with_the_table():
    import gc
    import weakref
    from wlandec._capture import ColumnsMemory
    table = wlandec.frames_table(BIG, ["frame", "length"])
    base = np.asarray(table["frame"].values)
    while base is not None and not isinstance(base, ColumnsMemory):
        base = getattr(base, "base", None)
        if base is not None and not isinstance(base, (np.ndarray, ColumnsMemory)):
            base = getattr(base, "_owner", None)
    assert isinstance(base, ColumnsMemory), "the column is a copy, not a view of the library's memory"
    owner = weakref.ref(base)
    del base
    gc.collect()
    assert owner() is not None
    assert table["frame"].iloc[-1] == len(table)
    del table
    gc.collect()
    assert owner() is None


def test_library_columns_of_a_pipe_grow_as_they_come():
    # A pipe has no size to bound its rows: the parts are appended in order
    # instead of copied into rooms of their own.
    import pickle
    import subprocess
    import sys
    from conftest import PYTHON_DIR
    from wlandec import _table
    path = CORPUS[0]
    code = ("import pickle, sys, wlandec; sys.stdout.buffer.write(pickle.dumps("
            "wlandec.frames_table('-', wlandec.column_names(True), damaged='ignore', threads=3)))")
    env = dict(os.environ, PYTHONPATH=PYTHON_DIR)
    with open(path, "rb") as f:
        data = f.read()
    done = subprocess.run([sys.executable, "-c", code], input=data, stdout=subprocess.PIPE, env=env, check=True)
    got = pickle.loads(done.stdout)
    pd.testing.assert_frame_equal(got, _table._batches_table(path, wlandec.column_names(True), damaged="ignore"))


@pytest.mark.parametrize("path", CORPUS, ids=corpus_ids())
def test_where_keeps_the_frames_tshark_keeps(path):
    import shutil
    import subprocess
    if shutil.which("tshark") is None:
        pytest.skip("tshark is not installed")
    kept = wlandec.frames_table(path, where="signal > -60 and not type == 1", columns=["frame"], damaged="ignore")
    out = subprocess.run(["tshark", "-r", path, "-Y", "(radiotap.dbm_antsignal > -60 || "
                          "ppi.80211-common.dbm.antsignal > -60) && wlan.fc.type != 1", "-T", "fields",
                          "-e", "frame.number"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
    assert kept["frame"].tolist() == [int(n) for n in out.split()]
    # The same frames as pandas keeps of the whole table, whose missing
    # signals compare as false.
    whole = wlandec.frames_table(path, columns=["frame", "signal", "type"], damaged="ignore")
    expected = whole[(whole["signal"] > -60).fillna(False) & (whole["type"] != 1).fillna(False)]
    assert kept["frame"].tolist() == expected["frame"].tolist()


def test_where_through_open_and_its_errors():
    path = os.path.join(os.path.dirname(CORPUS[0]), "wiki-nokia-join.pcap")
    with wlandec.open(path, where="retry == true") as capture:
        numbers = [frame.number for frame in capture]
    table = wlandec.frames_table(path, columns=["frame", "retry"])
    assert numbers == table[table["retry"].fillna(False)]["frame"].tolist()
    assert numbers
    assert wlandec.Stats.open(path, where="retry == true").frames == len(numbers)
    with pytest.raises(wlandec.UsageError, match=r"^where: 1:1: unknown column 'sgnal'$"):
        wlandec.frames_table(BIG, where="sgnal > -60")
    with pytest.raises(wlandec.UsageError, match="where is an expression text"):
        wlandec.frames_table(BIG, where=5)

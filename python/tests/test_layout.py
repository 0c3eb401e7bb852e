"""The record and row layouts the package uses, against the C headers.

The headers are read as text: each packed structure's members in order
with their C types, the offset comments and static asserts beside them,
and the size macros. ctypes structures built from that text give the
sizes a C compiler would give the packed structures.
"""

from __future__ import annotations

import ctypes
import os
import re

import numpy as np
import pytest

import wlandec
from conftest import INCLUDE_DIR, needs_capture
from wlandec._records import AirpInfoStruct, MessageInfoStruct

C_TYPES = {"uint8_t": ctypes.c_uint8, "int8_t": ctypes.c_int8, "uint16_t": ctypes.c_uint16,
           "int32_t": ctypes.c_int32, "uint32_t": ctypes.c_uint32,
           "int64_t": ctypes.c_int64, "uint64_t": ctypes.c_uint64, "MessageInfo": None, "AirpInfo": None}
MEMBER = re.compile(r"^\s*(\w+)\s+(\w+)(?:\[(\d+)\])?;\s*/\*\s*(\d+)?")


def _header(name):
    with open(os.path.join(INCLUDE_DIR, name), encoding="utf-8") as f:
        return f.read()


def _members(text, struct):
    """(name, C type, count, commented offset) of a typedef'd struct's members."""
    body = re.search(r"typedef struct " + struct + r" \{(.*?)\n\} " + struct + ";", text, re.DOTALL)
    assert body, struct
    out = []
    for line in body.group(1).splitlines():
        m = MEMBER.match(line)
        if m:
            ctype, name, count, offset = m.groups()
            assert ctype in C_TYPES, line
            out.append((name, ctype, int(count) if count else 1, int(offset) if offset else None))
    return out


def _ctypes_struct(text, struct, nested=None):
    fields = []
    for name, ctype, count, _ in _members(text, struct):
        t = (nested or {}).get(ctype) or C_TYPES[ctype]
        fields.append((name, t * count if count > 1 else t))
    return type(struct, (ctypes.LittleEndianStructure,), {"_pack_": 1, "_fields_": fields})


def _macro(text, name):
    return int(re.search(r"#define " + name + r" (\d+)", text).group(1))


DECODER_H = _header("wlandec.h")


@pytest.mark.parametrize("ours, struct, size_macro", [
    (MessageInfoStruct, "MessageInfo", "WLANDEC_MESSAGE_INFO_SIZE"),
    (AirpInfoStruct, "AirpInfo", "WLANDEC_AIRP_INFO_SIZE"),
])
def test_records_match_the_header(ours, struct, size_macro):
    theirs = _ctypes_struct(DECODER_H, struct)
    assert ctypes.sizeof(ours) == ctypes.sizeof(theirs) == _macro(DECODER_H, size_macro)
    members = _members(DECODER_H, struct)
    assert [n for n, _ in ours._fields_] == [n for n, *_ in members]
    asserts = {m.group(1): int(m.group(2)) for m in re.finditer(
        r"offsetof\(" + struct + r", (\w+)\) == (\d+)", DECODER_H)}
    assert len(asserts) == len(members) - 1  # all but the first, at 0
    for name, ctype, count, commented in members:
        field = getattr(ours, name)
        assert field.offset == getattr(theirs, name).offset == asserts.get(name, 0), name
        assert field.size == ctypes.sizeof(C_TYPES[ctype]) * count, name
        if commented is not None:
            assert field.offset == commented, name


CAPTURE_H = _header("capture.h")


def _row_struct():
    nested = {"MessageInfo": _ctypes_struct(DECODER_H, "MessageInfo"), "AirpInfo": _ctypes_struct(DECODER_H, "AirpInfo")}
    return _ctypes_struct(CAPTURE_H, "wlandec_frame_row", nested)


def test_row_header_is_consistent():
    row = _row_struct()
    assert ctypes.sizeof(row) == _macro(CAPTURE_H, "WLANDEC_FRAME_ROW_SIZE") == 768
    for name, _, _, commented in _members(CAPTURE_H, "wlandec_frame_row"):
        if commented is not None:
            assert getattr(row, name).offset == commented, name


@needs_capture
def test_library_field_table_matches_the_header():
    row = _row_struct()
    expected = {}
    for name, ctype, count, _ in _members(CAPTURE_H, "wlandec_frame_row"):
        f = getattr(row, name)
        if ctype in ("MessageInfo", "AirpInfo"):
            record = _ctypes_struct(DECODER_H, ctype)
            for member, mtype, mcount, _ in _members(DECODER_H, ctype):
                g = getattr(record, member)
                kind = "b" if mcount > 1 else ("i" if mtype.startswith("int") else "u")
                expected[f"{name}.{member}"] = (f.offset + g.offset, g.size, kind)
        else:
            kind = "b" if count > 1 else ("i" if ctype.startswith("int") else "u")
            expected[name] = (f.offset, f.size, kind)
    table = {f.name: (f.offset, f.size, f.type) for f in wlandec.row_fields()}
    # Padding carries nothing: the table may leave it out.
    if "reserved" not in table:
        del expected["reserved"]
    containers = {n for n in table if n in ("info", "airp")}
    for n in containers:
        assert table.pop(n)[:2] == (getattr(row, n).offset, getattr(row, n).size)
    assert table == expected


@needs_capture
def test_row_dtype_is_the_c_row():
    row = _row_struct()
    dtype = wlandec.row_dtype()
    assert dtype.itemsize == ctypes.sizeof(row) == _macro(CAPTURE_H, "WLANDEC_FRAME_ROW_SIZE")
    for name, _ in row._fields_:
        if name == "reserved" and name not in dtype.fields:
            continue
        assert dtype.fields[name][1] == getattr(row, name).offset, name
        assert dtype.fields[name][0].itemsize == getattr(row, name).size, name
    for record, struct in (("info", MessageInfoStruct), ("airp", AirpInfoStruct)):
        sub = dtype.fields[record][0]
        assert sub.itemsize == ctypes.sizeof(struct)
        for name, _ in struct._fields_:
            assert sub.fields[name][1] == getattr(struct, name).offset, name
            assert sub.fields[name][0].itemsize == getattr(struct, name).size, name
    # One row written through ctypes reads back through the dtype.
    r = row()
    r.number, r.time_ns, r.info.SignalDbm, r.airp.SequenceNumber = 7, 123456789, -61, 4095
    r.ra[:] = [1, 2, 3, 4, 5, 6]
    view = np.frombuffer(bytes(r), dtype=dtype)
    assert view["number"][0] == 7 and view["time_ns"][0] == 123456789
    assert view["info"]["SignalDbm"][0] == -61 and view["airp"]["SequenceNumber"][0] == 4095
    assert view["ra"][0].tolist() == [1, 2, 3, 4, 5, 6]


def _field_names(text, struct):
    """The member names of a typedef'd C struct, in order (comments dropped)."""
    body = re.search(r"typedef struct " + struct + r" \{(.*?)\n\} " + struct + ";", text, re.DOTALL)
    assert body, struct
    code = re.sub(r"/\*.*?\*/", "", body.group(1), flags=re.DOTALL)
    return [re.search(r"(\w+)(?:\)\[\d+\])?\s*(?:\[\d+\])?$", d.strip()).group(1)
            for d in code.split(";") if d.strip()]


@needs_capture
@pytest.mark.parametrize("struct, ours", [
    ("wlandec_capture_options", "CaptureOptions"),
    ("wlandec_capture_selection", "Selection"),
    ("wlandec_frame_range", "FrameRange"),
    ("wlandec_bytes", "Bytes"),
])
def test_options_structures_are_the_headers(struct, ours):
    from wlandec import _native
    assert [n for n, _ in getattr(_native, ours)._fields_] == _field_names(_header("capture.h"), struct)


@needs_capture
def test_options_size_is_the_librarys():
    # The size wlandec_capture_options_init writes is sizeof as C lays the
    # structure out: the package's ctypes structure has the same.
    from wlandec import _native
    memory = ctypes.create_string_buffer(1024)
    _native.capture().cdll.wlandec_capture_options_init(memory)
    assert _native.CaptureOptions.from_buffer(memory).size == ctypes.sizeof(_native.CaptureOptions)

"""wlandec.decode and subtype_name against the C library as the tool calls it.

Under --kind the tool hands each packet's bytes to the library unchanged,
so its XML and JSON for a frame are the library's own text and records for
those bytes: decode() of the same bytes must give them exactly.
"""

from __future__ import annotations

import decimal
import os
import re

import pytest

import wlandec
from conftest import CORPUS, corpus_ids, needs_tool, run_tool, tool_json
from pcapfile import records

NATURAL_KIND = {105: 4, 127: 3, 192: 1, 163: 2}
FRAME_TEXT = re.compile(rb'<Frame number="(\d+)"[^\n]*>\n(.*?</Message>\n)</Frame>\n', re.DOTALL)


def _plain(value):
    """JSON values read with Decimal floats, as decode's to_dict gives them."""
    if isinstance(value, decimal.Decimal):
        return float(value)
    if isinstance(value, list):
        return [_plain(v) for v in value]
    if isinstance(value, dict):
        return {k: _plain(v) for k, v in value.items()}
    return value


def _record_members(members, info):
    """The JSON MessageInfo members that show the record alone: the SSID
    element's facts beside it come from the frame, and a signal the capture
    does not carry is null there whatever the record holds."""
    out = _plain(members)
    del out["SsidBytes"], out["SsidText"]
    if out["SignalDbm"] is None:
        out["SignalDbm"] = info.SignalDbm
    return out


def _combinations(path):
    linktypes = {linktype for _, linktype, _ in records(path)}
    natural = sorted({NATURAL_KIND.get(t, 4) for t in linktypes})
    return [(k, 0) for k in natural] + [(4, 3)]


@needs_tool
@pytest.mark.parametrize("path", CORPUS, ids=corpus_ids())
def test_decode_equals_library_on_corpus(path):
    packets = {number: data for number, _, data in records(path)}
    checked = 0
    for kind, mode in _combinations(path):
        options = ("--kind", str(kind), "--trailer-mode", str(mode), "-j", "2")
        texts = {int(n): t for n, t in FRAME_TEXT.findall(run_tool("xml", *options, path).stdout)}
        lines = tool_json(path, *options)
        assert lines, f"{path}: the tool wrote no frame"
        for line in lines:
            number = line["frame"]
            d = wlandec.decode(packets[number], kind=kind, trailer_mode=mode)
            where = f"{os.path.basename(path)} frame {number} kind {kind} mode {mode}"
            assert d.xml.encode("utf-8", "surrogateescape") == texts[number], where
            assert d.info.to_dict() == _record_members(line["MessageInfo"], d.info), where
            assert d.airp.to_dict() == _plain(line["AirpInfo"]), where
            assert d.message == line["message"], where
            assert d.flags == kind | mode << 4
            code = d.info.TypeSubtypeCode >> 16
            assert d.result == (1 if code & 0x8000 and (code >> 8) & 3 != 3 else 0), where
            if line["message"] is not None:
                assert wlandec.subtype_name(code) == line["message"]
            # The records alone, without building text, are the same.
            quiet = wlandec.decode(packets[number], kind=kind, trailer_mode=mode, xml=False)
            assert (quiet.xml, quiet.info, quiet.airp, quiet.result) == (None, d.info, d.airp, d.result)
            checked += 1
    assert checked > 0


BEACON = bytes.fromhex(
    # Beacon from 00:01:e3:41:bd:6e to broadcast, SSID "martinet3", rates 1, 2, 5.5, 11 Mb/s
    "80000000ffffffffffff0001e341bd6e0001e341bd6e100f"
    "6489b46902000000" "6400" "1100"
    "00096d617274696e657433" "010482848b96")


def test_decode_record_attributes():
    d = wlandec.decode(BEACON)
    assert d.result == 1
    assert d.message == "Management_Beacon_Messages"
    assert d.info.TypeSubtypeCode == 0x80080000
    assert d.info.Bssid == d.info.SourceAddress == "00:01:e3:41:bd:6e"
    assert d.info.DestinationAddress == "ff:ff:ff:ff:ff:ff"
    assert d.info.Ssid == b"martinet3" and d.info.SsidString == "martinet3"
    assert d.info.Rates == (2, 4, 11, 22) and d.info.RatesMbps == (1.0, 2.0, 5.5, 11.0)
    assert d.airp.SequenceNumber == 0xF1 and d.airp.FrameSubtype == 8
    assert len(d.info.raw) == 289 and len(d.airp.raw) == 91
    assert d.xml.startswith("<Message>\n") and d.xml.endswith("</Message>\n")
    assert dict(d.info)["Bssid"] == "00:01:e3:41:bd:6e"


@pytest.mark.parametrize("ssid, text", [
    (b"caf\xc3\xa9", "caf\u00e9"),           # valid UTF-8 as it is
    (b"caf\xe9", "caf\u00e9"),               # a lone Latin-1 byte as its code point
    (b"\xf0\x9f\x98", "\u00f0\u009f\u0098"),  # a cut sequence: each byte
    (b"\xed\xa0\x80", "\u00ed\u00a0\u0080"),  # a UTF-16 surrogate is not UTF-8
    (b"\xc0\xaf", "\u00c0\u00af"),           # overlong
    (b"a\x01\x7f", "a\x01\x7f"),             # control characters stay characters
])
def test_ssid_text_rule(ssid, text):
    frame = BEACON[:36] + bytes([0, len(ssid)]) + ssid
    d = wlandec.decode(frame)
    assert d.info.Ssid == ssid
    assert d.info.SsidString == text
    assert d.info.to_dict()["Ssid"] == text


@pytest.mark.parametrize("frame", [b"", b"\x80", b"\x80\x00", BEACON[:23], b"\x00" * 20481, b"\xff" * 300])
def test_decode_hostile_lengths(frame):
    d = wlandec.decode(frame)
    assert d.xml.startswith("<Message>") and d.xml.rstrip().endswith("</Message>")
    if len(frame) > 20480:
        assert d.result == 0


@pytest.mark.parametrize("name, value", sorted(wlandec.KINDS.items()))
def test_kind_names(name, value):
    assert wlandec.decode(BEACON, kind=name).info == wlandec.decode(BEACON, kind=value).info
    assert wlandec.decode_flags(name, 7) == value | 7 << 4


@pytest.mark.parametrize("kwargs, error", [
    ({"kind": 0}, wlandec.UsageError),
    ({"kind": 5}, wlandec.UsageError),
    ({"kind": "ethernet"}, wlandec.UsageError),
    ({"trailer_mode": 256}, wlandec.UsageError),
    ({"trailer_mode": -1}, ValueError),
])
def test_decode_rejects_options(kwargs, error):
    with pytest.raises(error):
        wlandec.decode(BEACON, **kwargs)


def test_decode_takes_bytes_like_only():
    assert wlandec.decode(bytearray(BEACON)).info == wlandec.decode(memoryview(BEACON)).info
    with pytest.raises(TypeError):
        wlandec.decode(BEACON.hex())


@pytest.mark.parametrize("code, name", [
    (0x8008, "Management_Beacon_Messages"),
    (0x80080000, "Management_Beacon_Messages"),
    (0x810D, "Control_ACK_Messages"),
    (0x8200, "Data_Messages"),
])
def test_subtype_name(code, name):
    assert wlandec.subtype_name(code) == name


def test_library_info_names_the_decoder():
    info = wlandec.library_info()
    assert info.decoder and os.path.exists(info.decoder)
    assert "decoder:" in str(info)

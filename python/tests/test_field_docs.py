"""The documented meanings of the record fields against what the library
writes: every enumeration value seen on the corpus is documented, and small
built frames give the values their documentation says."""

from __future__ import annotations

import pydoc

import pytest

import wlandec
from conftest import CORPUS, corpus_ids, needs_capture
from pcapfile import pcapng
from wlandec._capture import column_table
from wlandec._records import ENUMERATIONS, FIELD_NOTES

pytestmark = needs_capture

AP = "0001e341bd6e"
STA = "00112233aaee"
BEACON_HEAD = "80000000ffffffffffff" + AP + AP + "1000" "0000000000000000" "6400"


def _rsn(akm):
    # RSN: version 1, group CCMP, one pairwise CCMP, one AKM of the given type.
    return "3014" "0100" "000fac04" "0100" "000fac04" "0100" "000fac%02x" % akm + "0000"


CASES = [
    # (what, frame hex, field, value)
    ("beacon_rsn_psk", BEACON_HEAD + "0100" + "0000" + _rsn(2), "SecurityType", 2),
    ("beacon_rsn_8021x", BEACON_HEAD + "0100" + "0000" + _rsn(1), "SecurityType", 2),
    ("beacon_rsn_sae", BEACON_HEAD + "0100" + "0000" + _rsn(8), "SecurityType", 1),
    ("beacon_open", BEACON_HEAD + "0100" + "0000", "SecurityType", 0),
    ("beacon_ess", BEACON_HEAD + "0100" + "0000", "NetworkType", 0),
    ("beacon_ibss", BEACON_HEAD + "0200" + "0000", "NetworkType", 1),
    # Disassociation and Deauthentication, reason 8 and 7.
    ("disassociation_reason", "a0000000" + STA + AP + AP + "1000" + "0800", "ReasonCode", 8),
    ("deauthentication_no_reason_code", "c0000000" + STA + AP + AP + "1000" + "0700", "ReasonCode", 0),
]


@pytest.mark.parametrize("what, frame, field, value", CASES, ids=[c[0] for c in CASES])
def test_built_frames_give_the_documented_values(what, frame, field, value):
    info = wlandec.decode(bytes.fromhex(frame)).info
    assert getattr(info, field) == value
    values = ENUMERATIONS.get(f"MessageInfo.{field}")
    assert values is None or value in values
    if field == "ReasonCode":
        assert "Disassociation frame only" in FIELD_NOTES["MessageInfo.ReasonCode"]


def test_transmitter_address_of_a_frame_from_the_ds_is_the_receiver(tmp_path):
    # Data, From DS: address 1 the station (receiver), 2 the BSSID (the AP
    # transmits), 3 the source.
    frame = bytes.fromhex("08020000" + STA + AP + "00aabbccddee" + "1000" + "aaaa0300000008000102")
    path = tmp_path / "from-ds.pcapng"
    path.write_bytes(pcapng([105], [(0, frame)]))
    with wlandec.open(str(path)) as capture:
        (f,) = list(capture)
    assert f.info.TransmitterAddress == "00:11:22:33:aa:ee" == f.ra
    assert f.ta == "00:01:e3:41:bd:6e"
    table = wlandec.frames_table(str(path), columns=["MessageInfo.TransmitterAddress", "ta"])
    assert table["ta"].tolist() == ["00:01:e3:41:bd:6e"]


def test_an_unknown_frequency_is_channel_1(tmp_path):
    # An ACK behind a Radiotap channel field of 2400 MHz, on no channel.
    # Radiotap: version 0, length 12, present: Channel (bit 3); 2400 MHz, flags 0x00a0 (CCK, 2 GHz).
    radiotap = bytes.fromhex("00000c0008000000") + (2400).to_bytes(2, "little") + bytes.fromhex("a000")
    frame = radiotap + bytes.fromhex("d4000000" + STA)
    path = tmp_path / "odd-frequency.pcapng"
    path.write_bytes(pcapng([127], [(0, frame)]))
    table = wlandec.frames_table(str(path), columns=["MessageInfo.CaptureChannelNumber",
                                                     "MessageInfo.CaptureChannelFrequency", "has_channel"])
    assert table.iloc[0].tolist() == [1, 2400, True]
    assert "1 for a frequency" in FIELD_NOTES["MessageInfo.CaptureChannelNumber"]


@pytest.mark.parametrize("path", CORPUS, ids=corpus_ids())
def test_every_value_the_corpus_holds_is_documented(path):
    fields = [k for k in ENUMERATIONS]
    table = wlandec.frames_table(path, columns=fields + ["decode.kind"], damaged="ignore")
    rows = {c.json_path: c for c in column_table() if c.json_path is not None}
    for field in fields:
        # An enumeration's column holds its labels: their values are their
        # places in the table's labels (an unlabelled value its number).
        labels = list(rows[field].labels)
        seen = set(labels.index(v) if v in labels else int(v) for v in table[field].unique())
        documented = set(ENUMERATIONS[field])
        if field == "MessageInfo.PhyFlags":
            # A bit mask; a metadata header's PhyType fills the whole field.
            bits = table.loc[table["decode.kind"] != 2, field]
            assert all(int(v) & ~sum(documented) == 0 for v in bits.unique()), sorted(seen)
        else:
            assert seen <= documented, (field, sorted(seen - documented))


def test_help_shows_the_values():
    text = pydoc.render_doc(wlandec.MessageInfo, renderer=pydoc.plaintext)
    assert "10 a WAPI element whose last key management suite is PSK" in text.replace("  ", " ")
    for key in ENUMERATIONS:
        record, field = key.split(".")
        doc = getattr(getattr(wlandec, record), field).__doc__
        assert "Values: " in doc and all(str(v) in doc for v in ENUMERATIONS[key])
    assert "TransmitterAddress" in (wlandec.__doc__ or "") and "SecurityType" in (wlandec.__doc__ or "")

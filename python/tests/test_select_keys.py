"""Selections spelled as strings: the six selection keys are taken, every
other option of the tool is refused with a message that names its key.
Frame counts are tshark's (tshark -r wiki-nokia-join.pcap -Y FILTER)."""

from __future__ import annotations

import os

import pytest

import wlandec
from conftest import CAPTURES_DIR, needs_capture

pytestmark = needs_capture

NOKIA = os.path.join(CAPTURES_DIR, "wiki-nokia-join.pcap")
KEYS = "(type, subtype, bssid, ssid, address, bpf)"


@pytest.mark.parametrize("selection, frames", [
    ("type=mgmt", 698),                            # wlan.fc.type==0
    ("subtype=Management_Beacon_Messages", 647),   # wlan.fc.type_subtype==8
    ("bssid=00:01:e3:41:bd:6e", 1083),             # wlan.bssid==00:01:e3:41:bd:6e
    ("ssid=martinet3", 694),                       # wlan.ssid=="martinet3"
    ("address=00:01:e3:41:bd:6e", 1123),           # wlan.addr==00:01:e3:41:bd:6e
    ("bpf=type mgt subtype beacon", 647),          # wlan.fc.type_subtype==8
])
def test_selection_keys_select_as_tshark_does(selection, frames):
    assert len(wlandec.frames_table(NOKIA, columns=["frame"], select=[selection])) == frames
    key, _, value = selection.partition("=")
    assert len(wlandec.frames_table(NOKIA, columns=["frame"], **{key: value})) == frames


@pytest.mark.parametrize("selection, key", [
    ("frames=1", "frames"),
    ("kind=4", "kind"),
    ("trailer-mode=1", "trailer-mode"),
    ("fcs=yes", "fcs"),
    ("output=out.json", "output"),
    ("jobs=2", "jobs"),
    ("libpcap=", "libpcap"),
    ("fields=frame", "fields"),
    ("csv-stations=st.csv", "csv-stations"),
    ("Type=mgmt", "Type"),
    ("--type=mgmt", "--type"),
    ("=mgmt", ""),
])
@pytest.mark.parametrize("call", ["open", "frames_table", "stats", "index"])
def test_other_options_are_refused(tmp_path, monkeypatch, selection, key, call):
    monkeypatch.chdir(tmp_path)
    calls = {
        "open": lambda: list(wlandec.open(NOKIA, select=[selection])),
        "frames_table": lambda: wlandec.frames_table(NOKIA, select=[selection]),
        "stats": lambda: wlandec.stats(NOKIA, select=[selection]),
        "index": lambda: wlandec.index(NOKIA, select=[selection]),
    }
    with pytest.raises(wlandec.UsageError) as caught:
        calls[call]()
    assert str(caught.value) == f'select: "{key}" is not a selection {KEYS}'
    assert caught.value.code == -1
    # Nothing written where an output was named.
    assert os.listdir(tmp_path) == []


def test_frames_stays_its_own_option():
    # The one-frame run asked for by the frames option, not by a selection.
    table = wlandec.frames_table(NOKIA, columns=["frame"], frames="1")
    assert list(table["frame"]) == [1]

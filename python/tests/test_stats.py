"""wlandec.stats against `wlandec stats --json`; merges of parts and files."""

from __future__ import annotations

import json
import os
import pickle

import pytest

import wlandec
from conftest import CLEAN, CORPUS, corpus_ids, needs_capture, needs_tool, run_tool

pytestmark = needs_capture

MESH = os.path.join(os.path.dirname(CLEAN), "wiki-mesh-80211s.pcap")
NOKIA = os.path.join(os.path.dirname(CLEAN), "wiki-nokia-join.pcap")


@needs_tool
@pytest.mark.parametrize("path", CORPUS, ids=corpus_ids())
def test_stats_equal_the_tool(path):
    expected = json.loads(run_tool("stats", "--json", path).stdout)
    assert wlandec.stats(path, damaged="ignore") == expected


@needs_tool
@pytest.mark.parametrize("options, flags", [
    ({"threads": 1}, ["-j", "1"]),
    ({"fcs": "no"}, ["--fcs", "no"]),
    ({"frames": "100-900,1000"}, ["--frames", "100-900,1000"]),
    ({"type": "data"}, ["--type", "data"]),
    ({"kind": "none", "trailer_mode": 3}, ["--kind", "4", "--trailer-mode", "3"]),
])
def test_stats_options_are_the_tool_options(options, flags):
    expected = json.loads(run_tool("stats", "--json", *flags, MESH).stdout)
    assert wlandec.stats(MESH, **options) == expected


@pytest.mark.parametrize("path", [CLEAN, MESH], ids=os.path.basename)
@pytest.mark.parametrize("every", [1, 7, 250])
def test_parts_merge_into_the_whole(path, every):
    whole = wlandec.stats(path)
    parts = [wlandec.Stats.open(path, **part) for part in wlandec.index(path, every=every).parts()]
    assert sum(p.frames for p in parts) == whole["frames"]
    assert wlandec.merge_stats(*parts) == whole
    # In worker processes the parts travel as saved bytes (and pickles).
    assert wlandec.merge_stats(*[pickle.loads(pickle.dumps(p)) for p in parts]) == whole
    assert wlandec.merge_stats(*[p.to_bytes() for p in parts]) == whole


def test_merge_is_associative_and_leaves_its_parts():
    a, b, c = (wlandec.Stats.open(p) for p in (NOKIA, MESH, CLEAN))
    before = [s.to_dict() for s in (a, b, c)]
    left = ((a + b) + c).to_dict()
    right = (a + (b + c)).to_dict()
    assert left == right == wlandec.merge_stats(a, b, c)
    assert [s.to_dict() for s in (a, b, c)] == before
    assert left["frames"] == sum(x["frames"] for x in before)
    assert left["file"] == before[0]["file"]


def test_merge_into_itself_is_a_merge_of_a_copy():
    a = wlandec.Stats.open(NOKIA)
    doubled = (a + a.copy()).to_dict()
    assert a.merge(a).to_dict() == doubled


def test_saved_bytes_round_trip_and_damaged_bytes_are_refused():
    a = wlandec.Stats.open(MESH)
    saved = a.to_bytes()
    assert wlandec.Stats.from_bytes(saved).json() == a.json()
    for cut in (0, 11, len(saved) // 2, len(saved) - 1):
        with pytest.raises(wlandec.UsageError):
            wlandec.Stats.from_bytes(saved[:cut])
    with pytest.raises(TypeError):
        wlandec.merge_stats(a, {"frames": 1})
    with pytest.raises(wlandec.UsageError):
        wlandec.merge_stats()

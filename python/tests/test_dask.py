"""wlandec.dask on a LocalCluster of four worker processes (one thread each).

Every figure is checked against one process reading the same files whole:
frames against frames_table, statistics against the library's merge in file
order and against the tool. The files are the corpus and two generated
captures cut into many parts: a nanosecond pcap, and a pcapng whose raw
802.11 interface carries an FCS on its first frames only (so that a part
read without the whole file's FCS verdict decodes differently) and whose
second interface is described after the first packets.
"""

from __future__ import annotations

import json
import logging
import os
import shutil
import signal
import struct
import subprocess
import sys
import time
import warnings
import zlib

import pytest

pd = pytest.importorskip("pandas")
pytest.importorskip("dask.dataframe")
pytest.importorskip("distributed")

import wlandec  # noqa: E402
import wlandec.dask as wdask  # noqa: E402
from conftest import CORPUS, PYTHON_DIR, needs_capture, needs_tool, run_tool  # noqa: E402
from pcapfile import records  # noqa: E402

pytestmark = needs_capture

SPLIT = 128 * 1024
CAPTURES = os.path.dirname(CORPUS[0]) if CORPUS else ""
MINIMAL_RADIOTAP = struct.pack("<BBHI", 0, 0, 8, 0)


# --- generated captures ---

def _clean_radiotap(frame: bytes) -> bool:
    if len(frame) < 8:
        return False
    length = struct.unpack_from("<H", frame, 2)[0]
    return 8 <= length and length + 10 <= len(frame)


def _corpus_frames():
    """Radiotap frames of the corpus (clean headers only) and raw 802.11
    frames behind a minimal Radiotap header."""
    out = []
    for path in CORPUS:
        for _, linktype, frame in records(path):
            if linktype == 127 and _clean_radiotap(frame):
                out.append(frame)
            elif linktype == 105:
                out.append(MINIMAL_RADIOTAP + frame)
    return out


def _write_pcap(path, frames, start_ns, step_ns):
    """A nanosecond pcap of Radiotap frames; returns each record's offset."""
    offsets = []
    with open(path, "wb") as f:
        f.write(struct.pack("<IHHiIII", 0xA1B23C4D, 2, 4, 0, 0, 65535, 127))
        for i, frame in enumerate(frames):
            offsets.append(f.tell())
            t = start_ns + i * step_ns
            f.write(struct.pack("<IIII", t // 10**9, t % 10**9, len(frame), len(frame)))
            f.write(frame)
    return offsets


def _block(block_type, body):
    body += b"\0" * (-len(body) % 4)
    return struct.pack("<II", block_type, len(body) + 12) + body + struct.pack("<I", len(body) + 12)


def _write_pcapng(path, raw, radiotap, count):
    """Interface 0 raw 802.11 (no if_fcslen): its first 300 frames end in
    their CRC-32, the rest carry none, so the whole file's verdict is 'y'
    and a part after them would find 'n'. Interface 1 (Radiotap) is
    described after the 40th packet; every third packet is one of its."""
    out = [_block(0x0A0D0D0A, struct.pack("<IHHq", 0x1A2B3C4D, 1, 0, -1)),
           _block(1, struct.pack("<HHI", 105, 0, 65535))]
    raw_sent = 0
    for i in range(count):
        if i == 40:
            out.append(_block(1, struct.pack("<HHI", 127, 0, 65535)))
        if i > 40 and i % 3 == 0:
            interface, frame = 1, radiotap[i % len(radiotap)]
        else:
            frame = raw[raw_sent % len(raw)]
            if raw_sent < 300:
                frame += struct.pack("<I", zlib.crc32(frame) & 0xFFFFFFFF)
            interface = 0
            raw_sent += 1
        t = 1_600_000_000_000_000 + i * 1_001  # microseconds
        out.append(_block(6, struct.pack("<IIIII", interface, t >> 32, t & 0xFFFFFFFF, len(frame), len(frame))
                          + frame))
    with open(path, "wb") as f:
        f.write(b"".join(out))


@pytest.fixture(scope="module")
def generated(tmp_path_factory):
    folder = tmp_path_factory.mktemp("dask-captures")
    frames = _corpus_frames()
    big = str(folder / "big.pcap")
    offsets = _write_pcap(big, [frames[i % len(frames)] for i in range(24000)], 1_700_000_000_123_456_789, 1_234_567)
    raw = [f for _, lt, f in records(os.path.join(CAPTURES, "wiki-nokia-join.pcap")) if lt == 105]
    radiotap = [f for _, lt, f in records(os.path.join(CAPTURES, "wiki-mesh-80211s.pcap")) if lt == 127]
    mixed = str(folder / "mixed.pcapng")
    _write_pcapng(mixed, raw, radiotap, 6000)
    # A copy of the pcap whose record of frame 15001 claims 2 GB: the file
    # is damaged after frame 15000, in its middle.
    damaged = str(folder / "damaged.pcap")
    shutil.copyfile(big, damaged)
    with open(damaged, "r+b") as f:
        f.seek(offsets[15000] + 8)
        f.write(struct.pack("<II", 0x7FFFFFFF, 0x7FFFFFFF))
    return {"big": big, "mixed": mixed, "damaged": damaged, "damaged_after": 15000}


@pytest.fixture(scope="module")
def client():
    from distributed import Client, LocalCluster
    with LocalCluster(n_workers=4, threads_per_worker=1, processes=True, dashboard_address=":0",
                      silence_logs=logging.ERROR) as cluster, Client(cluster) as c:
        yield c


def _plain(table):
    """A table with plain values: categoricals of different categories
    compare by their values."""
    out = table.reset_index(drop=True).copy()
    for name in out.columns:
        if isinstance(out[name].dtype, pd.CategoricalDtype):
            out[name] = out[name].astype(object)
    return out


def _expected_frames(paths, **options):
    return pd.concat([wlandec.frames_table(p, damaged="ignore", **options) for p in paths], ignore_index=True)


def _assert_frames(got, paths, **options):
    expected = _expected_frames(paths, **options)
    counts = [len(wlandec.frames_table(p, columns=["frame"], damaged="ignore", **options)) for p in paths]
    assert list(got.columns) == ["file"] + list(expected.columns)
    assert got["file"].astype(object).tolist() == [p for p, n in zip(paths, counts) for _ in range(n)]
    pd.testing.assert_frame_equal(_plain(got.drop(columns="file")), _plain(expected))


def _without_file(stats):
    return {k: v for k, v in stats.items() if k != "file"}


def _merged_in_one_process(paths):
    return wlandec.merge_stats(*[wlandec.Stats.open(p, damaged="ignore") for p in paths])


# --- parts ---

def test_parts_cover_every_record_once(generated, client):
    for name in ("big", "mixed"):
        path = generated[name]
        found = wdask.parts(path, SPLIT)
        assert len(found) >= 8 if name == "big" else len(found) >= 5, name
        assert found[0].start_offset == 0 and found[-1].end_offset == 0
        assert [p.number for p in found] == list(range(len(found)))
        for a, b in zip(found, found[1:]):
            assert a.end_offset == b.start_offset > a.start_offset
            assert b.start_frame == a.start_frame + a.records
        assert found[0].start_frame == 1
        assert sum(p.records for p in found) == sum(1 for _ in records(path))
        assert all(abs(p.bytes - SPLIT) < SPLIT // 2 for p in found[:-1]), [p.bytes for p in found]
        assert {p.fcs_verdicts for p in found} == {"yn" if name == "mixed" else "n"}
    small = wdask.parts(os.path.join(CAPTURES, "wiki-nokia-join.pcap"), SPLIT)
    assert len(small) == 1 and small[0].options() == {} and small[0].records is None


# --- frames ---

def test_frames_equal_frames_table_of_each_file(generated, client):
    paths = CORPUS + [generated["big"], generated["mixed"]]
    frames = wdask.read_frames(paths, split_bytes=SPLIT, damaged="ignore")
    assert frames.npartitions == len(wdask.parts(paths, SPLIT)) >= len(paths) + 12
    reference = wlandec.frames_table(paths[0])
    assert list(frames.dtypes.astype(str)) == ["category"] + list(reference.dtypes.astype(str))
    got = frames.compute()
    assert list(got.dtypes.astype(str)) == ["category"] + list(reference.dtypes.astype(str))
    _assert_frames(got, paths)


@pytest.mark.filterwarnings("ignore:Running on a single-machine scheduler")
def test_a_part_without_the_whole_files_verdict_would_differ(generated):
    """The pcapng is built so that its later parts decode otherwise on their
    own: the frames test above compares what the verdicts change."""
    path = generated["mixed"]
    part = wdask.parts(path, SPLIT, scheduler="sync")[-1]
    alone = {k: v for k, v in part.options().items() if k != "fcs_verdicts"}
    with wlandec.open(path, **alone) as capture:
        fcs_alone = sum(f.fcs_present for f in capture)
    table = wdask._table_of_part(part, ["decode.fcs"], {"threads": 1})[0]
    assert int(table["decode.fcs"].sum()) > fcs_alone


def test_columns_are_picked_and_projected(generated, client):
    path = generated["big"]
    frames = wdask.read_frames(path, columns=["frame", "MessageInfo", "ta"], split_bytes=SPLIT)
    assert list(frames.columns[:3]) == ["file", "frame", "MessageInfo.CaptureTimestamp"]
    assert frames.columns[-1] == "ta"
    whole = wdask.read_frames(path, wlandec.column_names(records=True), split_bytes=SPLIT)
    got = whole[["time", "MessageInfo.Bssid"]].compute()
    expected = wlandec.frames_table(path, columns=["time", "MessageInfo.Bssid"])
    pd.testing.assert_frame_equal(_plain(got), _plain(expected))
    assert whole.shape[0].compute() == 24000


def test_narrowed_tables_keep_their_rows(generated, client):
    # Dask narrows each partition to the columns a computation reads: down
    # to `file` alone for len() and value_counts(), none from the capture.
    paths = [generated["big"], generated["mixed"], os.path.join(CAPTURES, "wiki-nokia-join.pcap")]
    counts = {p: sum(1 for _ in records(p)) for p in paths}
    assert wlandec.frames_table(paths[0], columns=[]).shape == (counts[paths[0]], 0)
    frames = wdask.read_frames(paths, wlandec.column_names(records=True), split_bytes=SPLIT)
    assert frames.npartitions > len(paths)
    assert len(frames) == sum(counts.values())
    assert frames.shape[0].compute() == sum(counts.values())
    by_file = frames["file"].value_counts().compute()
    assert {str(k): int(v) for k, v in by_file.items()} == counts
    one = frames[["file"]].compute()
    assert list(one.columns) == ["file"] and len(one) == sum(counts.values())
    assert frames["frame"].compute().tolist() == [n for p in paths for n in range(1, counts[p] + 1)]
    # A filter on one column, then a count of what passes: Dask reads `message` alone.
    expected = sum(int((wlandec.frames_table(p, columns=["message"])["message"]
                        == "Management_Beacon_Messages").sum()) for p in paths)
    assert expected > 0
    beacons = frames[frames["message"] == "Management_Beacon_Messages"]
    assert len(beacons) == expected
    kept = frames.map_partitions(lambda t: t[t["message"] == "Management_Beacon_Messages"])
    assert int(kept["file"].value_counts().compute().sum()) == expected


@pytest.mark.parametrize("options", [{"type": "mgmt"}, {"frames": "100-5000,9000-,12"}, {"fcs": "yes"},
                                     {"bssid": "00:01:e3:41:bd:6e", "libpcap": True}], ids=str)
def test_open_options_reach_every_part(generated, client, options):
    path = generated["big"]
    got = wdask.read_frames(path, split_bytes=SPLIT, **options).compute()
    _assert_frames(got, [path], **options)
    assert wdask.stats(path, SPLIT, **options) == wlandec.stats(path, **options)


@pytest.mark.filterwarnings("ignore:Running on a single-machine scheduler")
def test_default_scheduler_without_a_client(generated):
    path = generated["mixed"]
    frames = wdask.read_frames(path, split_bytes=SPLIT, scheduler="threads")
    _assert_frames(frames.compute(scheduler="threads"), [path])
    assert wdask.stats(path, SPLIT, scheduler="threads") == wlandec.stats(path)


# --- statistics ---

def test_stats_of_many_files_are_their_merge_in_file_order(generated, client):
    paths = CORPUS + [generated["big"], generated["mixed"]]
    got = wdask.stats(paths, SPLIT, damaged="ignore")
    assert _without_file(got) == _without_file(_merged_in_one_process(paths))
    assert got["file"] == paths[0]
    # The order is kept: the files backwards give other statistics here.
    backwards = wdask.stats(paths[::-1], SPLIT, damaged="ignore", split_every=3)
    assert _without_file(backwards) == _without_file(_merged_in_one_process(paths[::-1]))


@needs_tool
@pytest.mark.parametrize("name", ["big", "mixed"])
@pytest.mark.parametrize("split_every", [2, 8])
def test_stats_of_a_file_in_parts_are_the_tools(generated, client, name, split_every):
    path = generated[name]
    tool = json.loads(run_tool("stats", "--json", path).stdout)
    got = wdask.stats(path, SPLIT, split_every=split_every)
    assert _without_file(got) == _without_file(tool)
    assert got["frames"] == sum(1 for _ in records(path))


# --- workers lost ---

def test_a_worker_killed_while_reading_frames_changes_nothing(generated, client, tmp_path):
    path = generated["big"]
    frames = wdask.read_frames(path, split_bytes=SPLIT)
    middle = wdask.parts(path, SPLIT)[frames.npartitions // 2].start_frame
    marker = str(tmp_path / "killed")

    def kill_once(table):
        # In the middle partition, the first time only: the worker dies
        # with the partitions it holds, and Dask must compute them again.
        if len(table) and int(table["frame"].iloc[0]) == middle:
            try:
                open(marker, "x").close()
            except FileExistsError:
                return table
            os.kill(os.getpid(), signal.SIGKILL)
        return table

    got = frames.map_partitions(kill_once, meta=frames._meta).compute()
    assert os.path.exists(marker)
    _assert_frames(got, [path])
    client.wait_for_workers(4, timeout=60)


def test_a_worker_killed_while_gathering_stats_changes_nothing(generated, client, tmp_path):
    from distributed.diagnostics.plugin import WorkerPlugin
    marker = str(tmp_path / "killed")

    class KillOnce(WorkerPlugin):
        """Kills its worker once, right after a part's statistics are done:
        they are lost with it before any merge has them."""

        name = "wlandec-test-kill-once"

        def transition(self, key, start, finish, **kwargs):
            if finish == "memory" and str(key).startswith("wlandec-stats-part-"):
                try:
                    open(marker, "x").close()
                except FileExistsError:
                    return
                os.kill(os.getpid(), signal.SIGKILL)

    paths = [generated["big"], generated["mixed"]]
    client.register_worker_plugin(KillOnce(), name=KillOnce.name)
    try:
        got = wdask.stats(paths, SPLIT)
    finally:
        client.unregister_worker_plugin(KillOnce.name)
    assert os.path.exists(marker)
    assert _without_file(got) == _without_file(_merged_in_one_process(paths))
    client.wait_for_workers(4, timeout=60)


# --- damage ---

def test_a_damaged_file_among_good_ones(generated, client, tmp_path):
    good = [generated["big"], generated["mixed"]]
    damaged, after = generated["damaged"], generated["damaged_after"]
    paths = [good[0], damaged, good[1]]
    where = f"damaged after frame {after} "
    assert len(wdask.parts(damaged, SPLIT)) >= 4

    with pytest.raises(wlandec.DamagedCaptureError) as raised:
        wdask.read_frames(paths, split_bytes=SPLIT).compute()
    assert raised.value.path == damaged and where in str(raised.value) and damaged in str(raised.value)

    got = wdask.read_frames(paths, split_bytes=SPLIT, damaged="ignore").compute()
    _assert_frames(got, paths)
    assert got[got["file"] == damaged]["frame"].tolist() == list(range(1, after + 1))

    with pytest.raises(wlandec.DamagedCaptureError) as raised:
        wdask.stats(paths, SPLIT)
    assert raised.value.path == damaged
    assert [(p, where in m) for p, m in raised.value.damages] == [(damaged, True)]
    assert _without_file(raised.value.partial) == _without_file(_merged_in_one_process(paths))
    with pytest.warns(wlandec.DamagedCaptureWarning, match=where):
        warned = wdask.stats(paths, SPLIT, damaged="warn")
    assert warned == raised.value.partial

    out = tmp_path / "frames"
    with pytest.raises(wlandec.DamagedCaptureError) as raised:
        wdask.write_frames(paths, out, "jsonl", split_bytes=SPLIT)
    written = raised.value.partial
    assert [w.damage is not None for w in written].count(True) == 1
    lines = sum(len((out / os.path.basename(w.path)).read_bytes().splitlines()) for w in written)
    assert lines == len(got) == sum(w.frames for w in written)


@pytest.mark.filterwarnings("ignore:Running on a single-machine scheduler")
def test_damage_warned_where_the_caller_sees_it(generated, client):
    damaged, after = generated["damaged"], generated["damaged_after"]
    where = f"damaged after frame {after} "
    with pytest.warns(wlandec.DamagedCaptureWarning, match=where):
        frames = wdask.read_frames(damaged, split_bytes=SPLIT, damaged="warn", scheduler="sync")
        assert len(frames.compute(scheduler="sync")) == after
    # From a distributed worker the warning comes to the client as an event,
    # a moment after the result.
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        assert len(wdask.read_frames(damaged, split_bytes=SPLIT, damaged="warn").compute()) == after
        deadline = time.monotonic() + 20
        while not any(where in str(w.message) for w in caught) and time.monotonic() < deadline:
            time.sleep(0.05)
    assert [w.category for w in caught if where in str(w.message)] == [wlandec.DamagedCaptureWarning]


def test_files_that_cannot_be_read_fail_when_planned(tmp_path, client):
    missing = str(tmp_path / "missing.pcap")
    with pytest.raises(wlandec.CaptureFileNotFoundError, match="missing.pcap"):
        wdask.read_frames([CORPUS[0], missing])
    text = tmp_path / "notes.pcap"
    text.write_bytes(b"not a capture at all, but long enough to be split " * 4000)
    with pytest.raises(wlandec.NotACaptureError, match="notes.pcap"):
        wdask.stats([str(text)], 4096)
    with pytest.raises(wlandec.UsageError, match="no capture file matches"):
        wdask.read_frames(str(tmp_path / "*.pcapng"))
    for bad in ({"xml": True}, {"start_offset": 24}, {"colour": "red"}, {"fcs": "maybe"}):
        with pytest.raises(wlandec.UsageError):
            wdask.stats(CORPUS[0], **bad)
    with pytest.raises(wlandec.UsageError):
        wdask.read_frames(CORPUS[0], columns=["no such column"])


# --- written frames ---

def test_written_frames_are_the_tables_and_never_overwrite(generated, client, tmp_path):
    path = generated["mixed"]
    expected = wlandec.frames_table(path, records=True)
    for form in ("csv", "jsonl"):
        out = tmp_path / form
        written = wdask.write_frames([path], out, form, wlandec.column_names(records=True), split_bytes=SPLIT)
        assert len(written) == len(wdask.parts(path, SPLIT)) and all(w.damage is None for w in written)
        assert sorted(os.listdir(out)) == sorted(os.path.basename(w.path) for w in written)
        if form == "csv":
            back = pd.concat([pd.read_csv(w.path) for w in written], ignore_index=True)
            times = back["time"].tolist()
        else:
            rows = [json.loads(line) for w in written for line in open(w.path, encoding="ascii")]
            back = pd.DataFrame(rows)
            times = back["time"].tolist()
            assert rows[0]["MessageInfo.Rates"] == list(expected["MessageInfo.Rates"].iloc[0])
        assert back["frame"].tolist() == expected["frame"].tolist()
        assert back["MessageInfo.Bssid"].fillna("").tolist() == expected["MessageInfo.Bssid"].astype(str).tolist()
        assert times == [t.strftime("%Y-%m-%dT%H:%M:%S.%f") + "000Z" for t in expected["time"]]
        before = {n: (out / n).read_bytes() for n in os.listdir(out)}
        with pytest.raises(FileExistsError):
            wdask.write_frames([path], out, form, split_bytes=SPLIT)
        assert {n: (out / n).read_bytes() for n in os.listdir(out)} == before


def test_a_rerun_task_takes_its_own_file_but_no_other(tmp_path):
    wdask._place(str(tmp_path), "a.jsonl", b"one\n")
    wdask._place(str(tmp_path), "a.jsonl", b"one\n")
    with pytest.raises(FileExistsError):
        wdask._place(str(tmp_path), "a.jsonl", b"two\n")
    assert os.listdir(tmp_path) == ["a.jsonl"] and (tmp_path / "a.jsonl").read_bytes() == b"one\n"


# --- the libraries on the workers ---

def test_workers_without_the_variables_load_the_callers_libraries(generated, monkeypatch):
    """A worker started without WLANDEC_LIBRARY and WLANDEC_CAPTURE_LIBRARY
    finds nothing in a source tree; the tasks bring it this process's files."""
    from distributed import Client, LocalCluster
    hint = wdask._library_hint()
    assert {v for v, _ in hint} == {"WLANDEC_LIBRARY", "WLANDEC_CAPTURE_LIBRARY"}
    for variable, _ in hint:
        monkeypatch.delenv(variable)
    path = generated["mixed"]
    with LocalCluster(n_workers=1, threads_per_worker=1, processes=True, dashboard_address=":0",
                      silence_logs=logging.ERROR) as cluster, Client(cluster, set_as_default=False) as c:
        before = c.run(lambda: [os.environ.get(v) for v, _ in hint])
        assert list(before.values()) == [[None, None]]
        assert wdask.stats(path, SPLIT, scheduler=c) == wlandec.stats(path)
        after = c.run(lambda: [os.environ.get(v) for v, _ in hint])
        assert list(after.values()) == [[p for _, p in hint]]


# --- the command ---

def _command(*args):
    environment = dict(os.environ, PYTHONPATH=PYTHON_DIR + os.pathsep + os.environ.get("PYTHONPATH", ""))
    return subprocess.run([sys.executable, "-m", "wlandec.dask_cli", *args], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, env=environment, check=False)


@needs_tool
def test_command_stats_on_a_scheduler_writes_the_tools_json(generated, client):
    path = generated["big"]
    done = _command("stats", "--scheduler", client.scheduler.address, "--split-bytes", str(SPLIT), path)
    assert done.returncode == 0, done.stderr
    assert done.stdout == run_tool("stats", "--json", path).stdout
    done = _command("stats", "--scheduler", client.scheduler.address, "--split-bytes", "128KiB",
                    generated["damaged"], generated["mixed"])
    assert done.returncode == 1
    assert f"damaged after frame {generated['damaged_after']} ".encode() in done.stderr
    merged = _merged_in_one_process([generated["damaged"], generated["mixed"]])
    assert json.loads(done.stdout) == merged
    done = _command("stats", "--scheduler", client.scheduler.address, str(generated["big"]) + ".missing")
    assert done.returncode == 2 and b"missing" in done.stderr


@pytest.mark.filterwarnings("ignore:Running on a single-machine scheduler")
def test_command_frames_on_a_local_cluster(generated, tmp_path):
    out = tmp_path / "out"
    path = generated["mixed"]
    done = _command("frames", "--workers", "2", "--split-bytes", str(SPLIT), "-o", str(out), "--format", "csv",
                    "--columns", "frame,time,MessageInfo.Ssid", path)
    assert done.returncode == 0, done.stderr
    names = sorted(os.listdir(out))
    assert len(names) == len(wdask.parts(path, SPLIT, scheduler="sync")) and names[0] == "00000-mixed.pcapng-0000.csv"
    back = pd.concat([pd.read_csv(out / n, keep_default_na=False) for n in names], ignore_index=True)
    assert list(back.columns) == ["file", "frame", "time", "MessageInfo.Ssid"]
    expected = wlandec.frames_table(path, columns=["frame", "MessageInfo.Ssid"])
    assert back["frame"].tolist() == expected["frame"].tolist()
    assert back["MessageInfo.Ssid"].tolist() == expected["MessageInfo.Ssid"].astype(str).tolist()
    again = _command("frames", "--workers", "1", "-o", str(out), "--format", "csv", path)
    assert again.returncode == 2 and b"exists" in again.stderr

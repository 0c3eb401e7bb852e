"""A user's script over every public function of wlandec and wlandec.dask,
for `mypy --strict` (python/tests/test_typing.py): the package's own
signatures must let it through as written, with no cast and no ignore.
It is checked, never run."""

from __future__ import annotations

import pickle
from typing import Any, Dict, Iterator, List, Optional, Tuple

import numpy as np
import numpy.typing as npt

import wlandec
import wlandec.dask

PATH = "capture.pcap"


def decoding() -> Tuple[int, Optional[str], str, int]:
    d: wlandec.Decoded = wlandec.decode(bytes.fromhex("d4000000ffffffffffff"), kind="none", xml=True)
    info: wlandec.MessageInfo = d.info
    airp: wlandec.AirpInfo = d.airp
    fields: Dict[str, Any] = info.to_dict()
    names: Tuple[str, ...] = wlandec.MessageInfo.field_names()
    rates: Tuple[float, ...] = airp.RatesMbps
    flags: int = wlandec.decode_flags("radiotap", 0) + len(wlandec.KINDS) + len(fields) + len(names) + len(rates)
    return d.result, d.message, wlandec.subtype_name(0x8008) + info.SsidString, flags


def reading() -> int:
    total = 0
    with wlandec.open(PATH, threads=2, fcs="auto", frames=range(1, 100), type="mgmt") as capture:
        frame: wlandec.Frame
        for frame in capture:
            row: Dict[str, Any] = frame.to_dict()
            ssid: Optional[bytes] = frame.ssid
            text: Optional[str] = frame.ssid_text
            total += len(row) + len(ssid or b"") + len(text or "") + frame.kind
    with wlandec.open(PATH) as capture:
        for rows in capture.batches():
            signal: npt.NDArray[Any] = rows["info"]["SignalDbm"]
            total += int(signal.sum())
        skipped: int = capture.skipped
        damage: Optional[str] = capture.damage
        total += skipped + len(damage or "")
    with wlandec.open(PATH, xml=True) as capture:
        for rows in capture.batches():
            texts: List[str] = wlandec.batch_xml(rows)
            total += len(texts)
    with wlandec.open(PATH) as capture:
        records: Iterator[Dict[str, Any]] = capture.records(["frame", "MessageInfo.Bssid"])
        for record in records:
            total += int(record["frame"])
    with wlandec.open(PATH) as capture:
        for named in capture.records(["frame"], named=True):
            total += len(named)
    with wlandec.open_memory(b"", damaged="ignore") as memory:
        total += sum(1 for _ in memory)
    dtype: np.dtype[Any] = wlandec.row_dtype()
    fields: List[wlandec.RowField] = wlandec.row_fields()
    index: wlandec.CaptureIndex = wlandec.index(PATH, every=1000)
    entry: wlandec.IndexEntry = index.entries[0]
    parts: List[Dict[str, Any]] = index.parts()
    return total + dtype.itemsize + len(fields) + entry.offset + entry.frame + len(parts)


def tables() -> int:
    table = wlandec.frames_table(PATH, columns=["time", "message"], damaged="warn")
    names: List[str] = wlandec.column_names(all_columns=True)
    return len(table) + len(names)


def statistics() -> int:
    s: Dict[str, Any] = wlandec.stats(PATH, damaged="ignore")
    a: wlandec.Stats = wlandec.Stats.open(PATH)
    b: wlandec.Stats = wlandec.Stats.from_bytes(a.to_bytes())
    merged: wlandec.Stats = (a + b).copy().merge(b)
    whole: Dict[str, Any] = wlandec.merge_stats(a, b)
    again: wlandec.Stats = pickle.loads(pickle.dumps(merged))
    return len(s) + merged.frames + len(whole) + len(again.json()) + len(again.to_dict())


def errors() -> str:
    try:
        wlandec.stats("missing.pcap")
    except wlandec.CaptureFileNotFoundError as e:
        return str(e.path) + str(e.code)
    except (wlandec.NotACaptureError, wlandec.LinkTypeError, wlandec.CapturePermissionError) as e:
        return str(e)
    except wlandec.DamagedCaptureError as e:
        partial: Any = e.partial
        return str(partial)
    except (wlandec.UsageError, wlandec.LibraryNotFoundError, wlandec.CaptureError, wlandec.Error) as e:
        return str(e)
    info: wlandec.LibraryInfo = wlandec.library_info()
    return str(info.decoder) + wlandec.__version__


def on_dask() -> int:
    found: List[wlandec.dask.Part] = wlandec.dask.parts([PATH], "64 MiB")
    frames = wlandec.dask.read_frames([PATH], columns=["frame"], split_bytes=wlandec.dask.DEFAULT_SPLIT_BYTES)
    s: Dict[str, Any] = wlandec.dask.stats(PATH, damaged="warn")
    written: List[wlandec.dask.Written] = wlandec.dask.write_frames([PATH], "/tmp/frames", "csv")
    return len(found) + len(frames.columns) + len(s) + sum(w.frames for w in written) + found[0].options().__len__()


if __name__ == "__main__":
    print(decoding(), reading(), tables(), statistics(), errors(), on_dask())

"""Captures decoded on a Dask cluster: frames as a dask DataFrame, statistics
as a tree of the capture library's merges.

The capture library keeps no state between calls and its statistics merge,
so a set of captures shards on its own: each file, and each part of a large
plain pcap or pcapng file cut through the library's index, is read by
whichever Dask worker runs its task. Nothing here schedules or moves data
itself: Dask does, on a laptop's processes (``distributed.LocalCluster``),
on a cluster's scheduler (``distributed.Client("tcp://host:8786")``), or, with
no client, on Dask's default scheduler (threads of this process).

Frames
------
>>> import wlandec.dask
>>> frames = wlandec.dask.read_frames("/captures/sensor-*/*.pcapng")   # doctest: +SKIP
>>> beacons = frames[frames["message"] == "Management_Beacon_Messages"]
>>> beacons.groupby("MessageInfo.Bssid", observed=True)["MessageInfo.SignalDbm"].max().compute()

One partition per file, a large file in parts of about ``split_bytes``; the
columns and dtypes are those of :func:`wlandec.frames_table`, after a
``file`` column naming each frame's capture. Frame numbers and times are
those of the whole file, whatever part a frame was read in.

Statistics
----------
>>> s = wlandec.dask.stats(["mon.pcap", "tue.pcap"])                  # doctest: +SKIP
>>> s["frames"], [ap["bssid"] for ap in s["access_points"]]

The statistics of every capture taken one after the other, as ``wlandec
stats --json`` gives them for one capture holding all their frames in order.

Files
-----
>>> wlandec.dask.write_frames("/captures/*.pcap", "/data/frames", "csv")  # doctest: +SKIP

One JSON Lines or CSV file per partition, written by the worker that reads
it (the ``wlandec-dask frames`` command). :func:`parts` shows how the files
are cut.

Clusters
--------
Every function runs on the Dask scheduler in force: the ``distributed.Client``
made last (Dask makes it the default), the one given as ``scheduler=``, or
Dask's threads. Workers load the C libraries as the package does; a worker
whose environment names no library file is given the files this process
loaded (``WLANDEC_LIBRARY``, ``WLANDEC_CAPTURE_LIBRARY``) when they exist
on it, so a LocalCluster or a cluster on a shared file system needs no
setup. The capture files must be readable under the same paths on the
workers.

Each task decodes on one thread by default (``threads=1``): Dask runs one
task per worker thread, so the cores are used by the tasks. Give
``threads=N`` where workers have more cores than Dask threads.

Damaged files
-------------
A file damaged after some frames (cut short, an unreadable record) gives
its frames up to the damage. ``damaged='raise'`` (default) raises
:class:`wlandec.DamagedCaptureError` with the library's message, which names
the file and the last good frame; ``'warn'`` issues a
:class:`wlandec.DamagedCaptureWarning` (forwarded to the client from
distributed workers) and ``'ignore'`` keeps quiet. :func:`stats` and
:func:`write_frames` read every file whatever the policy and decide when all
is done: the exception's ``damages`` lists every damaged file with its
message, and ``partial`` holds the result of everything that was read.
"""

from __future__ import annotations

import filecmp
import glob as _glob
import os
import struct
import threading
import uuid
import warnings
from ctypes import POINTER, byref, c_void_p, create_string_buffer, string_at
from typing import Any, Dict, List, NamedTuple, Optional, Sequence, Tuple, Union

import numpy as np

import dask
import dask.dataframe as dd
from dask.base import tokenize
from dask.dataframe.utils import clear_known_categories
from dask.delayed import Delayed, delayed
from dask.utils import parse_bytes

from . import _capture, _native, _table
from ._errors import ENOENT, EOPEN, OK, DamagedCaptureError, DamagedCaptureWarning, LibraryNotFoundError, UsageError, \
    capture_error
from ._stats import Stats

__all__ = ["Part", "Written", "parts", "read_frames", "stats", "write_frames", "DEFAULT_SPLIT_BYTES"]

DEFAULT_SPLIT_BYTES = 256 * 1024 * 1024
DEFAULT_SPLIT_EVERY = 8
PathsLike = Union[str, os.PathLike[str], Sequence[Union[str, os.PathLike[str]]]]

# Options a part of a file is read with; the part's place in its file is
# this module's to give.
_READ_OPTIONS = frozenset({"threads", "fcs", "kind", "trailer_mode", "libpcap", "frames", "select", "type",
                           "subtype", "bssid", "ssid", "address", "bpf"})
_PLACE_OPTIONS = frozenset({"start_offset", "end_offset", "start_frame", "fcs_verdicts"})
_DAMAGED_POLICIES = ("raise", "warn", "ignore")
# Index entries per part: parts end on an entry, so this bounds how far a
# part's size strays from the size asked for.
_ENTRIES_PER_PART = 64
# Fewest bytes a record takes (its 16-byte header and a short frame), for
# guessing how many records a file holds before indexing it.
_SMALLEST_RECORD = 64
# Files planned by one task when there are very many.
_PLAN_TASKS = 256


class Part(NamedTuple):
    """A piece of work: a whole capture file, or the records of one between
    two offsets of its index.

    ``start_offset``/``end_offset`` are 0 for the file's first record and its
    end; ``start_frame`` is the number of the part's first frame (0: 1);
    ``fcs_verdicts`` are the whole file's (None for a whole file, which
    finds its own). ``size`` and ``mtime_ns`` are the file's when planned,
    ``bytes`` the part's, ``records`` the records the index counted in it
    (None for a whole file). ``number`` is the part's place in its file.
    """

    path: str
    start_offset: int
    end_offset: int
    start_frame: int
    fcs_verdicts: Optional[str]
    size: int
    mtime_ns: int
    bytes: int
    records: Optional[int]
    number: int

    def options(self) -> Dict[str, Any]:
        """The open options that read this part (none for a whole file)."""
        if self.start_offset == 0 and self.end_offset == 0 and self.start_frame == 0 and self.fcs_verdicts is None:
            return {}
        return {"start_offset": self.start_offset, "end_offset": self.end_offset,
                "start_frame": self.start_frame, "fcs_verdicts": self.fcs_verdicts}


class Written(NamedTuple):
    """One file :func:`write_frames` wrote: its path, the part it holds,
    its frames, and the damage the part met (None when none)."""

    path: str
    part: Part
    frames: int
    damage: Optional[str]


# --- the libraries on the workers ---

_LIBRARY_VARIABLES = (_native.DECODER_VARIABLE, _native.CAPTURE_VARIABLE)
_applied_lock = threading.Lock()
_applied: set = set()


def _library_hint() -> Tuple[Tuple[str, str], ...]:
    """The library files this process uses, for workers to load the same:
    the variables' values when they are set, else the files loaded."""
    out: List[Tuple[str, str]] = []
    for variable in _LIBRARY_VARIABLES:
        value = os.environ.get(variable)
        if value:
            out.append((variable, os.path.abspath(value)))
    if len(out) == len(_LIBRARY_VARIABLES):
        return tuple(out)
    info = _native.library_info()
    given = {v for v, _ in out}
    for variable, path in ((_native.DECODER_VARIABLE, info.decoder), (_native.CAPTURE_VARIABLE, info.capture)):
        if variable not in given and path and os.path.isabs(path):
            out.append((variable, path))
    return tuple(out)


def _use_hint(hint: Tuple[Tuple[str, str], ...]) -> None:
    """On a worker, before its first library call: a variable the worker's
    own environment leaves unset takes the caller's file, when that file
    exists here (a worker set up otherwise keeps its own way)."""
    if not hint:
        return
    with _applied_lock:
        if hint in _applied:
            return
        _applied.add(hint)
        for variable, path in hint:
            if not os.environ.get(variable) and os.path.exists(path):
                os.environ[variable] = path


# --- options ---

def _check_options(options: Dict[str, Any], what: str) -> Dict[str, Any]:
    for key in options:
        if key in _PLACE_OPTIONS:
            raise UsageError(f"wlandec: {what} places the parts of each file itself; {key} is not an option here")
        if key == "xml":
            raise UsageError(f"wlandec: {what} has no XML text; use wlandec.open(path, xml=True) per file")
        if key not in _READ_OPTIONS:
            raise UsageError(f"wlandec: {what} takes no option {key!r}; the options are "
                             + ", ".join(sorted(_READ_OPTIONS)))
    out = dict(options)
    out.setdefault("threads", 1)
    try:
        _capture.open_options(**out)  # checked here rather than on every worker
    except LibraryNotFoundError:
        pass  # a client without the libraries: the workers check them
    return out


def _check_damaged(damaged: str) -> str:
    if damaged not in _DAMAGED_POLICIES:
        raise UsageError(f"wlandec: damaged must be one of {', '.join(_DAMAGED_POLICIES)}, not {damaged!r}")
    return damaged


def _split_bytes(split_bytes: Union[int, str]) -> int:
    try:
        value = parse_bytes(split_bytes) if isinstance(split_bytes, str) else split_bytes
    except ValueError:
        value = None
    if isinstance(value, bool) or not isinstance(value, int) or value < 1:
        raise UsageError(f"wlandec: split_bytes must be a positive size (bytes, or a text like '256 MiB'), "
                         f"not {split_bytes!r}")
    return value


def _expand(paths: PathsLike) -> List[str]:
    """The capture files: a list as given, a glob's matches sorted."""
    if isinstance(paths, (str, os.PathLike)):
        text = os.fspath(paths)
        if _glob.has_magic(text):
            found = sorted(_glob.glob(text))
            if not found:
                raise UsageError(f"wlandec: no capture file matches {text!r}")
            return found
        paths = [text]
    out = [os.fspath(p) for p in paths]
    if not out:
        raise UsageError("wlandec: no capture file given")
    if "-" in out:
        raise UsageError("wlandec: standard input cannot be shared out to workers; give capture files")
    return out


# --- planning: files and their parts ---

_INDEX_DTYPE = np.dtype([("offset", "<u8"), ("frame", "<u8")])


def _index(path: str, every: int, options: Dict[str, Any]) -> Tuple[np.ndarray, int, str]:
    """The library's index of a file as an array of (offset, frame), the
    file's record count and its FCS verdicts (no Python object per entry:
    a large file has many)."""
    opts = _capture.open_options(**options)
    raw, text = _capture._path_arg(path)
    lib = _native.capture().cdll
    pointer = POINTER(_native.Index)()
    error = create_string_buffer(_capture.ERROR_SIZE)
    rc = lib.wlandec_capture_index(raw, opts.pointer, every, byref(pointer), error, _capture.ERROR_SIZE)
    if rc != OK or not pointer:
        raise capture_error(rc if rc != OK else -2, _capture._error_text(error), text)
    try:
        found = pointer.contents
        count = int(found.count)
        entries = np.frombuffer(string_at(found.entries, count * _INDEX_DTYPE.itemsize), _INDEX_DTYPE).copy() \
            if count else np.empty(0, _INDEX_DTYPE)
        return entries, int(found.frames), (found.fcs_verdicts or b"").decode("ascii", "replace")
    finally:
        lib.wlandec_index_free(pointer)


def _plan_file(path: str, split_bytes: int, options: Dict[str, Any]) -> List[Part]:
    try:
        st = os.stat(path)
    except OSError as e:
        raise capture_error(ENOENT if isinstance(e, FileNotFoundError) else EOPEN, f"{path}: {e.strerror or e}",
                            path) from None
    size, mtime = int(st.st_size), int(st.st_mtime_ns)
    count = max(1, round(size / split_bytes))
    whole = [Part(path, 0, 0, 0, None, size, mtime, size, None, 0)]
    if count == 1 or options.get("libpcap"):
        # Through libpcap a file is read from its start only.
        return whole
    every = max(1, size // _SMALLEST_RECORD // (count * _ENTRIES_PER_PART))
    try:
        entries, records, verdicts = _index(path, every, options)
    except UsageError:
        return whole  # not a file the library indexes: read whole
    offsets, frames = entries["offset"].astype(np.int64), entries["frame"].astype(np.int64)
    if len(offsets) < 2:
        return whole
    first = int(offsets[0])
    targets = first + (size - first) * np.arange(1, count) / count
    right = np.clip(np.searchsorted(offsets, targets), 1, len(offsets) - 1)
    left = right - 1
    nearer = np.where(targets - offsets[left] <= offsets[right] - targets, left, right)
    cuts = sorted(set(int(i) for i in nearer if i > 0))
    if not cuts:
        return whole
    starts = [0] + cuts
    out = []
    for k, s in enumerate(starts):
        start = 0 if k == 0 else int(offsets[s])
        end = int(offsets[starts[k + 1]]) if k + 1 < len(starts) else 0
        last_frame = int(frames[starts[k + 1]]) if k + 1 < len(starts) else records + 1
        out.append(Part(path, start, end, int(frames[s]), verdicts, size, mtime,
                        (end or size) - (start or first), last_frame - int(frames[s]), k))
    return out


def _plan_files(paths: List[str], split_bytes: int, options: Dict[str, Any],
                hint: Tuple[Tuple[str, str], ...]) -> List[Part]:
    _use_hint(hint)
    out: List[Part] = []
    for path in paths:
        out += _plan_file(path, split_bytes, options)
    return out


def _plan(files: List[str], split_bytes: int, options: Dict[str, Any], scheduler: Any,
          hint: Tuple[Tuple[str, str], ...]) -> List[Part]:
    """Every part of every file, in file order. Indexing reads each large
    file once, so it runs as tasks (on the workers), each file on its own
    unless there are very many."""
    per_task = max(1, -(-len(files) // _PLAN_TASKS))
    groups = [files[i:i + per_task] for i in range(0, len(files), per_task)]
    token = tokenize(files, split_bytes, options)
    tasks = [delayed(_plan_files, pure=True)(g, split_bytes, options, hint,
                                             dask_key_name=f"wlandec-plan-{token}-{i}")
             for i, g in enumerate(groups)]
    planned = dask.compute(*tasks, scheduler=scheduler)
    return [p for group in planned for p in group]


def parts(paths: PathsLike, split_bytes: Union[int, str] = DEFAULT_SPLIT_BYTES, *, scheduler: Any = None,
          **open_options: Any) -> List[Part]:
    """The parts :func:`read_frames` and :func:`stats` read: one per file,
    and a plain pcap or pcapng file larger than ``split_bytes`` (an int, or a
    text like ``'64 MiB'``) in parts of about that size, cut on the records
    the library's index gives (each index is one read of its file, done by
    the workers).

    >>> [(p.start_frame, p.records) for p in wlandec.dask.parts("big.pcap", "64 MiB")]  # doctest: +SKIP
    [(1, 803771), (803772, 801010), ...]
    """
    options = _check_options(open_options, "parts")
    return _plan(_expand(paths), _split_bytes(split_bytes), options, scheduler, _library_hint())


# --- frames ---

def _open_part(part: Part, options: Dict[str, Any]) -> _capture.Capture:
    """A Capture over one part: wlandec.open with the part's place in its
    file, the whole file's FCS verdicts among them."""
    opts = _capture.open_options(**options, **part.options())
    raw, text = _capture._path_arg(part.path)
    lib = _native.capture().cdll
    layout = _capture.row_layout()
    pointer = c_void_p()
    error = create_string_buffer(_capture.ERROR_SIZE)
    rc = lib.wlandec_capture_open(raw, opts.pointer, byref(pointer), error, _capture.ERROR_SIZE)
    if rc != OK or not pointer.value:
        raise capture_error(rc if rc != OK else -2, _capture._error_text(error), text)
    return _capture.Capture(_capture._Handle(pointer.value, lib, (opts,)), layout, text, "ignore", False)


def _columns_of(columns: Optional[Sequence[str]]) -> Optional[List[str]]:
    """The table columns wanted, without ``file`` (always there), checked."""
    if columns is None:
        return None
    names = [c for c in ([columns] if isinstance(columns, str) else list(columns)) if c != "file"]
    _table._select(names)
    return names


def _file_column(path: str, count: int) -> Any:
    import pandas as pd
    return pd.Categorical.from_codes(np.zeros(count, np.int8), categories=pd.Index([path], dtype=object))


def _table_of_part(part: Part, columns: Optional[List[str]], options: Dict[str, Any]) -> Tuple[Any, Optional[str]]:
    """The frames of a part as frames_table builds them, after a ``file``
    column, and the damage the part met."""
    from ._table import frames_table
    damage = None
    opts = dict(options)
    opts.update(part.options())
    try:
        table = frames_table(part.path, columns, damaged="raise", **opts)
    except DamagedCaptureError as e:
        table, damage = e.partial, e.args[0] if e.args else str(e)
    table.insert(0, "file", _file_column(part.path, len(table)))
    return table, damage


# A pcap file of no records: frames_table of it is the table's meta.
_EMPTY_PCAP = struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 65535, 105)


def _empty_table(columns: Optional[List[str]]) -> Any:
    """The columns and dtypes of a table of no frames: the DataFrame's meta.
    Categories differ between partitions, so they are left unknown."""
    import tempfile
    from ._table import frames_table
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "empty.pcap")
        with open(path, "wb") as f:
            f.write(_EMPTY_PCAP)
        table = frames_table(path, columns)
    table.insert(0, "file", _file_column("", 0))
    return clear_known_categories(table)


def _meta(columns: Optional[List[str]], scheduler: Any, hint: Tuple[Tuple[str, str], ...]) -> Any:
    try:
        return _empty_table(columns)
    except LibraryNotFoundError:
        # A client without the libraries: a worker builds it.
        def build() -> Any:
            _use_hint(hint)
            return _empty_table(columns)
        return dask.compute(delayed(build, pure=True)(), scheduler=scheduler)[0]


def _remote_warn(message: str) -> None:
    """A DamagedCaptureWarning where the caller sees it: forwarded to the
    clients from a distributed worker, issued here otherwise."""
    try:
        from distributed import get_worker
        from distributed import warn as _distributed_warn
        get_worker()
    except (ImportError, ValueError):
        warnings.warn(message, DamagedCaptureWarning, stacklevel=3)
    else:
        _distributed_warn(message, DamagedCaptureWarning)


class _PartReader:
    """The function of each partition of :func:`read_frames`, which Dask
    may narrow to the columns a computation uses (column projection)."""

    def __init__(self, columns: Optional[List[str]], options: Dict[str, Any], damaged: str,
                 hint: Tuple[Tuple[str, str], ...]) -> None:
        self._columns = columns
        self.options = options
        self.damaged = damaged
        self.hint = hint

    @property
    def columns(self) -> Optional[List[str]]:
        return None if self._columns is None else ["file"] + self._columns

    def project_columns(self, columns: Sequence[str]) -> "_PartReader":
        if self._columns is not None and list(columns) == self.columns:
            return self
        wanted = [c for c in columns if c != "file"]
        return _PartReader(wanted, self.options, self.damaged, self.hint)

    def __call__(self, part: Part) -> Any:
        _use_hint(self.hint)
        table, damage = _table_of_part(part, self._columns, self.options)
        if damage is not None:
            if self.damaged == "raise":
                raise DamagedCaptureError(damage, part.path)
            if self.damaged == "warn":
                _remote_warn(damage)
        return table


def read_frames(paths: PathsLike, columns: Optional[Sequence[str]] = None,
                split_bytes: Union[int, str] = DEFAULT_SPLIT_BYTES, *, damaged: str = "raise",
                scheduler: Any = None, **open_options: Any) -> dd.DataFrame:
    """The frames of many captures as a ``dask.dataframe.DataFrame``.

    ``paths`` is a list of files or a glob (matches in sorted order). Each
    file is a partition; a plain pcap or pcapng file larger than
    ``split_bytes`` (an int, or a text like ``'256 MiB'``) is cut into parts
    of about that size through the capture library's index, each part a
    partition read on whichever worker runs it. Partitions follow the files'
    order and, within a file, its records'.

    The columns are ``file`` (the capture's path as given, ``Categorical``)
    and those of :func:`wlandec.frames_table` with their dtypes (``columns``
    picks them by name or group, as there). Frame numbers and times are
    those of the whole file. Each partition's index counts its rows from 0;
    ``file`` and ``frame`` name a frame. Categorical columns have unknown
    categories (each partition has its own). The types are known without
    reading anything: building the DataFrame reads only the index of the
    files that are split (on the workers), and each partition is read when
    a computation needs it; selecting columns (``frames[["frame", "time"]]``)
    reads only those.

    ``damaged`` is ``'raise'``, ``'warn'`` or ``'ignore'`` (see the module's
    help); the other options are those of :func:`wlandec.open` (``threads``
    per task, default 1; ``fcs``, ``kind``, ``frames``, the selections ...).
    ``scheduler`` is where the indexes are made (None: Dask's scheduler in
    force).

    >>> frames = wlandec.dask.read_frames("/captures/*.pcap")              # doctest: +SKIP
    >>> frames["MessageInfo.SignalDbm"].mean().compute()
    """
    _check_damaged(damaged)
    options = _check_options(open_options, "read_frames")
    wanted = _columns_of(columns)
    hint = _library_hint()
    planned = _plan(_expand(paths), _split_bytes(split_bytes), options, scheduler, hint)
    meta = _meta(wanted, scheduler, hint)
    reader = _PartReader(wanted, options, damaged, hint)
    return dd.from_map(reader, planned, meta=meta, label="wlandec-read-frames",
                       token=tokenize(planned, wanted, options, damaged), enforce_metadata=False)


# --- statistics ---

Saved = Tuple[bytes, Tuple[Tuple[str, str], ...]]


def _stats_of_part(part: Part, options: Dict[str, Any], hint: Tuple[Tuple[str, str], ...]) -> Saved:
    """A part's statistics as the library saves them, and its damage."""
    _use_hint(hint)
    found = Stats.open(part.path, damaged="ignore", **options, **part.options())
    damages = ((part.path, found.damage),) if found.damage is not None else ()
    return found.to_bytes(), damages


def _merge_saved(*saved: Saved) -> Saved:
    """Consecutive parts' statistics merged in their order (the merge is
    associative, not commutative)."""
    total = Stats.from_bytes(saved[0][0])
    for data, _ in saved[1:]:
        total.merge(data)
    return total.to_bytes(), tuple(d for _, damages in saved for d in damages)


def _stats_tree(planned: List[Part], options: Dict[str, Any], split_every: int,
                hint: Tuple[Tuple[str, str], ...]) -> Delayed:
    token = tokenize(planned, options, split_every)
    leaves = list(planned)
    first = leaves[0]
    if first.start_offset == 0 and first.end_offset != 0:
        # The merged statistics name the link type of their first part, and
        # a pcapng part read from offset 0 up to a cut does not know its
        # interfaces yet when it is opened (it names link type 0). An empty
        # part at the cut knows them, names the same file and counts
        # nothing: it goes first.
        leaves.insert(0, first._replace(start_offset=first.end_offset, start_frame=first.start_frame + (
            first.records or 0), bytes=0, records=0))
    level = [delayed(_stats_of_part, pure=True)(p, options, hint, dask_key_name=f"wlandec-stats-part-{token}-{i}")
             for i, p in enumerate(leaves)]
    depth = 0
    while len(level) > 1:
        level = [delayed(_merge_saved, pure=True)(*level[i:i + split_every],
                                                  dask_key_name=f"wlandec-stats-merge-{token}-{depth}-{i}")
                 for i in range(0, len(level), split_every)]
        depth += 1
    return level[0]


def _damage_outcome(damages: Sequence[Tuple[str, str]], damaged: str, partial: Any) -> None:
    if not damages:
        return
    if damaged == "warn":
        for _, message in damages:
            warnings.warn(message, DamagedCaptureWarning, stacklevel=3)
    elif damaged == "raise":
        text = damages[0][1] if len(damages) == 1 else \
            f"{len(damages)} damaged captures: " + "; ".join(m for _, m in damages)
        error = DamagedCaptureError(text, damages[0][0], partial=partial)
        error.damages = list(damages)  # type: ignore[attr-defined]
        raise error


def stats(paths: PathsLike, split_bytes: Union[int, str] = DEFAULT_SPLIT_BYTES, *, damaged: str = "raise",
          split_every: int = DEFAULT_SPLIT_EVERY, scheduler: Any = None, **open_options: Any) -> Dict[str, Any]:
    """The statistics of many captures taken one after the other, as plain
    Python objects: ``json.loads`` of what ``wlandec stats --json`` writes
    for one capture holding all their frames in order (its ``file`` names
    the first capture).

    Files and parts are those of :func:`read_frames`; each part's
    statistics are gathered by a task, saved as the library's bytes, and
    merged ``split_every`` at a time, in order, up a tree. ``damaged``: every
    file is read to its damage; then ``'raise'`` raises
    :class:`wlandec.DamagedCaptureError` naming each damaged file and where
    (``damages``), with the statistics of everything read as ``partial``;
    ``'warn'`` warns and ``'ignore'`` does not. The other options are those
    of :func:`read_frames`.

    >>> s = wlandec.dask.stats("/captures/2024-05-*.pcap")                  # doctest: +SKIP
    >>> s["frames"], s["bytes"]
    """
    _check_damaged(damaged)
    merged, damages = _gather_stats(paths, split_bytes, split_every, scheduler, open_options)
    result = merged.to_dict()
    _damage_outcome(damages, damaged, result)
    return result


def _gather_stats(paths: PathsLike, split_bytes: Union[int, str], split_every: int, scheduler: Any,
                  open_options: Dict[str, Any]) -> Tuple[Stats, Tuple[Tuple[str, str], ...]]:
    """The merged statistics (read to every damage) and the damages met."""
    if isinstance(split_every, bool) or not isinstance(split_every, int) or split_every < 2:
        raise UsageError(f"wlandec: split_every must be an int of at least 2, not {split_every!r}")
    options = _check_options(open_options, "stats")
    hint = _library_hint()
    planned = _plan(_expand(paths), _split_bytes(split_bytes), options, scheduler, hint)
    saved, damages = dask.compute(_stats_tree(planned, options, split_every, hint), scheduler=scheduler)[0]
    return Stats.from_bytes(saved), damages


# --- frames written to files ---

FORMATS = {"jsonl": "jsonl", "json": "jsonl", "csv": "csv"}


def _encode(table: Any, form: str) -> bytes:
    """A partition as JSON Lines (one object per frame, the table's column
    names as members) or CSV under a header row; times in ISO 8601 with
    every nanosecond."""
    import pandas as pd
    out = table.copy()
    for name in out.columns:
        column = out[name]
        if isinstance(column.dtype, pd.DatetimeTZDtype):
            utc = column.dt.tz_convert("UTC").dt.tz_localize(None).to_numpy("M8[ns]")
            out[name] = np.char.add(np.datetime_as_string(utc, unit="ns"), "Z")
        elif column.dtype == object and form == "csv":
            out[name] = column.map(lambda v: " ".join(f"{x:g}" for x in v) if isinstance(v, tuple) else v)
    if form == "csv":
        return out.to_csv(index=False, lineterminator="\n").encode("utf-8", "surrogateescape")
    if not len(out):
        return b""
    text = out.to_json(orient="records", lines=True, force_ascii=True)
    return (text if text.endswith("\n") else text + "\n").encode("ascii")


def _place(folder: str, name: str, data: bytes) -> None:
    """Writes a new file, never over an existing one: the bytes go to a
    fresh temporary name and are linked to the final name, which fails if
    it exists. A task that Dask reruns (its worker lost) finds its own
    earlier file there, the same bytes, and takes it."""
    final = os.path.join(folder, name)
    temporary = os.path.join(folder, f".{name}.{uuid.uuid4().hex}.tmp")
    with open(temporary, "xb") as f:
        f.write(data)
    try:
        os.link(temporary, final)
    except FileExistsError:
        if not filecmp.cmp(temporary, final, shallow=False):
            raise FileExistsError(f"wlandec: {final} exists; frames are never written over a file") from None
    finally:
        os.unlink(temporary)


def _write_part(part: Part, index: int, folder: str, form: str, columns: Optional[List[str]],
                options: Dict[str, Any], hint: Tuple[Tuple[str, str], ...]) -> Written:
    _use_hint(hint)
    table, damage = _table_of_part(part, columns, options)
    name = _output_name(part, index, form)
    _place(folder, name, _encode(table, form))
    return Written(os.path.join(folder, name), part, len(table), damage)


def _output_name(part: Part, index: int, form: str) -> str:
    stem = os.path.basename(part.path) or "capture"
    safe = "".join(c if c.isalnum() or c in "-_." else "_" for c in stem)
    return f"{index:05d}-{safe}-{part.number:04d}.{form}"


def write_frames(paths: PathsLike, out_dir: Union[str, "os.PathLike[str]"], format: str = "jsonl",
                 columns: Optional[Sequence[str]] = None, split_bytes: Union[int, str] = DEFAULT_SPLIT_BYTES, *,
                 damaged: str = "raise", scheduler: Any = None, **open_options: Any) -> List[Written]:
    """Writes the frames of :func:`read_frames` to ``out_dir``, one file per
    partition, each by the worker that reads it: ``'jsonl'`` (JSON Lines, an
    object per frame whose members are the table's column names) or
    ``'csv'`` (a header row, RFC 4180 quoting; ``Rates`` as figures
    separated by spaces). Times are ISO 8601 in UTC with nanoseconds.

    Files are named ``NNNNN-CAPTURE-PPPP.FORMAT`` (the capture's place in
    ``paths``, its name, the part's place in it); an existing file is never
    written over (the call fails instead). Returns a :class:`Written` per
    file in order. Damage is reported as by :func:`stats`, after every file
    is written (``partial``: the list of files).

    >>> written = wlandec.dask.write_frames("/captures/*.pcap", "/tmp/frames", "csv")  # doctest: +SKIP
    """
    _check_damaged(damaged)
    form = FORMATS.get(format)
    if form is None:
        raise UsageError(f"wlandec: format is 'jsonl' or 'csv', not {format!r}")
    options = _check_options(open_options, "write_frames")
    wanted = _columns_of(columns)
    folder = os.fspath(out_dir)
    os.makedirs(folder, exist_ok=True)
    files = _expand(paths)
    hint = _library_hint()
    planned = _plan(files, _split_bytes(split_bytes), options, scheduler, hint)
    # A file's parts follow each other, its first numbered 0: the capture's
    # place in paths, which may name a file twice, counts them.
    place = list(np.cumsum([p.number == 0 for p in planned]) - 1)
    taken = [n for n in (_output_name(p, int(i), form) for p, i in zip(planned, place))
             if os.path.exists(os.path.join(folder, n))]
    if taken:
        raise FileExistsError(f"wlandec: {os.path.join(folder, taken[0])} exists; frames are never written "
                              f"over a file (choose an empty folder)")
    token = tokenize(planned, folder, form, wanted, options)
    tasks = [delayed(_write_part, pure=True)(p, int(place[i]), folder, form, wanted, options, hint,
                                             dask_key_name=f"wlandec-write-frames-{token}-{i}")
             for i, p in enumerate(planned)]
    written = list(dask.compute(*tasks, scheduler=scheduler))
    _damage_outcome([(w.part.path, w.damage) for w in written if w.damage is not None], damaged, written)
    return written

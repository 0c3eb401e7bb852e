"""Statistics of captures as `wlandec stats` gathers them, and their merge."""

from __future__ import annotations

import ctypes
import json as _json
import warnings
import weakref
from ctypes import c_size_t, c_void_p
from typing import Any, Dict, Optional, Union

from . import _native
from ._capture import ERROR_SIZE, PathLike, _check_policy, _error_text, _path_arg, open_options
from ._errors import EDAMAGED, EMEMORY, OK, DamagedCaptureError, DamagedCaptureWarning, UsageError, capture_error

StatsLike = Union["Stats", bytes, bytearray, memoryview]


class Stats:
    """The statistics of a capture, or of a part of one, held by the capture
    library (access points, stations, counts by type and subtype ...).

    Make them with :meth:`Stats.open` (a capture file, or a part of one);
    :meth:`merge` (or ``+``) adds the statistics of frames that follow,
    exactly as if one run had read them all. :meth:`json` is the JSON of
    ``wlandec stats --json``, :meth:`to_dict` the plain Python objects
    :func:`stats` returns; :meth:`to_bytes` and :meth:`from_bytes` (and
    pickle) carry them between processes.

    >>> first = wlandec.Stats.open("monday.pcap")                  # doctest: +SKIP
    >>> both = first + wlandec.Stats.open("tuesday.pcap")
    >>> both.frames, len(both.to_dict()["access_points"])
    """

    def __init__(self, pointer: int, damage: Optional[str] = None) -> None:
        """Takes ownership of a wlandec_stats*; use open or from_bytes."""
        lib = _native.capture().cdll
        self._lib = lib
        self._pointer = pointer
        self.damage = damage
        self._finalizer = weakref.finalize(self, lib.wlandec_stats_free, c_void_p(pointer))

    @classmethod
    def open(cls, path: PathLike, *, damaged: str = "raise", **options: Any) -> "Stats":
        """Gathers the statistics of a capture file (or of the part the
        options name: see :func:`wlandec.open`). A damaged file's statistics
        of the frames before the damage come with ``damaged='warn'`` or
        ``'ignore'`` (its message in :attr:`damage`); under ``'raise'`` the
        exception's ``partial`` holds them as a dict."""
        _check_policy(damaged)
        if options.get("xml"):
            raise UsageError("wlandec: statistics take no xml option")
        opts = open_options(**options)
        raw, text = _path_arg(path)
        lib = _native.capture().cdll
        pointer = c_void_p()
        error = ctypes.create_string_buffer(ERROR_SIZE)
        rc = lib.wlandec_stats_open(raw, opts.pointer, ctypes.byref(pointer), error, ERROR_SIZE)
        if rc == OK and pointer.value:
            return cls(pointer.value)
        if rc == EDAMAGED and pointer.value:
            message = _error_text(error)
            result = cls(pointer.value, message)
            if damaged == "raise":
                raise DamagedCaptureError(message, text, partial=result.to_dict())
            if damaged == "warn":
                warnings.warn(message, DamagedCaptureWarning, stacklevel=2)
            return result
        if pointer.value:
            lib.wlandec_stats_free(pointer)
        raise capture_error(rc if rc != OK else -2, _error_text(error), text)

    @classmethod
    def from_bytes(cls, data: Union[bytes, bytearray, memoryview]) -> "Stats":
        """Statistics back from :meth:`to_bytes` (of this or another process).
        The library checks every length and count against the bytes."""
        raw = bytes(data)
        lib = _native.capture().cdll
        pointer = c_void_p()
        error = ctypes.create_string_buffer(ERROR_SIZE)
        rc = lib.wlandec_stats_load(raw, len(raw), ctypes.byref(pointer), error, ERROR_SIZE)
        if rc != OK or not pointer.value:
            if pointer.value:
                lib.wlandec_stats_free(pointer)
            if rc == EMEMORY:
                raise MemoryError(_error_text(error))
            raise UsageError(_error_text(error) or "wlandec: these bytes are no saved statistics", rc)
        return cls(pointer.value)

    def to_bytes(self) -> bytes:
        """The statistics as bytes (wlandec_stats_save), for another
        process to load with :meth:`from_bytes` and merge."""
        size = c_size_t(0)
        pointer = self._lib.wlandec_stats_save(c_void_p(self._pointer), ctypes.byref(size))
        if not pointer:
            raise MemoryError("wlandec: the statistics could not be saved")
        try:
            return ctypes.string_at(pointer, size.value)
        finally:
            self._lib.wlandec_string_free(c_void_p(pointer))

    def __reduce__(self) -> Any:
        # Pickled as the library's saved bytes: statistics gathered in worker
        # processes come back to be merged.
        return (Stats.from_bytes, (self.to_bytes(),))

    @property
    def frames(self) -> int:
        """The frames counted."""
        return int(self._lib.wlandec_stats_frames(c_void_p(self._pointer)))

    def json(self) -> str:
        """The JSON ``wlandec stats --json`` writes for these statistics."""
        pointer = self._lib.wlandec_stats_json(c_void_p(self._pointer))
        if not pointer:
            raise MemoryError("wlandec: the statistics JSON could not be built")
        try:
            return ctypes.string_at(pointer).decode("utf-8", "surrogateescape")
        finally:
            self._lib.wlandec_string_free(c_void_p(pointer))

    def to_dict(self) -> Dict[str, Any]:
        """The statistics as plain Python objects (``json.loads`` of :meth:`json`)."""
        return _json.loads(self.json())

    def copy(self) -> "Stats":
        """An independent copy (through the library's saved bytes)."""
        return Stats.from_bytes(self.to_bytes())

    def merge(self, later: StatsLike) -> "Stats":
        """Adds the statistics of frames that follow these (in place) and
        returns self. The merge is associative, not commutative: the later
        part's frames come after these ones."""
        other = as_stats(later)
        self._lib.wlandec_stats_merge(c_void_p(self._pointer), c_void_p(other._pointer))
        return self

    def __add__(self, later: StatsLike) -> "Stats":
        return self.copy().merge(later)

    def __repr__(self) -> str:
        return f"<wlandec.Stats of {self.frames} frames>"


def as_stats(part: StatsLike) -> Stats:
    """A Stats object of statistics given as Stats or as saved bytes."""
    if isinstance(part, Stats):
        return part
    if isinstance(part, (bytes, bytearray, memoryview)):
        return Stats.from_bytes(part)
    raise TypeError(f"wlandec: statistics are a Stats or its saved bytes, not {type(part).__name__}")


def stats(path: PathLike, *, damaged: str = "raise", **options: Any) -> Dict[str, Any]:
    """The statistics of a capture as plain Python objects, equal to
    ``json.loads`` of what ``wlandec stats --json`` writes for it.

    The options are those of :func:`wlandec.open` (threads, fcs, kind,
    frames, the selections, a part of the file, ``damaged``).

    >>> s = wlandec.stats("tests/data/captures/wiki-nokia-join.pcap")        # doctest: +SKIP
    >>> [(ap["bssid"], ap["ssid"], ap["channel"]) for ap in s["access_points"]]
    [('00:01:e3:41:bd:6e', 'martinet3', 11)]
    """
    return Stats.open(path, damaged=damaged, **options).to_dict()


def merge_stats(*parts: StatsLike) -> Dict[str, Any]:
    """The statistics of parts read one after the other, merged by the
    library as one run over all of them would have gathered them.

    Each part is a :class:`Stats` or the bytes of :meth:`Stats.to_bytes`;
    none of them is changed.

    >>> wlandec.merge_stats(wlandec.Stats.open("a.pcap"), wlandec.Stats.open("b.pcap"))  # doctest: +SKIP
    """
    if not parts:
        raise UsageError("wlandec: merge_stats takes at least one part")
    total = as_stats(parts[0]).copy()
    for part in parts[1:]:
        total.merge(part)
    return total.to_dict()

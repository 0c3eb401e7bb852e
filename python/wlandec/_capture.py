"""Captures through libwlandec-capture: handles, batches viewed in place, frames."""

from __future__ import annotations

import ctypes
import datetime as _dt
import os
import struct
import threading
import warnings
import weakref
from ctypes import c_int32, c_size_t, c_void_p
from typing import (Any, Dict, Iterable, Iterator, List, Literal, NamedTuple, Optional, Sequence, Tuple, Union,
                    overload)

import numpy as np

from . import _native, _text
from ._decode import KIND_MASK, TRAILER_MODE_MASK, TRAILER_MODE_SHIFT, Kind, kind_value, subtype_name, \
    trailer_mode_value
from ._errors import END, EUSAGE, OK, DamagedCaptureError, DamagedCaptureWarning, Error, UsageError, capture_error
from ._records import AIRP_INFO_SIZE, MESSAGE_INFO_SIZE, AirpInfo, MessageInfo

# Real objects, not strings: typing.get_type_hints resolves these aliases in
# the modules that use them.
PathLike = Union[str, bytes, os.PathLike[str], os.PathLike[bytes]]
FrameSelection = Union[None, str, int, range, Iterable[Union[int, range, Tuple[int, Optional[int]]]]]
ERROR_SIZE = 1024
INT32_MAX = 2**31 - 1
UINT64_MAX = 2**64 - 1
FCS_POLICIES = {"auto": 0, "yes": 1, "no": 2}
DAMAGED_POLICIES = ("raise", "warn", "ignore")


# --- the row layout, from the library's own field table ---

class RowField(NamedTuple):
    """One field of a frame row as wlandec_frame_row_fields() describes it."""

    name: str
    offset: int
    size: int
    type: str  # 'u' unsigned little-endian, 'i' signed, 'b' bytes


class RowLayout:
    """The frame row's fields and the NumPy dtype built from them.

    Top-level fields keep their names; ``info.X`` and ``airp.X`` become the
    members of two nested structured fields ``info`` and ``airp``, so that
    ``rows['info']['SignalDbm']`` reads as the C expression does. Integer
    fields are little-endian integers of their size, byte fields ``(N,)``
    arrays of uint8.
    """

    def __init__(self, fields: Sequence[RowField]) -> None:
        self.fields: Dict[str, RowField] = {f.name: f for f in fields}
        self.itemsize = max((f.offset + f.size for f in fields), default=0)
        self.dtype = _structured_dtype(fields, 0, self.itemsize)

    def __getitem__(self, name: str) -> RowField:
        try:
            return self.fields[name]
        except KeyError:
            raise Error(f"wlandec: the capture library's frame row has no field {name!r}") from None

    def group(self, prefix: str) -> Tuple[int, int]:
        """(offset, size) of a nested record: its own entry, or its members' span."""
        if prefix in self.fields:
            f = self.fields[prefix]
            return f.offset, f.size
        members = [f for n, f in self.fields.items() if n.startswith(prefix + ".")]
        if not members:
            raise Error(f"wlandec: the capture library's frame row has no record {prefix!r}")
        start = min(f.offset for f in members)
        return start, max(f.offset + f.size for f in members) - start


def _scalar_dtype(f: RowField) -> np.dtype:
    if f.type in ("u", "i") and f.size in (1, 2, 4, 8):
        return np.dtype(f"<{f.type}{f.size}")
    return np.dtype((np.uint8, (f.size,)))


def _structured_dtype(fields: Sequence[RowField], base: int, itemsize: int) -> np.dtype:
    names: List[str] = []
    formats: List[Any] = []
    offsets: List[int] = []
    groups: Dict[str, List[RowField]] = {}
    plain: Dict[str, RowField] = {}
    for f in fields:
        head, dot, rest = f.name.partition(".")
        if dot:
            groups.setdefault(head, []).append(RowField(rest, f.offset, f.size, f.type))
        else:
            plain[head] = f
    seen = set()
    for f in fields:
        head = f.name.partition(".")[0]
        if head in seen:
            continue
        seen.add(head)
        if head in groups:
            members = groups[head]
            if head in plain:
                start, size = plain[head].offset, plain[head].size
            else:
                start = min(m.offset for m in members)
                size = max(m.offset + m.size for m in members) - start
            inner = [RowField(m.name, m.offset - start, m.size, m.type) for m in members]
            names.append(head)
            formats.append(_structured_dtype(inner, 0, size))
            offsets.append(start - base)
        else:
            names.append(head)
            formats.append(_scalar_dtype(f))
            offsets.append(f.offset - base)
    return np.dtype({"names": names, "formats": formats, "offsets": offsets, "itemsize": itemsize})


_layouts: Dict[str, RowLayout] = {}
_layout_lock = threading.Lock()


# The kinds and flags of the column table (include/wlandec/capture.h).
COLUMN_KINDS = {1: "int", 2: "uint", 3: "bool", 4: "mac", 5: "text", 6: "bytes", 7: "time", 8: "float", 9: "enum"}
FIELD_LAYOUT, FIELD_CSV, FIELD_DEFAULT, FIELD_INTERNAL, FIELD_DERIVED = 0x1, 0x2, 0x4, 0x8, 0x10


class ColumnInfo(NamedTuple):
    """One row of the capture library's column table (wlandec_frame_row_fields)."""

    name: str
    offset: int
    size: int
    type: str  # 'u', 'i', 'b'
    json_path: Optional[str]  # the member of a json line, dotted; None: none
    kind: str  # int, uint, bool, mac, text, bytes, time, float, enum
    nullable: bool
    description: str
    labels: Tuple[Optional[str], ...]  # an enumeration's labels by value
    presence: Optional[int]  # offset of the has_... byte
    flags: int


_column_tables: Dict[str, Tuple[ColumnInfo, ...]] = {}
_column_lock = threading.Lock()


def column_table() -> Tuple[ColumnInfo, ...]:
    """The capture library's column table, every row (built once)."""
    loaded = _native.capture()
    with _column_lock:
        table = _column_tables.get(loaded.path)
        if table is not None:
            return table
        count = c_size_t(0)
        rows = loaded.cdll.wlandec_frame_row_fields(ctypes.byref(count))
        out = []
        for i in range(count.value):
            f = rows[i]
            labels = tuple(None if f.labels[j] is None else f.labels[j].decode("utf-8")
                           for j in range(int(f.label_count)))
            out.append(ColumnInfo(f.name.decode("ascii"), int(f.offset), int(f.size), f.type.decode("ascii"),
                                  None if f.json_path is None else f.json_path.decode("ascii"),
                                  COLUMN_KINDS.get(int(f.kind), "?"), bool(f.nullable),
                                  (f.description or b"").decode("utf-8"), labels,
                                  None if f.presence < 0 else int(f.presence), int(f.flags)))
        table = _column_tables[loaded.path] = tuple(out)
        return table


def row_fields() -> List[RowField]:
    """Every field of a frame row, as the capture library describes it
    (the layout rows of wlandec_frame_row_fields): name, offset, size and
    type."""
    return [RowField(c.name, c.offset, c.size, c.type) for c in column_table() if c.flags & FIELD_LAYOUT]


def row_layout() -> RowLayout:
    """The frame row layout of the loaded capture library (built once)."""
    loaded = _native.capture()
    with _layout_lock:
        layout = _layouts.get(loaded.path)
        if layout is None:
            layout = _layouts[loaded.path] = RowLayout(row_fields())
        return layout


def row_dtype() -> np.dtype:
    """The NumPy dtype of a frame row (wlandec_frame_row, 768 bytes).

    >>> wlandec.row_dtype()['info']['SignalDbm']            # doctest: +SKIP
    dtype('int32')
    """
    return row_layout().dtype


# --- options ---

# The library's message for frame numbers it cannot take, as it gives it
# for the same numbers spelled as text ("0-5").
def _bad_frames(text: str) -> UsageError:
    return UsageError(f'--frames: "{text}" is not a frame number or range '
                      "(frames count from 1: 10-20, 5, 100-, -50)", EUSAGE)


def _frame_ranges(frames: FrameSelection) -> Optional[List[Tuple[int, int]]]:
    """Frame numbers as inclusive (first, last) pairs (last UINT64_MAX: to
    the end); None for all frames or for a text, which the library reads."""
    if frames is None or isinstance(frames, str):
        return None
    items: Iterable[Any] = [frames] if isinstance(frames, (int, range)) else frames
    pairs = []
    for item in items:
        if isinstance(item, bool):
            raise UsageError(f"wlandec: frames takes numbers and ranges, not {item!r}")
        if isinstance(item, int):
            if item < 1:
                raise UsageError(f"wlandec: frame numbers count from 1, not {item}")
            pairs.append((item, item))
        elif isinstance(item, range):
            if item.step != 1:
                raise UsageError("wlandec: frames takes ranges with step 1")
            if len(item) == 0:
                continue
            if item.start < 1:
                raise UsageError(f"wlandec: frame numbers count from 1, not {item.start}")
            pairs.append((item.start, item.stop - 1))
        elif isinstance(item, tuple) and len(item) == 2:
            first, last = (None if v is None else int(v) for v in item)
            text = f"{'' if first is None else first}-{'' if last is None else last}"
            low = 1 if first is None else first
            high = UINT64_MAX if last is None else last
            if (first is None and last is None) or not 1 <= low <= high <= UINT64_MAX:
                raise _bad_frames(text)
            pairs.append((low, high))
        else:
            raise UsageError(f"wlandec: frames takes numbers, ranges and (first, last) pairs, not {item!r}")
    if not pairs:
        raise UsageError("wlandec: frames selects no frame")
    return pairs


def count_arg(name: str, value: Any, low: int, high: int, what: str) -> int:
    """An int option checked against the range of its C type (ctypes would
    keep the low bits of a larger one without a word)."""
    if isinstance(value, bool) or not isinstance(value, int):
        raise UsageError(f"wlandec: {name} must be {what}, not {value!r}")
    if not low <= value <= high:
        raise UsageError(f"wlandec: {name} must be {what} from {low} to {high}, not {value}")
    return value


def _no_nul(name: str, raw: bytes) -> bytes:
    """A text for the C side, which would end it at its first NUL."""
    if b"\0" in raw:
        raise UsageError(f"wlandec: {name} must not hold a NUL byte: {raw!r}")
    return raw


def _selection_bytes(key: str, value: Union[str, bytes]) -> bytes:
    raw = value if isinstance(value, bytes) else str(value).encode("utf-8", "surrogateescape")
    return key.encode("ascii") + b"=" + _no_nul(key, raw)


class _Options:
    """A filled wlandec_capture_options and the Python objects its pointers
    point into (kept alive with it)."""

    def __init__(self, *, threads: Optional[int] = None, fcs: Union[str, bool, None] = "auto",
                 kind: Optional[Kind] = None, trailer_mode: int = 0, xml: bool = False, libpcap: bool = False,
                 frames: FrameSelection = None, select: Optional[Sequence[Union[str, bytes]]] = None,
                 type: Optional[Union[str, int]] = None, subtype: Optional[Union[str, int]] = None,
                 bssid: Optional[str] = None, ssid: Optional[Union[str, bytes]] = None,
                 address: Optional[str] = None, bpf: Optional[str] = None,
                 start_offset: int = 0, end_offset: int = 0, start_frame: int = 0,
                 fcs_verdicts: Optional[str] = None) -> None:
        lib = _native.capture().cdll
        # Room beyond our own idea of the structure, in case the library's
        # is larger: init writes its whole size.
        self._memory = ctypes.create_string_buffer(max(ctypes.sizeof(_native.CaptureOptions), 512))
        lib.wlandec_capture_options_init(self._memory)
        o = _native.CaptureOptions.from_buffer(self._memory)
        if o.size < ctypes.sizeof(_native.CaptureOptions):
            raise Error(f"wlandec: the capture library's options are {o.size} bytes, fewer than the "
                        f"{ctypes.sizeof(_native.CaptureOptions)} this package fills: an older library")
        if threads is not None:
            o.threads = count_arg("threads", threads, 0, INT32_MAX, "a count (0 or None: all cores)")
        else:
            o.threads = 0
        if fcs is True:
            fcs = "yes"
        elif fcs is False:
            fcs = "no"
        elif fcs is None:
            fcs = "auto"
        if fcs not in FCS_POLICIES:
            raise UsageError(f"wlandec: fcs must be 'auto', 'yes' or 'no' (or True, False), not {fcs!r}")
        o.fcs = FCS_POLICIES[fcs]
        if kind is not None:
            o.kind = kind_value(kind)
            o.trailer_mode = trailer_mode_value(trailer_mode)
        elif trailer_mode:
            raise UsageError("wlandec: trailer_mode goes with kind (packets passed unchanged)")
        o.want_xml = 1 if xml else 0
        o.only_libpcap = 1 if libpcap else 0
        self._keep: List[Any] = []
        pairs = _frame_ranges(frames)
        if pairs is not None:
            ranges = (_native.FrameRange * len(pairs))(*pairs)
            self._keep.append(ranges)
            o.frame_ranges = ranges
            o.frame_range_count = len(pairs)
        elif frames is not None:
            encoded = _no_nul("frames", frames.encode("ascii", "replace"))
            self._keep.append(encoded)
            o.frames = encoded
        self._select(o.selection, type, ssid, bpf)
        # Texts in the library's own vocabulary (type and message names, MAC
        # addresses) go to it as given: it reads and checks them.
        selections: List[bytes] = []
        for item in select or ():
            raw = item if isinstance(item, bytes) else str(item).encode("utf-8", "surrogateescape")
            selections.append(_no_nul("select", raw))
        for key, value in (("type", type if isinstance(type, str) else None), ("subtype", subtype),
                           ("bssid", bssid), ("address", address)):
            if value is not None:
                selections.append(_selection_bytes(key, value if isinstance(value, (str, bytes)) else str(value)))
        if selections:
            array = (ctypes.c_char_p * (len(selections) + 1))(*selections, None)
            self._keep += [selections, array]
            o.select = ctypes.cast(array, ctypes.POINTER(ctypes.c_char_p))
        for name, value in (("start_offset", start_offset), ("end_offset", end_offset),
                            ("start_frame", start_frame)):
            setattr(o, name, count_arg(name, value, 0, UINT64_MAX, "a non-negative int"))
        if fcs_verdicts is not None:
            if not isinstance(fcs_verdicts, str) or set(fcs_verdicts) - {"y", "n"}:
                raise UsageError(f"wlandec: fcs_verdicts is a text of 'y' and 'n' (from wlandec.index), "
                                 f"not {fcs_verdicts!r}")
            verdicts = fcs_verdicts.encode("ascii")
            self._keep.append(verdicts)
            o.fcs_verdicts = verdicts
        self.struct = o

    def _select(self, selection: Any, type: Optional[Union[str, int]], ssid: Optional[Union[str, bytes]],
                bpf: Optional[str]) -> None:
        """The selections Python holds typed: a type number, the SSID's
        bytes, the filter text."""
        if type is not None and not isinstance(type, str):
            if isinstance(type, bool) or not isinstance(type, int) or not 0 <= type <= 3:
                raise UsageError(f'--type: "{type}" is not a frame type (mgmt, ctrl, data, ext, or 0 to 3)', EUSAGE)
            types = (c_int32 * 1)(type)
            self._keep.append(types)
            selection.types = types
            selection.type_count = 1
        if ssid is not None:
            raw = _no_nul("ssid", ssid if isinstance(ssid, bytes) else str(ssid).encode("utf-8", "surrogateescape"))
            if not 1 <= len(raw) <= 32:
                raise UsageError(f'--ssid: an SSID has 1 to 32 bytes ("{raw.decode("utf-8", "replace")}" has '
                                 f"{len(raw)})", EUSAGE)
            data = (ctypes.c_uint8 * len(raw)).from_buffer_copy(raw)
            ssids = (_native.Bytes * 1)(_native.Bytes(ctypes.cast(data, ctypes.POINTER(ctypes.c_uint8)), len(raw)))
            self._keep += [data, ssids]
            selection.ssids = ssids
            selection.ssid_count = 1
        if bpf is not None:
            text = _no_nul("bpf", str(bpf).encode("utf-8", "surrogateescape"))
            if not text.strip(b" "):
                raise UsageError("--bpf needs a filter expression (pcap-filter(7))", EUSAGE)
            self._keep.append(text)
            selection.bpf = text

    @property
    def pointer(self) -> Any:
        return self._memory


def _error_text(buffer: Any) -> str:
    return buffer.value.decode("utf-8", "replace")


def _path_arg(path: PathLike) -> Tuple[bytes, str]:
    raw = os.fsencode(path)
    return _no_nul("a path", raw), os.fsdecode(raw)


# --- handles and batches ---

class _Handle:
    """A wlandec_capture*, closed when its Capture closes or goes."""

    def __init__(self, pointer: int, lib: ctypes.CDLL, keep: Tuple[Any, ...]) -> None:
        self.pointer = pointer
        self.lib = lib
        self._keep = keep
        self._finalizer = weakref.finalize(self, lib.wlandec_capture_close, c_void_p(pointer))

    def close(self) -> None:
        self._finalizer()


class BatchMemory:
    """Owner of one wlandec_batch*: the arrays viewing its rows hold it (as
    their ``base``), and the batch is freed when the last of them goes.

    A batch is an allocation of its own, valid until freed whatever becomes
    of its capture handle, so the handle closes when asked. The rows are
    exposed through ``__array_interface__``, read-only.
    """

    def __init__(self, lib: ctypes.CDLL, batch: int, rows: int, count: int, itemsize: int,
                 xml: Tuple[int, int]) -> None:
        self._rows = rows
        self.count = count
        self.itemsize = itemsize
        self._xml = xml
        self._finalizer = weakref.finalize(self, lib.wlandec_batch_free, c_void_p(batch))

    @property
    def __array_interface__(self) -> Dict[str, Any]:
        return {"version": 3, "shape": (self.count,), "typestr": f"|V{self.itemsize}",
                "data": (self._rows, True)}

    def xml_text(self, offset: int, length: int) -> str:
        """A row's XML text (want_xml), copied out of the batch."""
        base, size = self._xml
        if not base or length == 0:
            return ""
        if offset > size or length > size - offset:
            raise Error(f"wlandec: a row's XML text ({offset}+{length}) lies outside its batch's ({size})")
        return ctypes.string_at(base + offset, length).decode("utf-8", "surrogateescape")


class ColumnsMemory:
    """Owner of one wlandec_columns*: the arrays viewing its columns hold it
    (through a :class:`ColumnView` each, their ``base``), and the columns
    are freed when the last of them goes."""

    def __init__(self, lib: ctypes.CDLL, columns: int) -> None:
        self._lib = lib
        self._columns = columns
        self.rows = int(lib.wlandec_columns_rows(c_void_p(columns)))
        self._finalizer = weakref.finalize(self, lib.wlandec_columns_free, c_void_p(columns))

    def column(self, i: int, dtype: Any) -> np.ndarray:
        """Column i's values (writable, as a table's own columns are)."""
        size = c_size_t(0)
        data = self._lib.wlandec_columns_data(c_void_p(self._columns), i, ctypes.byref(size))
        dtype = np.dtype(dtype)
        if not data or size.value == 0:
            return np.zeros(self.rows, dtype)
        if size.value != self.rows * dtype.itemsize:
            raise Error(f"wlandec: column {i} holds {size.value} bytes, not {self.rows} of {dtype.itemsize}")
        return np.asarray(ColumnView(self, data, size.value)).view(dtype)

    def values(self, i: int, size: int) -> List[bytes]:
        """A dictionary column's distinct values, size bytes each."""
        count = c_size_t(0)
        data = self._lib.wlandec_columns_values(c_void_p(self._columns), i, ctypes.byref(count))
        if not data or count.value == 0:
            return []
        raw = ctypes.string_at(data, count.value * size)
        return [raw[j:j + size] for j in range(0, len(raw), size)]


class ColumnView:
    """One column of a :class:`ColumnsMemory`, as NumPy sees it."""

    def __init__(self, owner: ColumnsMemory, data: int, size: int) -> None:
        self._owner = owner
        self.__array_interface__ = {"version": 3, "shape": (size,), "typestr": "|u1", "data": (data, False)}


def batch_owner(rows: np.ndarray) -> BatchMemory:
    """The BatchMemory an array of rows views (through its bases)."""
    base: Any = rows
    while base is not None and not isinstance(base, BatchMemory):
        base = getattr(base, "base", None)
    if base is None:
        raise ValueError("wlandec: these rows do not view a batch of the capture library")
    return base


def batch_xml(rows: np.ndarray) -> List[str]:
    """The XML text of each row of a batch array read with ``xml=True``.

    >>> with wlandec.open("capture.pcap", xml=True) as capture:   # doctest: +SKIP
    ...     for rows in capture.batches():
    ...         texts = wlandec.batch_xml(rows)
    """
    owner = batch_owner(rows)
    offsets = np.asarray(rows["xml_offset"]).ravel()
    lengths = np.asarray(rows["xml_length"]).ravel()
    return [owner.xml_text(int(o), int(n)) for o, n in zip(offsets.tolist(), lengths.tolist())]


class IndexEntry(NamedTuple):
    """A point of a capture where reading can start: a record's byte offset
    and its frame number."""

    offset: int
    frame: int


class CaptureIndex(NamedTuple):
    """An index of a capture file (see :func:`index`)."""

    entries: List[IndexEntry]
    frames: int  # records in the file
    fcs_verdicts: str  # one 'y' or 'n' per interface: the whole file's FCS verdicts

    def parts(self) -> List[Dict[str, Any]]:
        """The options of each part between two entries (the last up to the
        end): pass them to :func:`open`, :func:`frames_table` or
        :meth:`Stats.open` beside the options the index was made with."""
        out = []
        for i, e in enumerate(self.entries):
            end = self.entries[i + 1].offset if i + 1 < len(self.entries) else 0
            out.append({"start_offset": e.offset, "end_offset": end, "start_frame": e.frame,
                        "fcs_verdicts": self.fcs_verdicts})
        return out


def index(path: PathLike, every: int = 100000, **options: Any) -> CaptureIndex:
    """An index of a plain pcap or pcapng file: the offset and number of its
    first record and of every ``every``-th record after it, the count of its
    records, and the FCS verdicts of its interfaces as a reader of the whole
    file finds them.

    ``options`` are those the parts will be read with (as for :func:`open`).
    The parts (:meth:`CaptureIndex.parts`) read on their own, in any order
    and in other processes, give what one reader over the whole file gives:

    >>> idx = wlandec.index("big.pcap", every=250000)                     # doctest: +SKIP
    >>> parts = [wlandec.Stats.open("big.pcap", **part) for part in idx.parts()]
    >>> whole = wlandec.merge_stats(*parts)
    """
    count_arg("every", every, 1, UINT64_MAX, "a positive count of records")
    if options.get("xml"):
        raise UsageError("wlandec: an index takes no xml option")
    opts = _Options(**options)
    raw, text = _path_arg(path)
    lib = _native.capture().cdll
    pointer = ctypes.POINTER(_native.Index)()
    error = ctypes.create_string_buffer(ERROR_SIZE)
    rc = lib.wlandec_capture_index(raw, opts.pointer, every, ctypes.byref(pointer), error, ERROR_SIZE)
    if rc != OK or not pointer:
        raise capture_error(rc if rc != OK else -2, _error_text(error), text)
    try:
        found = pointer.contents
        entries = [IndexEntry(int(found.entries[i].offset), int(found.entries[i].frame)) for i in range(found.count)]
        return CaptureIndex(entries, int(found.frames), (found.fcs_verdicts or b"").decode("ascii", "replace"))
    finally:
        lib.wlandec_index_free(pointer)


# --- frames ---

_FLAG_FIELDS = frozenset({"fcs_present", "fcs_invalid", "damaged", "decoded", "has_signal", "has_channel",
                          "has_ta", "has_ssid", "has_time"})
_ROW_FIELDS = frozenset({"number", "time_ns", "seconds", "nanoseconds", "original_length", "captured_length",
                         "linktype", "interface_id", "decode_flags", "header_length", "library_header",
                         "library_length", "data_pad", "data_text_size", "ssid_length", "xml_offset",
                         "xml_length"}) | _FLAG_FIELDS
_STRUCT_CODES = {("u", 1): "B", ("u", 2): "H", ("u", 4): "I", ("u", 8): "Q",
                 ("i", 1): "b", ("i", 2): "h", ("i", 4): "i", ("i", 8): "q"}


class Frame:
    """One frame of a capture, copied out of its batch.

    The row's fields are attributes under their C names (``number``,
    ``time_ns``, ``seconds``, ``nanoseconds``, ``original_length``,
    ``captured_length``, ``linktype``, ``interface_id``, ``decode_flags``,
    ``header_length``, ``library_header``, ``library_length``, ``data_pad``;
    the flags ``fcs_present``, ``fcs_invalid``, ``damaged``, ``decoded``,
    ``has_signal``, ``has_channel``, ``has_ta``, ``has_ssid``, ``has_time`` as
    bools; ``seconds`` is negative before 1970), and:

    * ``time``: the capture time as an aware ``datetime`` in UTC
      (microseconds; ``time_ns`` has every digit until it wraps in 2554,
      ``seconds`` and ``nanoseconds`` always);
    * ``kind`` and ``trailer_mode``: the two halves of ``decode_flags``;
    * ``data_text_size``: the trailer's value, None without a trailer;
    * ``ra``, ``ta``: addresses as ``'aa:bb:..'`` (``ta`` None without one);
    * ``ssid``: the bytes of the frame's SSID element (None without one;
      the row keeps its first 32) and ``ssid_text`` their text as the tool's
      ``SsidText`` shows it;
    * ``info``, ``airp``: the :class:`MessageInfo` and :class:`AirpInfo`
      records; ``message``: the message name (None when not decoded);
    * ``xml``: the library's XML text when the capture was opened with
      ``xml=True``, else None;
    * :meth:`to_dict`: the frame as ``json.loads`` reads the tool's
      ``json`` line of it.
    """

    __slots__ = ("_row", "_layout", "xml")

    def __init__(self, row: bytes, layout: RowLayout, xml: Optional[str]) -> None:
        self._row = row
        self._layout = layout
        self.xml = xml

    def _get(self, name: str) -> Any:
        f = self._layout[name]
        code = _STRUCT_CODES.get((f.type, f.size))
        if code is None:
            return self._row[f.offset:f.offset + f.size]
        return struct.unpack_from("<" + code, self._row, f.offset)[0]

    def __getattr__(self, name: str) -> Any:
        if name in _ROW_FIELDS:
            value = self._get(name)
            if name in _FLAG_FIELDS:
                return bool(value)
            if name == "data_text_size" and value == -1:
                return None
            return value
        raise AttributeError(name)

    def __dir__(self) -> List[str]:
        return sorted(set(super().__dir__()) | set(_ROW_FIELDS))

    @property
    def raw(self) -> bytes:
        """The row's bytes as the library wrote them."""
        return self._row

    @property
    def time(self) -> Optional[_dt.datetime]:
        """The capture time in UTC, to the microsecond; None beyond the
        year 9999, which datetime cannot hold (``seconds`` has it), and for
        a record without a time (a pcapng simple packet block)."""
        if not self._get("has_time"):
            return None
        try:
            return _dt.datetime.fromtimestamp(self._get("seconds"), _dt.timezone.utc).replace(
                microsecond=self._get("nanoseconds") // 1000 % 1000000)
        except (OverflowError, ValueError, OSError):
            return None

    @property
    def kind(self) -> int:
        """The capture header kind the frame was decoded with (1..4; 0 when not decoded)."""
        return self._get("decode_flags") & KIND_MASK

    @property
    def trailer_mode(self) -> int:
        """The TrailerMode the frame was decoded with."""
        return (self._get("decode_flags") >> TRAILER_MODE_SHIFT) & TRAILER_MODE_MASK

    @property
    def ra(self) -> str:
        """The receiver address, as the DS bits define it."""
        return _text.mac_text(self._get("ra"))

    @property
    def ta(self) -> Optional[str]:
        """The transmitter address, or None when the frame carries none."""
        return _text.mac_text(self._get("ta")) if self._get("has_ta") else None

    @property
    def ssid(self) -> Optional[bytes]:
        """The SSID element's bytes (at most the row's 32), None without one."""
        if not self._get("has_ssid"):
            return None
        return bytes(self._get("ssid")[:min(self._get("ssid_length"), self._layout["ssid"].size)])

    @property
    def ssid_text(self) -> Optional[str]:
        """The SSID element's bytes as text, as the tool's SsidText shows them."""
        ssid = self.ssid
        return None if ssid is None else _text.escaped_text(ssid)

    @property
    def info(self) -> MessageInfo:
        """The frame's MessageInfo record (zero for a damaged frame)."""
        start, _ = self._layout.group("info")
        return MessageInfo(self._row[start:start + MESSAGE_INFO_SIZE])

    @property
    def airp(self) -> AirpInfo:
        """The frame's AirpInfo record (zero for a damaged frame)."""
        start, _ = self._layout.group("airp")
        return AirpInfo(self._row[start:start + AIRP_INFO_SIZE])

    @property
    def message(self) -> Optional[str]:
        """The message name of the frame's type and subtype, None when the
        frame control field was not read (or the frame is damaged)."""
        if self._get("damaged"):
            return None
        code = self.info.TypeSubtypeCode >> 16
        return subtype_name(code) if code & 0x8000 else None

    def to_dict(self) -> Dict[str, Any]:
        """The frame as ``json.loads`` reads the tool's ``json`` line of it.

        A damaged frame's ``damage`` member is None: the row says that the
        capture header is damaged, not why.
        """
        seconds, nanoseconds = self._get("seconds"), self._get("nanoseconds") % 1000000000
        # As the tool writes it: before 1970, the sum of the floored seconds
        # and the fraction.
        if seconds < 0 and nanoseconds:
            text = f"-{-seconds - 1}.{1000000000 - nanoseconds:09d}"
        else:
            text = f"{seconds}.{nanoseconds:09d}"
        time = float(text) if self._get("has_time") else None
        out: Dict[str, Any] = {"frame": self._get("number"), "time": time,
                               "length": self._get("original_length"), "captured": self._get("captured_length")}
        if self._get("damaged"):
            out["damage"] = None
            return out
        out["message"] = self.message
        out["decode"] = {
            "kind": self.kind, "trailer_mode": self.trailer_mode, "header": self._get("header_length"),
            "library_header": self._get("library_header"), "data_pad": self._get("data_pad"),
            "length": self._get("library_length"), "fcs": bool(self._get("fcs_present")),
            "fcs_invalid": bool(self._get("fcs_invalid")), "data_text_size": self.data_text_size,
        }
        info: Dict[str, Any] = {}
        ssid = self.ssid
        for key, value in self.info.to_dict().items():
            info[key] = value
            if key == "Ssid":
                info["SsidBytes"] = None if ssid is None else _text.upper_hex(ssid)
                info["SsidText"] = None if ssid is None else _text.escaped_text(ssid)
        if not self._get("has_signal"):
            info["SignalDbm"] = None
        out["MessageInfo"] = info
        out["AirpInfo"] = self.airp.to_dict()
        return out

    def __repr__(self) -> str:
        return (f"Frame(number={self.number}, time_ns={self.time_ns}, length={self.original_length}, "
                f"message={self.message!r})")


# --- the capture ---

class Capture:
    """An open capture: iterate over it for :class:`Frame` objects, or call
    :meth:`batches` for NumPy arrays of rows viewed in place.

    Made by :func:`open` and :func:`open_memory`; use it in a ``with``
    block, or call :meth:`close`. One thread at a time may read a capture
    (a lock sees to it); different captures read at once, each decoding on
    its own threads with the GIL released.
    """

    def __init__(self, handle: _Handle, layout: RowLayout, path: str, damaged: str, want_xml: bool) -> None:
        self._handle: Optional[_Handle] = handle
        self._layout = layout
        self._lock = threading.Lock()
        self._ended = False
        self._damaged_policy = damaged
        self._want_xml = want_xml
        self.path = path
        self.damage: Optional[str] = None
        self._pending_error: Optional[Tuple[int, str]] = None

    @property
    def dtype(self) -> np.dtype:
        """The dtype of the rows :meth:`batches` gives."""
        return self._layout.dtype

    @property
    def skipped(self) -> int:
        """Frames of link types the library does not adapt, skipped so far."""
        handle = self._require()
        return int(handle.lib.wlandec_capture_skipped(c_void_p(handle.pointer)))

    @property
    def closed(self) -> bool:
        return self._handle is None

    def _require(self) -> _Handle:
        if self._handle is None:
            raise ValueError("wlandec: the capture is closed")
        return self._handle

    def read_batch(self) -> Optional[np.ndarray]:
        """The next batch of rows (a read-only structured array viewing the
        library's memory), or None at the end of the capture.

        A damaged file gives its last frames, then (under ``damaged='raise'``)
        raises :class:`DamagedCaptureError` with the library's message.
        """
        with self._lock:
            handle = self._require()
            while not self._ended:
                batch = c_void_p()
                rc = handle.lib.wlandec_capture_read(c_void_p(handle.pointer), ctypes.byref(batch))
                rows = self._view(handle, batch.value) if batch.value else None
                if rc == END:
                    self._ended = True
                elif rc != OK:
                    self._ended = True
                    message = (handle.lib.wlandec_capture_error(c_void_p(handle.pointer)) or b"").decode(
                        "utf-8", "replace")
                    if rows is not None and len(rows):
                        self._pending_error = (rc, message)
                        return rows
                    self._fail(rc, message)
                    return None
                if rows is not None and len(rows):
                    return rows
            pending, self._pending_error = self._pending_error, None
            if pending is not None:
                self._fail(*pending)
            return None

    def _fail(self, rc: int, message: str) -> None:
        error = capture_error(rc, message, self.path)
        if isinstance(error, DamagedCaptureError):
            self.damage = message
            if self._damaged_policy == "ignore":
                return
            if self._damaged_policy == "warn":
                warnings.warn(message, DamagedCaptureWarning, stacklevel=4)
                return
        raise error

    def _view(self, handle: _Handle, batch: int) -> np.ndarray:
        lib = handle.lib
        count = c_size_t(0)
        rows = lib.wlandec_batch_rows(c_void_p(batch), ctypes.byref(count))
        xml_size = c_size_t(0)
        xml = lib.wlandec_batch_xml(c_void_p(batch), ctypes.byref(xml_size)) if self._want_xml else None
        owner = BatchMemory(lib, batch, rows or 0, count.value, self._layout.itemsize,
                            (xml or 0, xml_size.value))
        if count.value == 0 or not rows:
            owner.count = 0
            return np.empty(0, self._layout.dtype)
        return np.asarray(owner).view(self._layout.dtype)

    def _read_columns(self, requests: Sequence[Tuple[int, int, int, int, bool]]) -> Optional[ColumnsMemory]:
        """The whole capture's columns, each (offset, length, offset2,
        length2, dictionary) of the row, written by the decoding threads
        (wlandec_capture_columns); damage acts as the policy says. None for
        a capture already read from."""
        with self._lock:
            handle = self._require()
            if self._ended:
                return None
            self._ended = True
            array = (_native.ColumnRequest * max(1, len(requests)))()
            for i, (offset, length, offset2, length2, dictionary) in enumerate(requests):
                array[i] = _native.ColumnRequest(offset, length, offset2, length2, int(dictionary))
            columns = c_void_p()
            rc = handle.lib.wlandec_capture_columns(c_void_p(handle.pointer), array, len(requests),
                                                    ctypes.sizeof(_native.ColumnRequest), ctypes.byref(columns))
            owner = ColumnsMemory(handle.lib, columns.value) if columns.value else None
            if rc != OK:
                message = (handle.lib.wlandec_capture_error(c_void_p(handle.pointer)) or b"").decode(
                    "utf-8", "replace")
                self._fail(rc, message or "wlandec: the columns could not be built")
            return owner

    def batches(self) -> "Iterator[np.ndarray]":
        """Batches of rows in file order, each a read-only NumPy structured
        array (dtype :func:`row_dtype`) that views the library's memory
        without copying. A batch stays valid as long as any array (or view
        of one) refers to it, after the capture is closed too.

        >>> with wlandec.open("capture.pcap") as capture:          # doctest: +SKIP
        ...     for rows in capture.batches():
        ...         codes = rows['info']['TypeSubtypeCode'].astype(np.uint32) >> 16
        ...         beacons = rows[codes == 0x8008]
        """
        return _Batches(self)

    @overload
    def records(self, columns: Optional[Sequence[str]] = None, *,
                named: Literal[False] = False) -> Iterator[Dict[str, Any]]: ...

    @overload
    def records(self, columns: Optional[Sequence[str]] = None, *,
                named: Literal[True]) -> Iterator[Tuple[Any, ...]]: ...

    def records(self, columns: Optional[Sequence[str]] = None, *,
                named: bool = False) -> Union[Iterator[Dict[str, Any]], Iterator[Tuple[Any, ...]]]:
        """The frames as plain Python rows, one per frame in file order:
        ``dict`` objects (or, with ``named=True``, named tuples whose fields
        are the names with dots as underscores, ``MessageInfo_Bssid``).

        Keys and values are those of :func:`frames_table` (``columns`` picks
        them as there; default: its default columns) as plain Python
        objects: ints, floats, bools, texts (addresses, SSIDs, the message
        name), tuples of rates, None where the table has a missing value;
        ``time`` is an aware ``datetime`` in UTC (microseconds). They are
        built from whole batches, column by column, with no Python code per
        frame but the making of the row: over a million frames a second for
        a few columns, where :meth:`Frame.to_dict` makes some thousands.
        Needs pandas. A damaged file gives its frames up to the damage, then
        acts as the capture's ``damaged`` policy says.

        >>> with wlandec.open("capture.pcap") as capture:               # doctest: +SKIP
        ...     for r in capture.records(["frame", "MessageInfo.Bssid", "MessageInfo.SignalDbm"]):
        ...         print(r["frame"], r["MessageInfo.Bssid"], r["MessageInfo.SignalDbm"])
        """
        from ._table import records
        return records(self, columns, named)  # type: ignore[return-value]

    def __iter__(self) -> Iterator[Frame]:
        layout = self._layout
        for rows in self.batches():
            owner = batch_owner(rows) if self._want_xml else None
            raw = rows.view(np.uint8).reshape(len(rows), layout.itemsize) if len(rows) else rows
            xml_offsets = rows["xml_offset"].tolist() if owner is not None else None
            xml_lengths = rows["xml_length"].tolist() if owner is not None else None
            for i in range(len(rows)):
                text = owner.xml_text(xml_offsets[i], xml_lengths[i]) if owner is not None else None
                yield Frame(raw[i].tobytes(), layout, text)

    def close(self) -> None:
        """Closes the capture (its file and threads); batches still viewed
        keep their memory."""
        with self._lock:
            if self._handle is not None:
                self._handle.close()
            self._handle = None

    def __enter__(self) -> "Capture":
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def __repr__(self) -> str:
        return f"<wlandec.Capture {self.path!r}{' closed' if self.closed else ''}>"


class _Batches:
    """The iterator of Capture.batches: a class, not a generator, so that no
    suspended frame holds the batch last handed out once its caller lets go."""

    def __init__(self, capture: Capture) -> None:
        self._capture = capture

    def __iter__(self) -> "_Batches":
        return self

    def __next__(self) -> np.ndarray:
        rows = self._capture.read_batch()
        if rows is None:
            raise StopIteration
        return rows


def _check_policy(damaged: str) -> str:
    if damaged not in DAMAGED_POLICIES:
        raise UsageError(f"wlandec: damaged must be one of {', '.join(DAMAGED_POLICIES)}, not {damaged!r}")
    return damaged


def open_capture(path: PathLike, threads: Optional[int] = None, fcs: Union[str, bool, None] = "auto", *,
                 kind: Optional[Kind] = None, trailer_mode: int = 0, xml: bool = False, libpcap: bool = False,
                 frames: FrameSelection = None, select: Optional[Sequence[Union[str, bytes]]] = None,
                 type: Optional[Union[str, int]] = None, subtype: Optional[Union[str, int]] = None,
                 bssid: Optional[str] = None, ssid: Optional[Union[str, bytes]] = None,
                 address: Optional[str] = None, bpf: Optional[str] = None, start_offset: int = 0,
                 end_offset: int = 0, start_frame: int = 0, fcs_verdicts: Optional[str] = None,
                 damaged: str = "raise") -> Capture:
    """Opens a pcap or pcapng capture (a path, or ``'-'`` for standard input).

    Options, as the ``wlandec`` tool has them:

    * ``threads``: decoding threads (None or 0: all cores); frames come out
      in file order whatever the count;
    * ``fcs``: ``'auto'`` (default), ``'yes'``/True or ``'no'``/False, for
      frames whose capture header does not say whether they end in an FCS;
    * ``kind``, ``trailer_mode``: pass each packet unchanged to the library
      with this capture header kind (1..4 or ``'ppi'``, ``'metadata'``,
      ``'radiotap'``, ``'none'``) and TrailerMode;
    * ``xml``: build each frame's XML text (:attr:`Frame.xml`, :func:`batch_xml`);
    * ``libpcap``: read every record of a plain pcap file through libpcap;
    * ``frames``: frame numbers to take: ``"10-20,5,100-"``, an int, a
      ``range``, or a list of those and ``(first, last)`` pairs (None: open);
    * ``type``, ``subtype``, ``bssid``, ``ssid``, ``address``, ``bpf``: the
      tool's selections (``select`` takes them spelled ``"type=mgmt"``);
    * ``start_offset``, ``end_offset``, ``start_frame``, ``fcs_verdicts``: a
      part of the file, read with the whole file's FCS verdicts (see
      :func:`index` and :meth:`CaptureIndex.parts`);
    * ``damaged``: what a damaged file does after its last good frame:
      ``'raise'`` :class:`DamagedCaptureError` (default), ``'warn'`` or
      ``'ignore'`` (the message stays in :attr:`Capture.damage`).

    >>> with wlandec.open("tests/data/captures/wiki-nokia-join.pcap") as capture:  # doctest: +SKIP
    ...     for frame in capture:
    ...         if frame.message == "Management_Beacon_Messages":
    ...             print(frame.number, frame.info.Bssid, frame.info.SsidString)
    """
    _check_policy(damaged)
    options = _Options(threads=threads, fcs=fcs, kind=kind, trailer_mode=trailer_mode, xml=xml, libpcap=libpcap,
                       frames=frames, select=select, type=type, subtype=subtype, bssid=bssid, ssid=ssid,
                       address=address, bpf=bpf, start_offset=start_offset, end_offset=end_offset,
                       start_frame=start_frame, fcs_verdicts=fcs_verdicts)
    raw, text = _path_arg(path)
    lib = _native.capture().cdll
    layout = row_layout()
    pointer = c_void_p()
    error = ctypes.create_string_buffer(ERROR_SIZE)
    rc = lib.wlandec_capture_open(raw, options.pointer, ctypes.byref(pointer), error, ERROR_SIZE)
    if rc != OK or not pointer.value:
        raise capture_error(rc if rc != OK else -2, _error_text(error), text)
    return Capture(_Handle(pointer.value, lib, (options,)), layout, text, damaged, xml)


def open_memory(data: Union[bytes, bytearray, memoryview], threads: Optional[int] = None,
                fcs: Union[str, bool, None] = "auto", **options: Any) -> Capture:
    """Opens a capture held in memory (any bytes-like object, not copied;
    kept alive by the capture). The options are those of :func:`open`.

    >>> data = pathlib.Path("capture.pcap").read_bytes()     # doctest: +SKIP
    >>> frames = list(wlandec.open_memory(data))
    """
    damaged = _check_policy(options.pop("damaged", "raise"))
    opts = _Options(threads=threads, fcs=fcs, **options)
    view = np.frombuffer(data, dtype=np.uint8) if memoryview(data).nbytes else np.zeros(0, np.uint8)
    lib = _native.capture().cdll
    layout = row_layout()
    pointer = c_void_p()
    error = ctypes.create_string_buffer(ERROR_SIZE)
    rc = lib.wlandec_capture_open_memory(c_void_p(view.ctypes.data), view.size, opts.pointer,
                                         ctypes.byref(pointer), error, ERROR_SIZE)
    if rc != OK or not pointer.value:
        raise capture_error(rc if rc != OK else -2, _error_text(error), None)
    return Capture(_Handle(pointer.value, lib, (opts, view, data)), layout, "<memory>", damaged,
                   bool(options.get("xml")))


def open_options(**options: Any) -> _Options:
    """Options for the statistics calls, checked as :func:`open` checks them."""
    return _Options(**options)

"""Captures as pandas DataFrames, column by column from whole batches.

Each batch's fields are copied out as columns (strided reads of the rows,
no Python per frame) and the batch is freed at once, so memory follows the
table, not the file. Fields of bytes (addresses, SSIDs, rate lists, bit
masks) are turned into integer keys, grouped by value with a hash table,
and each distinct value is formatted once: a capture holds few distinct
addresses and SSIDs, and a Python string per frame and column would cost
more than all the rest.
"""

from __future__ import annotations

import datetime as _dt
import functools
import keyword
import os
import warnings
from collections import namedtuple
from concurrent.futures import ThreadPoolExecutor
from typing import TYPE_CHECKING, Any, Callable, Dict, Iterator, List, NamedTuple, Optional, Sequence, Tuple, Union

import numpy as np

from . import _text
from ._capture import (FIELD_CSV, FIELD_DERIVED, FIELD_INTERNAL, FIELD_LAYOUT, FIELD_TABLE, TEXT_VALUE_SIZE, Capture,
                       ColumnInfo, PathLike, RowLayout, column_table, open_capture, row_layout,
                       row_text_values)
from ._decode import KIND_MASK, TRAILER_MODE_MASK, TRAILER_MODE_SHIFT, subtype_name
from ._errors import DamagedCaptureError, DamagedCaptureWarning, UsageError

if TYPE_CHECKING:
    import pandas


def _pandas() -> Any:
    try:
        import pandas
    except ImportError as e:  # pragma: no cover - depends on the installation
        raise ImportError("wlandec.frames_table needs pandas (Debian: apt-get install python3-pandas)") from e
    return pandas


class Column(NamedTuple):
    """A column of :func:`frames_table`: its name, how it is built, the row
    field it comes from, whether ``columns=None`` includes it, the row field
    that says its value is there (None: always), other row fields its
    build reads, and an enumeration's labels by value (None: a gap)."""

    name: str
    kind: str
    source: str
    default: bool = True
    presence: Optional[str] = None
    needs: Tuple[str, ...] = ()
    labels: Tuple[Optional[str], ...] = ()  # an enumeration's labels by value
    field: int = -1  # a text column: its row of the column table


# How a column's values are formed where the table's kind alone does not
# say: members the tool writes in a form of their own, and the frame facts
# formed from several fields of the row as csv forms them.
_FORMS: Dict[str, Tuple[str, Tuple[str, ...]]] = {
    "message": ("message", ()),
    "decode.kind": ("kind", ()),
    "decode.trailer_mode": ("trailer_mode", ()),
    "MessageInfo.SsidBytes": ("element_hex", ()),
    "MessageInfo.SsidText": ("element_text", ()),
    "MessageInfo.Rates": ("rates", ()),
    "MessageInfo.CaptureRate": ("rate", ()),
    "type": ("code_type", ()),
    "subtype": ("code_subtype", ()),
    "ssid": ("element_text", ()),
    "ssid_hex": ("element_hex", ()),
    "retry": ("retry", ("damaged",)),
    "fcs_status": ("fcs_status", ("fcs_present", "damaged")),
    "sequence": ("sequence", ("damaged", "frame_type")),
    # The exchange's facts that csv writes from one field.
    "key_replay_counter": ("present_uint64", ()),
    "pmkid": ("present_hex", ()),
}
# The builds of the table's kinds: an enumeration is a Categorical of its
# labels (json writes the integers they stand for), a flag a bool; text and
# bytes of the records are their fixed-size fields. A kind's column with a
# presence byte is missing (NA) where the byte is zero.
_KIND_FORMS = {"int": "int", "uint": "int", "enum": "enum", "bool": "bool", "mac": "mac", "time": "time",
               "text": "ssid", "bytes": "hex"}
GROUPS = ("decode", "MessageInfo", "AirpInfo")


def _column_of(info: ColumnInfo, name: str, layout: Dict[Tuple[int, int], str], at: Dict[int, str],
               default: bool, index: int = -1) -> Column:
    if name not in _FORMS and info.flags & FIELD_DERIVED and info.flags & FIELD_CSV:
        # Formed from several fields, by the library's own csv writer of it on
        # the decoding threads: codes into its distinct texts.
        return Column(name, "text_" + info.kind, f"text#{index}", default, labels=info.labels, field=index)
    source = info.name if info.flags & FIELD_LAYOUT else layout[(info.offset, info.size)]
    kind, needs = _FORMS.get(name) or (_KIND_FORMS[info.kind], ())
    if kind == "int" and info.kind == "uint" and info.type == "i":
        kind = "uint"
    presence = at[info.presence] if info.nullable and info.presence is not None else None
    if presence is not None and kind == "int":
        kind = "present_int"
    return Column(name, kind, source, default, presence, needs, info.labels if kind == "enum" else ())


def _json_rows(table: Tuple[ColumnInfo, ...]) -> List[ColumnInfo]:
    """The rows of the json line's members in the order the tool writes
    them: the frame's own figures, what is derived from them, the groups in
    the table's order, and damaged last (for the damage member that stands
    for it)."""
    def place(c: ColumnInfo) -> int:
        if c.json_path == "damaged":
            return 3
        if "." in (c.json_path or ""):
            return 2
        return 1 if c.flags & FIELD_DERIVED else 0

    return sorted((c for c in table if c.json_path is not None), key=place)


@functools.lru_cache(maxsize=None)
def _columns_of(table: Tuple[ColumnInfo, ...]) -> Tuple[Column, ...]:
    layout_rows = [c for c in table if c.flags & FIELD_LAYOUT]
    layout = {(c.offset, c.size): c.name for c in layout_rows}
    at = {c.offset: c.name for c in layout_rows if c.size == 1}
    out: Dict[str, Column] = {}

    index = {id(c): i for i, c in enumerate(table)}

    def add(info: ColumnInfo, name: str) -> None:
        if name not in out:
            out[name] = _column_of(info, name, layout, at, bool(info.flags & FIELD_TABLE), index[id(info)])

    # The frame facts first (the default ones marked so in the table), as
    # csv names them; then the json line's members, as the tool writes
    # them; then the figures of the row both leave out.
    for c in table:
        if c.flags & (FIELD_CSV | FIELD_TABLE):
            add(c, c.name)

    for c in _json_rows(table):
        add(c, c.json_path or c.name)
    for c in layout_rows:
        if c.json_path is None and not c.flags & FIELD_INTERNAL and c.kind in ("int", "uint", "bool", "mac"):
            add(c, c.name)
    defaults = [c for c in out.values() if c.default]
    return tuple(defaults + [c for c in out.values() if not c.default])


def table_columns() -> Tuple[Column, ...]:
    """The columns of :func:`frames_table`, from the capture library's column
    table: the frame facts (the default columns first), then the members of
    the tool's ``json`` lines, named by their path joined with dots as
    ``pandas.json_normalize`` names them, then the row's other figures."""
    return _columns_of(column_table())


@functools.lru_cache(maxsize=None)
def _record_names(table: Tuple[ColumnInfo, ...]) -> Tuple[str, ...]:
    return tuple(c.json_path or c.name for c in _json_rows(table))


def _by_name() -> Dict[str, Column]:
    return {c.name: c for c in table_columns()}


def column_names(all_columns: bool = False, records: bool = False) -> List[str]:
    """The names of the columns :func:`frames_table` builds by default (or
    every column it can build; or with ``records``, the default ones and
    the members of the tool's json lines, in their order).

    >>> wlandec.column_names()[:4]                            # doctest: +SKIP
    ['frame', 'time', 'type', 'subtype']
    """
    if records:
        shown = _record_names(column_table())
        return [c.name for c in table_columns() if c.default and c.name not in shown] + list(shown)
    return [c.name for c in table_columns() if c.default or all_columns]


def _select(names: Optional[Sequence[str]], records: bool = False) -> List[Column]:
    every = table_columns()
    if names is None:
        if records:
            by_name = _by_name()
            return [by_name[n] for n in column_names(records=True)]
        return [c for c in every if c.default]
    if isinstance(names, str):
        names = [names]
    by_name = _by_name()
    out: List[Column] = []
    for name in names:
        if name in by_name:
            picked = [by_name[name]]
        elif name in GROUPS:
            picked = [c for c in every if c.name.startswith(name + ".")]
        else:
            raise UsageError(f"wlandec: no column {name!r}; the columns are {', '.join(column_names(True))} "
                             f"(or a group: {', '.join(GROUPS)})")
        out += [c for c in picked if c not in out]
    return out


# --- reading fields out of the rows ---

class _Source(NamedTuple):
    """What a column needs from the rows: a field's values, or the integer
    words that hold a field of bytes."""

    key: str
    offset: int
    size: int
    how: str  # 'value' or 'words'
    dtype: Any
    width: int = 1  # words
    offset2: int = 0  # the library's dictionary: a second field of the value
    size2: int = 0
    text: int = 0  # 'text': the column table's row + 1 whose csv text is the value


class _Coded(NamedTuple):
    """A field of bytes as the library's columns give it: each row's code
    into the distinct values, in the order they first appear."""

    codes: np.ndarray
    values: List[bytes]


def _word_plan(offset: int, size: int, itemsize: int) -> List[Tuple[int, int, int]]:
    """(read offset, right shift, mask) of each little-endian 64-bit word of
    a byte field. The last word ends at the field's end, so that no read
    leaves the field's row; a field under 8 bytes is masked or shifted out
    of the word that holds it."""
    if size <= 8:
        if offset + 8 <= itemsize:
            return [(offset, 0, (1 << (8 * size)) - 1)]
        return [(offset + size - 8, 8 * (8 - size), 0)]
    count = (size + 7) // 8
    return [(offset + 8 * j, 0, 0) for j in range(count - 1)] + [(offset + size - 8, 0, 0)]


def _bytes_of_words(words: Sequence[int], size: int) -> bytes:
    """The field's bytes back from the words _word_plan read."""
    if size <= 8:
        return int(words[0]).to_bytes(8, "little")[:size]
    head = b"".join(int(w).to_bytes(8, "little") for w in words[:-1])
    last = int(words[-1]).to_bytes(8, "little")
    return head + last[8 * (len(words) - 1) - (size - 8):]


class _Run(NamedTuple):
    """Reads of one size at evenly spaced offsets of a row: one strided copy
    per batch takes them all (a batch's rows cost a few calls, not one per
    field)."""

    offset: int
    step: int
    reads: int
    size: int


def _runs(reads: Sequence[Tuple[int, int]]) -> List[_Run]:
    """The (offset, size) reads grouped into runs, each read in one."""
    runs: List[_Run] = []
    for offset, size in sorted(set(reads), key=lambda r: (r[1], r[0])):
        last = runs[-1] if runs else None
        if last is not None and last.size == size:
            end = last.offset + last.step * (last.reads - 1)
            step = last.step if last.reads > 1 else offset - last.offset
            if offset - end == step and step > 0:
                runs[-1] = _Run(last.offset, step, last.reads + 1, size)
                continue
        runs.append(_Run(offset, 0, 1, size))
    return runs


class _Reader:
    """Copies the reads a table needs out of each batch, run by run, into
    (reads, rows) arrays whose rows are the columns, then joins the batches."""

    def __init__(self, reads: Sequence[Tuple[int, int]], itemsize: int) -> None:
        self.itemsize = itemsize
        self.runs = _runs(reads)
        self.where: Dict[Tuple[int, int], Tuple[int, int]] = {}
        for i, run in enumerate(self.runs):
            for j in range(run.reads):
                self.where[(run.offset + j * run.step, run.size)] = (i, j)
        self.parts: List[List[np.ndarray]] = [[] for _ in self.runs]

    def add(self, rows: np.ndarray) -> None:
        count = len(rows)
        raw = rows.view(np.uint8)
        for run, parts in zip(self.runs, self.parts):
            dtype = np.dtype(f"<u{run.size}")
            source: np.ndarray = np.ndarray((count, run.reads), dtype=dtype, buffer=raw, offset=run.offset,
                                            strides=(self.itemsize, run.step))
            part = np.empty((run.reads, count), dtype=dtype)
            part[...] = source.T
            parts.append(part)

    def finish(self) -> Dict[Tuple[int, int], np.ndarray]:
        """Each read's values over all batches (little-endian unsigned)."""
        joined = []
        for run, parts in zip(self.runs, self.parts):
            if parts:
                joined.append(np.concatenate(parts, axis=1) if len(parts) > 1 else parts[0])
            else:
                joined.append(np.empty((run.reads, 0), dtype=f"<u{run.size}"))
        self.parts = []
        return {read: joined[i][j] for read, (i, j) in self.where.items()}


def _source_reads(s: "_Source", itemsize: int) -> List[Tuple[int, int]]:
    if s.how == "value":
        return [(s.offset, s.size)]
    return [(at, 8) for at, _, _ in _word_plan(s.offset, s.size, itemsize)]


def _source_values(s: "_Source", itemsize: int, values: Dict[Tuple[int, int], np.ndarray]) -> Any:
    """A source's array (or words) from the reads."""
    if s.how == "value":
        return values[(s.offset, s.size)].view(s.dtype)
    words = []
    for at, shift, mask in _word_plan(s.offset, s.size, itemsize):
        w = values[(at, 8)]
        if shift:
            w = w >> np.uint64(shift)
        elif mask:
            w = w & np.uint64(mask)
        words.append(w.astype(np.uint64, copy=False))
    return words


class _TextReader:
    """The text columns' values of each batch of rows, by the library's csv
    text of each row (wlandec_frame_row_text), then as codes into their
    distinct values, as the library's columns give them."""

    def __init__(self, sources: Sequence["_Source"]) -> None:
        self.sources = [s for s in sources if s.how == "text"]
        self.values: Dict[str, List[bytes]] = {s.key: [] for s in self.sources}

    def add(self, rows: np.ndarray) -> None:
        for s in self.sources:
            self.values[s.key] += row_text_values(rows, s.text - 1)

    def finish(self) -> Dict[str, "_Coded"]:
        out = {}
        for key, values in self.values.items():
            codes, distinct = _pandas().factorize(np.array(values, dtype=object))
            out[key] = _Coded(np.asarray(codes, dtype=np.int32), list(distinct))
        self.values = {s.key: [] for s in self.sources}
        return out


# --- grouping byte fields by value ---

_LAST_NS_SECOND = np.uint64(np.iinfo(np.int64).max // 1000000000 - 1)
_MIX = (np.uint64(0x9E3779B97F4A7C15), np.uint64(0xBF58476D1CE4E5B9), np.uint64(31))


def _factorize(words: List[np.ndarray]) -> Tuple[np.ndarray, List[List[int]]]:
    """Codes of each row's value and the words of each distinct value.

    One word is its own key. Longer fields are grouped by a 64-bit mix of
    their words, and every row is then compared with its group's first
    member word by word: on a collision (never seen, but possible) the
    grouping falls back to an exact sort.
    """
    pd = _pandas()
    if len(words) == 1:
        codes, uniques = pd.factorize(words[0])
        return codes, [[int(u)] for u in uniques.tolist()]
    h = words[0] * _MIX[0]
    for w in words[1:]:
        h ^= w
        h *= _MIX[1]
        h ^= h >> _MIX[2]
    codes, uniques = pd.factorize(h)
    representative = np.empty(len(uniques), np.intp)
    representative[codes] = np.arange(len(codes))
    if all(np.array_equal(w, w[representative][codes]) for w in words):
        return codes, [[int(w[r]) for w in words] for r in representative.tolist()]
    stacked = np.stack(words, axis=1)
    distinct, codes = np.unique(stacked, axis=0, return_inverse=True)
    return codes.ravel(), distinct.tolist()


def _code_dtype(categories: int) -> Any:
    """The narrowest codes of a Categorical of that many categories: what
    pandas would convert wider codes to, a copy of the column saved."""
    return np.int8 if categories < 127 else np.int16 if categories < 32767 else np.int32


def _from_codes(codes: np.ndarray, categories: Sequence[str]) -> Any:
    pd = _pandas()
    return pd.Categorical.from_codes(codes, dtype=pd.CategoricalDtype(pd.Index(categories, dtype=object)))


def _categorical(codes: np.ndarray, labels: Sequence[Optional[str]], missing: Optional[np.ndarray] = None) -> Any:
    """A Categorical of sorted distinct labels (None: missing) from codes
    into labels, which may repeat (a code of -1: missing, and so is a row
    where missing is True)."""
    categories = sorted({t for t in labels if t is not None})
    position = {t: i for i, t in enumerate(categories)}
    dtype = _code_dtype(len(categories))
    remap = np.array([position[t] if t is not None else -1 for t in labels] + [-1], dtype=dtype)
    final = np.take(remap, codes) if len(codes) else np.empty(0, dtype)
    if missing is not None:
        np.putmask(final, missing, -1)
    return _from_codes(final, categories)


def _enumeration(v: np.ndarray, labels: Sequence[Optional[str]], missing: Optional[np.ndarray]) -> Any:
    """A Categorical of an enumeration's labels in the order of their values
    (all of them, seen or not); a value without a label is named by its
    number, after them."""
    categories = [t for t in labels if t is not None]
    low = int(v.min()) if len(v) else 0
    high = int(v.max()) if len(v) else -1
    if high - low < (1 << 16) and v.dtype.itemsize <= 4:
        # The values seen, by a table over their range rather than a sort of
        # every frame's; each frame's code then one lookup.
        at = np.subtract(v, low, dtype=np.int64) if low else v
        seen = np.zeros(high - low + 1, dtype=bool)
        seen[at] = True
        values = (np.flatnonzero(seen) + low).tolist()
        extra = [x for x in values if not 0 <= x < len(labels) or labels[x] is None]
        position = {x: i for i, x in enumerate([i for i, t in enumerate(labels) if t is not None])}
        categories += [str(x) for x in extra]
        position.update({x: len(categories) - len(extra) + i for i, x in enumerate(extra)})
        lookup = np.full(high - low + 1, -1, dtype=_code_dtype(len(categories)))
        lookup[[x - low for x in values]] = [position[x] for x in values]
        codes = lookup[at]
        if missing is not None:
            codes[missing] = -1
        return _from_codes(codes, categories)
    lookup = np.full(len(labels), -2, dtype=_code_dtype(len(categories) + 1))
    lookup[[i for i, t in enumerate(labels) if t is not None]] = np.arange(len(categories))
    codes = np.full(len(v), -2, dtype=lookup.dtype)
    inside = (v >= 0) & (v < len(labels))
    codes[inside] = lookup[v[inside]]
    unlabelled = codes == -2
    if unlabelled.any():
        extra_values, where = np.unique(v[unlabelled], return_inverse=True)
        categories += [str(x) for x in extra_values.tolist()]
        codes = codes.astype(_code_dtype(len(categories)))
        codes[unlabelled] = len(categories) - len(extra_values) + where
    if missing is not None:
        codes[missing] = -1
    return _from_codes(codes, categories)


def _coded(v: Any, size: int) -> Tuple[np.ndarray, List[bytes]]:
    """Codes of a field of bytes and its distinct values, from the library's
    dictionary or grouped here from the words of the rows."""
    if isinstance(v, _Coded):
        return v.codes, v.values
    codes, distinct = _factorize(v)
    return codes, [_bytes_of_words(d, size) for d in distinct]


def _byte_labels(v: Any, size: int, label: Callable[[bytes], Optional[str]]) -> Any:
    codes, distinct = _coded(v, size)
    return _categorical(codes, [label(d) for d in distinct])


def _ssid_label(field: bytes) -> str:
    return _text.ssid_text(_text.ssid_bytes(field))


def _rates_tuple(span: bytes) -> Tuple[float, ...]:
    count = int.from_bytes(span[:4], "little", signed=True)
    return _text.rates_mbps(count, list(span[4:]))


def _csv_text(value: bytes) -> Optional[str]:
    """A text column's value (its length, its bytes) as the text csv shows,
    unquoted; None for an empty field."""
    text = value[1:1 + value[0]].decode("utf-8", "replace")
    if len(text) >= 2 and text[0] == '"' and text[-1] == '"':
        text = text[1:-1].replace('""', '"')
    return text or None


def _text_column(column: Column, v: Any) -> Any:
    """A text column in the form of its kind: an enumeration as a categorical
    of its labels in their order, numbers and flags as nullable arrays, any
    other text as a categorical of its distinct texts."""
    pd = _pandas()
    codes, distinct = _coded(v, TEXT_VALUE_SIZE)
    texts = [_csv_text(d) for d in distinct]
    kind = column.kind[len("text_"):]
    if kind == "enum" and column.labels:
        categories = [t for t in column.labels if t]
        categories += sorted({t for t in texts if t is not None and t not in categories})
        position = {t: i for i, t in enumerate(categories)}
        # Codes as narrow as pandas keeps them: no wide column to convert.
        dtype = _code_dtype(len(categories))
        remap = np.array([position[t] if t is not None else -1 for t in texts] + [-1], dtype=dtype)
        final = np.take(remap, codes) if len(codes) else np.empty(0, dtype)
        return pd.Categorical.from_codes(final, categories=pd.Index(categories, dtype=object))
    if kind in ("int", "uint", "bool", "float"):
        # Indices of the platform's width: take converts int32 ones itself,
        # per call and several times slower than one conversion (1 M frames:
        # 2.5 ms a take of 8-byte values against 0.6 ms).
        codes = np.asarray(codes, dtype=np.intp)
        missing = np.array([t is None for t in texts] + [True], dtype=bool)
        if kind == "float":
            numbers = np.array([float(t) if t is not None else np.nan for t in texts] + [np.nan])
            return np.take(numbers, codes) if len(codes) else np.empty(0)
        if kind == "bool":
            flags = np.array([t in ("1", "true") for t in texts] + [False], dtype=bool)
            return pd.arrays.BooleanArray(np.take(flags, codes), np.take(missing, codes))
        numbers = np.array([int(t) if t is not None else 0 for t in texts] + [0], dtype=np.int64)
        return pd.arrays.IntegerArray(np.take(numbers, codes), np.take(missing, codes))
    return _categorical(np.asarray(codes), texts)


def _build(column: Column, data: Dict[str, Any], sizes: Dict[str, int]) -> Any:
    pd = _pandas()
    kind = column.kind
    v: Any = data.get(column.source)
    if kind.startswith("text_"):
        return _text_column(column, v)
    if kind == "int":
        return v
    if kind == "uint":
        return v.view(np.uint32) if v.dtype.itemsize == 4 else v
    if kind == "bool":
        flags = v != 0
        return flags if column.presence is None else pd.arrays.BooleanArray(flags, data[column.presence] == 0)
    if kind == "enum":
        return _enumeration(v, column.labels, None if column.presence is None else data[column.presence] == 0)
    if kind == "time":
        # datetime64[ns] spans 1677 to April 2262; other times (whose time_ns
        # may have wrapped, too) are NaT, their seconds in the row, and so are
        # records without a time (pcapng simple packet blocks). The
        # nanoseconds are UTC as they stand: no conversion, and no copy where
        # every frame has its time.
        seconds = data["seconds"].view(np.int64)
        last = np.int64(_LAST_NS_SECOND)
        timed = (seconds <= last) & (seconds >= -last) & (data["has_time"] != 0)
        ns = v.view(np.int64)
        if not timed.all():
            ns = np.where(timed, ns, np.iinfo(np.int64).min)
        return pd.arrays.DatetimeArray(ns.view("M8[ns]"), dtype=pd.DatetimeTZDtype(tz="UTC"))
    if kind == "kind":
        return (v & KIND_MASK).astype(np.int32, copy=False)
    if kind == "trailer_mode":
        return ((v >> TRAILER_MODE_SHIFT) & TRAILER_MODE_MASK).astype(np.int32, copy=False)
    if kind in ("code_type", "code_subtype"):
        # The upper half of the code, each value's second 16 bits (little-endian).
        code = v.view(np.uint16)[1::2]
        value = (code >> np.uint16(8)) & np.uint16(3) if kind == "code_type" else code & np.uint16(0xF)
        return pd.arrays.IntegerArray(value.astype(np.int32), code < np.uint16(0x8000))
    if kind == "retry":
        return pd.arrays.BooleanArray((v & 0x08) != 0, data["damaged"] != 0)
    if kind == "fcs_status":
        # By (invalid, present, damaged): bad, good, none; missing when damaged.
        verdict = np.array([2, 1, 0, 1, -1, -1, -1, -1], dtype=np.int8)
        key = (v != 0).view(np.uint8) | ((data["fcs_present"] != 0).view(np.uint8) << np.uint8(1))
        key |= (data["damaged"] != 0).view(np.uint8) << np.uint8(2)
        return _from_codes(verdict[key], ["good", "bad", "none"])
    if kind == "sequence":
        kept = (data["damaged"] == 0) & ((data["frame_type"] == 0) | (data["frame_type"] == 2))
        return pd.arrays.IntegerArray(v.astype(np.int32), ~kept)
    if kind == "present_int":
        return pd.arrays.IntegerArray(v.astype(np.int32), data[column.presence] == 0)
    if kind in ("element_hex", "element_text") and _ELEMENT in data:
        # The element's bytes, then its length and presence, as one value.
        size = sizes[column.source]
        form = _text.upper_hex if kind == "element_hex" else _text.escaped_text
        codes, distinct = data[_ELEMENT]
        return _categorical(codes, [form(d[:min(d[size], size)]) if d[size + 1] else None for d in distinct])
    if kind in ("element_hex", "element_text"):
        # One key of the element's bytes, its length and its presence.
        presence = data["ssid_length"].astype(np.uint64) | (data["has_ssid"].astype(np.uint64) << np.uint64(8))
        codes, distinct = _factorize(list(v) + [presence])
        size = sizes[column.source]
        form = _text.upper_hex if kind == "element_hex" else _text.escaped_text
        labels = []
        for d in distinct:
            length, present = d[-1] & 0xFF, d[-1] >> 8
            labels.append(form(_bytes_of_words(d[:-1], size)[:min(length, size)]) if present else None)
        return _categorical(codes, labels)
    if kind == "present_uint64":
        return pd.arrays.IntegerArray(v.astype(np.uint64), data[column.presence] == 0)
    if kind == "present_hex":
        cat = _byte_labels(v, sizes[column.source], _text.upper_hex)
        codes = np.asarray(cat.codes).copy()
        codes[data[column.presence] == 0] = -1
        return pd.Categorical.from_codes(codes, categories=cat.categories)
    if kind == "rate":
        return v * 0.5
    if kind == "message":
        # The upper half of the code is 16 bits: its distinct values by a
        # count over all of them rather than a hash of each frame's.
        # (Little-endian: the upper half is each value's second 16 bits.)
        upper = v.view(np.uint16)[1::2]
        present = np.zeros(1 << 16, dtype=bool)
        present[upper] = True
        seen = np.flatnonzero(present)
        names = [subtype_name(int(c)) if int(c) & 0x8000 else None for c in seen.tolist()]
        categories = sorted({t for t in names if t is not None})
        position = {t: i for i, t in enumerate(categories)}
        lookup = np.full(1 << 16, -1, dtype=_code_dtype(len(categories)))
        lookup[seen] = [position[t] if t is not None else -1 for t in names]
        return _from_codes(lookup[upper], categories)
    if kind == "mac":
        codes, distinct = _coded(v, 6)
        missing = None if column.presence is None else data[column.presence] == 0
        return _categorical(codes, [_text.mac_text(d) for d in distinct], missing)
    if kind == "ssid":
        return _byte_labels(v, sizes[column.source], _ssid_label)
    if kind == "hex":
        return _byte_labels(v, sizes[column.source], _text.upper_hex)
    if kind == "rates":
        key = column.source + "+count"
        codes, distinct = _coded(data[key], sizes[key])
        objects = np.empty(len(distinct) + 1, dtype=object)
        for i, d in enumerate(distinct):
            objects[i] = _rates_tuple(d)
        return objects[codes] if len(codes) else np.empty(0, dtype=object)
    raise AssertionError(kind)


# The key of the SSID element's bytes with its length and presence, where the
# library's dictionary groups them.
_ELEMENT = "ssid@element"


def _sources(columns: Sequence[Column], layout: RowLayout,
             coded: bool = False) -> Tuple[List[_Source], Dict[str, int]]:
    sources: Dict[str, _Source] = {}
    sizes: Dict[str, int] = {}

    def value(name: str) -> None:
        f = layout[name]
        dtype = f"<{f.type}{f.size}" if f.type in ("u", "i") and f.size in (1, 2, 4, 8) else None
        if dtype is None:
            raise UsageError(f"wlandec: row field {name} is not an integer")
        sources.setdefault(name, _Source(name, f.offset, f.size, "value", dtype))

    def words(key: str, offset: int, size: int) -> None:
        width = len(_word_plan(offset, size, layout.itemsize))
        sources.setdefault(key, _Source(key, offset, size, "words", None, width))
        sizes[key] = size

    for c in columns:
        for name in c.needs:
            value(name)
        if c.kind.startswith("text_"):
            sources.setdefault(c.source, _Source(c.source, 0, TEXT_VALUE_SIZE, "text", None, text=c.field + 1))
            sizes[c.source] = TEXT_VALUE_SIZE
            continue
        if coded and c.kind in ("element_hex", "element_text"):
            f, length, present = layout[c.source], layout["ssid_length"], layout["has_ssid"]
            if length.offset + length.size != present.offset or length.size != 1 or present.size != 1:
                raise UsageError("wlandec: ssid_length does not precede has_ssid in the row")
            sources.setdefault(_ELEMENT, _Source(_ELEMENT, f.offset, f.size, "words", None, 1, length.offset, 2))
            sizes[c.source] = f.size
            continue
        if c.kind in ("mac", "ssid", "hex", "present_hex", "element_hex", "element_text"):
            f = layout[c.source]
            words(c.source, f.offset, f.size)
            if c.presence is not None:
                value(c.presence)
            if c.kind in ("element_hex", "element_text"):
                value("ssid_length")
                value("has_ssid")
        elif c.kind in ("present_int", "present_uint64"):
            value(c.source)
            value(c.presence)
        elif c.kind == "time":
            value(c.source)
            value("seconds")
            value("has_time")
        elif c.kind == "rates":
            # The count and the rates side by side: one key for both.
            record = c.source.split(".")[0]
            count, rates = layout[record + ".RateCount"], layout[c.source]
            if count.offset + count.size != rates.offset:
                raise UsageError("wlandec: RateCount does not precede Rates in the row")
            words(c.source + "+count", count.offset, count.size + rates.size)
        else:
            value(c.source)
            if c.presence is not None and c.kind in ("bool", "enum"):
                value(c.presence)
    return list(sources.values()), sizes


def _library_columns(capture: Capture, sources: Sequence[_Source]) -> Tuple[Dict[str, Any], int]:
    """The sources' columns over the whole capture, written by the library's
    decoding threads into arrays the table then views (fields of bytes as
    codes into their distinct values), and the number of frames."""
    memory = capture._read_columns([(s.offset, s.size, s.offset2, s.size2, s.how == "words", s.text)
                                    for s in sources])
    if memory is None:
        raise UsageError("wlandec: the capture has been read from")
    data: Dict[str, Any] = {}
    for i, s in enumerate(sources):
        if s.how == "value":
            data[s.key] = memory.column(i, s.dtype)
        elif s.how == "text":
            data[s.key] = _Coded(memory.column(i, np.int32), memory.values(i, s.size))
        else:
            data[s.key] = _Coded(memory.column(i, np.int32), memory.values(i, s.size + s.size2))
    return data, memory.rows


def frames_table(path: PathLike, columns: Optional[Sequence[str]] = None, *, records: bool = False,
                 damaged: str = "raise", **open_options: Any) -> "pandas.DataFrame":
    """A pandas DataFrame of a capture's frames, one row per frame the tool's
    ``json`` command writes.

    The default columns are the frame facts an analyst reads first, named
    as ``wlandec csv`` names them: ``frame``, ``time``, ``type``,
    ``subtype``, ``ra``, ``ta``, ``da``, ``sa``, ``bssid``, ``ssid``,
    ``channel``, ``frequency``, ``signal``, ``rate``, ``retry``,
    ``fcs_status``, ``length``, ``noise`` (:func:`column_names`); a value
    the frame or its capture does not carry is missing (NA), ``fcs_status``
    is a ``Categorical`` of ``good``, ``bad``, ``none``, ``retry`` a nullable
    boolean. ``records=True`` adds one column per member of the tool's
    json objects, named by the members' paths joined with dots (as
    ``pandas.json_normalize`` names them): ``message``, ``decode.kind`` ...
    ``decode.data_text_size``, ``MessageInfo.CaptureTimestamp`` ...
    ``MessageInfo.HtRxMcsBitmask``, ``AirpInfo.SourceAddress`` ...
    ``AirpInfo.DataTextSize``, then ``damaged``. Values are the JSON's,
    typed:

    * ``time``: ``datetime64[ns, UTC]`` with every nanosecond (NaT after
      April 2262, which the type cannot hold);
    * ``message``, addresses, ``Ssid`` texts and ``HtRxMcsBitmask`` (hex):
      ``Categorical`` columns of their texts (addresses ``aa:bb:..``, SSIDs
      as the tool writes them); ``message`` is missing where the frame
      control field could not be read;
    * ``decode.data_text_size``: nullable ``Int32``, missing without trailer;
      ``MessageInfo.SignalDbm`` too, missing where the capture carries no
      signal;
    * ``MessageInfo.SsidBytes`` (hex) and ``MessageInfo.SsidText``: the
      frame's SSID element (its first 32 bytes), missing without one, as
      ``Categorical`` columns; ``MessageInfo.Ssid`` is the library's text;
    * ``MessageInfo.TypeSubtypeCode``: the code as an unsigned integer (the
      tool prints it in hex); ``CaptureRate`` in Mb/s (float); ``Rates`` a
      tuple of Mb/s figures;
    * enumerations (``MessageInfo.SecurityType``, ``NetworkType``,
      ``FcsStatus``, ``AirpInfo.FrameType`` and any column of kind ``enum``
      in the column table): ``Categorical`` columns of their labels, all
      labels as categories in the order of their values (``SecurityType``:
      ``none``, ``RSN``, ``WPA2``, ``WAPI-cert``, ``WAPI-PSK``), where json
      writes the integer;
    * flags (``decode.fcs``, the records' ``...Flag`` fields, any column of
      kind ``bool``): ``bool``, or the nullable ``boolean`` where the
      column can be missing;
    * every other field an integer of its C type.

    A frame whose capture header is damaged has ``damaged`` True, zero
    records and no message (the tool writes a ``damage`` member for it).
    ``columns`` picks columns (names, or the groups ``decode``,
    ``MessageInfo``, ``AirpInfo``) and reads only what they need; also
    available: ``captured``, ``sequence``, ``ssid_hex``, ``linktype``,
    ``interface_id``, ``decoded``, ``has_signal``, ``has_channel``. The
    columns come from the capture library's column table
    (``column_names(True)`` lists them; python/README.md describes each).
    ``damaged`` is as for :func:`open` (under ``'raise'`` the exception's
    ``partial`` holds the table of the frames before the damage); the other
    options are those of :func:`open`, ``threads`` also saying on how many
    threads the columns are built from the library's arrays (at most 8; one
    for ``threads=1``, as Dask's partitions are built).

    ``where`` keeps only the frames an expression over the columns holds
    for, tested in the library as the tool's ``--where`` does:

    >>> strong = wlandec.frames_table("capture.pcap", where="signal > -60")   # doctest: +SKIP
    >>> df = wlandec.frames_table("capture.pcap")                            # doctest: +SKIP
    >>> df.groupby(["bssid", "ssid"], observed=True)["signal"].agg(["count", "max"])
    >>> records = wlandec.frames_table("capture.pcap", records=True)         # doctest: +SKIP
    >>> beacons = records[records["message"] == "Management_Beacon_Messages"]
    """
    pd = _pandas()
    if open_options.get("xml"):
        raise UsageError("wlandec: frames_table has no XML column; use wlandec.open(path, xml=True)")
    if damaged not in ("raise", "warn", "ignore"):
        raise UsageError(f"wlandec: damaged must be one of raise, warn, ignore, not {damaged!r}")
    picked = _select(columns, records)
    layout = row_layout()
    sources, sizes = _sources(picked, layout, coded=True)
    with open_capture(path, damaged="ignore", **open_options) as capture:
        data, count = _library_columns(capture, sources)
        damage = capture.damage
    return _finish_table(path, picked, data, sizes, count, damage, damaged, open_options.get("threads"))


def _batches_table(path: PathLike, columns: Optional[Sequence[str]] = None, *, records: bool = False,
                   damaged: str = "raise", **open_options: Any) -> "pandas.DataFrame":
    """frames_table built from the batches of rows instead of the library's
    columns: the same table, by the path records() takes."""
    picked = _select(columns, records)
    layout = row_layout()
    sources, sizes = _sources(picked, layout)
    texts = _TextReader(sources)
    sources = [s for s in sources if s.how != "text"]
    reader = _Reader([r for s in sources for r in _source_reads(s, layout.itemsize)], layout.itemsize)
    count = 0
    with open_capture(path, damaged="ignore", **open_options) as capture:
        for rows in capture.batches():
            reader.add(rows)
            texts.add(rows)
            count += len(rows)
            del rows
        damage = capture.damage
    values = reader.finish()
    data: Dict[str, Any] = {s.key: _source_values(s, layout.itemsize, values) for s in sources}
    data.update(texts.finish())
    del values
    return _finish_table(path, picked, data, sizes, count, damage, damaged)


def _built_columns(picked: Sequence[Column], data: Dict[str, Any], sizes: Dict[str, int],
                   threads: Optional[int]) -> List[Any]:
    """Each picked column's values, built on up to threads threads (None or
    0: all cores). NumPy lets go of the GIL in the whole-array steps, where
    a build spends its time, most of it in the page faults of its fresh
    arrays: one thread building every column was most of a table's time
    on all cores."""
    workers = min(len(picked), threads or os.cpu_count() or 1, _BUILD_THREADS)
    if workers <= 1:
        return [_build(c, data, sizes) for c in picked]
    with ThreadPoolExecutor(workers, thread_name_prefix="wlandec-table") as pool:
        return list(pool.map(lambda c: _build(c, data, sizes), picked))


# Threads building columns at most: beyond these the GIL, which each build
# takes between its array steps, is the bound.
_BUILD_THREADS = 8


def _finish_table(path: PathLike, picked: Sequence[Column], data: Dict[str, Any], sizes: Dict[str, int], count: int,
                  damage: Optional[str], damaged: str, threads: Optional[int] = 1) -> "pandas.DataFrame":
    pd = _pandas()
    # A dict keeps its order; naming the columns again, or letting pandas
    # consolidate the columns into blocks, would copy (and convert) them all.
    # The index says how many frames there are, so that a table of no
    # columns (Dask narrows a partition to those a computation needs) still
    # has its rows.
    built = _built_columns(picked, data, sizes, threads)
    table = pd.DataFrame({c.name: b for c, b in zip(picked, built)}, index=pd.RangeIndex(count), copy=False)
    if damage is not None:
        if damaged == "raise":
            raise DamagedCaptureError(damage, str(path), partial=table)
        if damaged == "warn":
            warnings.warn(damage, DamagedCaptureWarning, stacklevel=2)
    return table


# --- records: the table's rows as plain Python objects ---

# Rows gathered before their columns are built: the building costs a few
# calls per column, which a chunk of this size makes small beside the rows.
_RECORD_CHUNK = 65536
_TO_UTC = functools.partial(_dt.datetime.replace, tzinfo=_dt.timezone.utc)


def _plain_list(value: Any) -> List[Any]:
    """A column as _build gives it, as a list of plain Python objects
    (missing values None), each column by a few whole-array calls."""
    pd = _pandas()
    if isinstance(value, pd.Categorical):
        labels = np.empty(len(value.categories) + 1, dtype=object)
        labels[:-1] = np.asarray(value.categories, dtype=object)
        labels[-1] = None
        return labels[np.asarray(value.codes)].tolist()
    if isinstance(value, pd.arrays.BooleanArray):
        out = value.to_numpy(dtype=bool, na_value=False).tolist()
        for i in np.flatnonzero(value.isna()).tolist():
            out[i] = None
        return out
    if isinstance(value, pd.arrays.IntegerArray):
        out = value.to_numpy(dtype=np.int64, na_value=0).tolist()
        for i in np.flatnonzero(value.isna()).tolist():
            out[i] = None
        return out
    if isinstance(value, pd.arrays.DatetimeArray):
        ns = value.asi8
        missing = ns == np.iinfo(np.int64).min
        out = list(map(_TO_UTC, (ns // 1000).astype(np.int64).view("M8[us]").tolist()))
        for i in np.flatnonzero(missing).tolist():
            out[i] = None
        return out
    return np.asarray(value).tolist()


def record_field_name(column: str) -> str:
    """A column's name as a named tuple's field: dots as underscores
    (``MessageInfo.Bssid`` is ``MessageInfo_Bssid``)."""
    name = column.replace(".", "_")
    return name + "_" if keyword.iskeyword(name) else name


def records(capture: Capture, columns: Optional[Sequence[str]] = None,
            named: bool = False) -> Iterator[Union[Dict[str, Any], Tuple[Any, ...]]]:
    """The frames of an open capture as :func:`frames_table`'s rows: see
    :meth:`wlandec.Capture.records`."""
    picked = _select(columns)
    layout = capture._layout
    sources, sizes = _sources(picked, layout)
    texts = _TextReader(sources)
    sources = [s for s in sources if s.how != "text"]
    reads = [r for s in sources for r in _source_reads(s, layout.itemsize)]
    names = [c.name for c in picked]
    make: Optional[Callable[..., Any]] = None
    if named:
        make = namedtuple("Record", [record_field_name(n) for n in names])._make  # type: ignore[misc]

    def built(reader: _Reader, count: int) -> Iterator[Union[Dict[str, Any], Tuple[Any, ...]]]:
        if not picked:
            empty: Callable[[], Any] = (lambda: make(())) if make is not None else dict  # noqa: E731
            return (empty() for _ in range(count))
        values = reader.finish()
        data: Dict[str, Any] = {s.key: _source_values(s, layout.itemsize, values) for s in sources}
        data.update(texts.finish())
        lists = [_plain_list(_build(c, data, sizes)) for c in picked]
        rows = zip(*lists)
        if make is not None:
            return map(make, rows)
        return (dict(zip(names, row)) for row in rows)

    batches = capture.batches()
    while True:
        reader = _Reader(reads, layout.itemsize)
        count = 0
        try:
            for rows in batches:
                reader.add(rows)
                texts.add(rows)
                count += len(rows)
                del rows
                if count >= _RECORD_CHUNK:
                    break
        except DamagedCaptureError:
            # Damage after the last frames read: those frames first.
            yield from built(reader, count)
            raise
        if count == 0:
            return
        yield from built(reader, count)

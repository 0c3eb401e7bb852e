"""Finding, loading and declaring the two C libraries.

libwlandec (the decoder, include/wlandec/wlandec.h) and libwlandec-capture
(capture reading, include/wlandec/capture.h) are looked for, in this order:

1. the file (or folder) an environment variable names: ``WLANDEC_LIBRARY``
   for the decoder, ``WLANDEC_CAPTURE_LIBRARY`` for the capture library; a
   variable that is set is the only place looked at for its library, so a
   wrong one is an error rather than a silent fallback;
2. the folder of the other library when that one was found first;
3. the package's own folder (libraries installed beside it);
4. the folder the CMake install recorded (``_install.py``: the libraries'
   folder relative to the package);
5. the system's library path (``dlopen`` by name: ``LD_LIBRARY_PATH``,
   ``ld.so.cache``, the standard folders).

The decoder is always loaded first, so that the capture library's reference
to ``libwlandec.so.0`` resolves to the very same file.
"""

from __future__ import annotations

import ctypes
import os
import threading
from ctypes import (POINTER, c_char, c_char_p, c_int, c_int32, c_size_t, c_uint8, c_uint16, c_uint32,
                    c_uint64, c_void_p)
from dataclasses import dataclass
from typing import Dict, List, Optional, Sequence, Tuple

from ._errors import LibraryNotFoundError

DECODER_NAMES = ("libwlandec.so.0", "libwlandec.so")
CAPTURE_NAMES = ("libwlandec-capture.so.0", "libwlandec-capture.so")
DECODER_VARIABLE = "WLANDEC_LIBRARY"
CAPTURE_VARIABLE = "WLANDEC_CAPTURE_LIBRARY"

PACKAGE_DIR = os.path.dirname(os.path.abspath(__file__))


# --- the capture header's structures (natural alignment, as C lays them) ---

class FrameRange(ctypes.Structure):
    """wlandec_frame_range."""

    _fields_ = [("first", c_uint64), ("last", c_uint64)]


class Bytes(ctypes.Structure):
    """wlandec_bytes."""

    _fields_ = [("data", POINTER(c_uint8)), ("size", c_size_t)]


Mac = c_uint8 * 6


class Selection(ctypes.Structure):
    """wlandec_capture_selection."""

    _fields_ = [
        ("types", POINTER(c_int32)),
        ("type_count", c_size_t),
        ("subtype_codes", POINTER(c_uint16)),
        ("subtype_code_count", c_size_t),
        ("bssids", POINTER(Mac)),
        ("bssid_count", c_size_t),
        ("addresses", POINTER(Mac)),
        ("address_count", c_size_t),
        ("ssids", POINTER(Bytes)),
        ("ssid_count", c_size_t),
        ("bpf", c_char_p),
    ]


class CaptureOptions(ctypes.Structure):
    """wlandec_capture_options."""

    _fields_ = [
        ("size", c_uint32),
        ("threads", c_int32),
        ("fcs", c_int32),
        ("kind", c_int32),
        ("trailer_mode", c_int32),
        ("want_xml", c_int32),
        ("only_libpcap", c_int32),
        ("frames", c_char_p),
        ("select", POINTER(c_char_p)),
        ("start_offset", c_uint64),
        ("end_offset", c_uint64),
        ("start_frame", c_uint64),
        ("fcs_verdicts", c_char_p),
        ("figures_only", c_int32),
        ("any_linktype", c_int32),
        ("statistics", c_int32),
        ("frame_ranges", POINTER(FrameRange)),
        ("frame_range_count", c_size_t),
        ("selection", Selection),
    ]


class Field(ctypes.Structure):
    """wlandec_field."""

    _fields_ = [("name", c_char_p), ("offset", c_uint32), ("size", c_uint32), ("type", c_char),
                ("json_path", c_char_p), ("kind", c_int32), ("nullable", c_int32), ("description", c_char_p),
                ("labels", POINTER(c_char_p)), ("label_count", c_uint32), ("presence", c_int32),
                ("flags", c_uint32)]


class IndexEntry(ctypes.Structure):
    """wlandec_index_entry."""

    _fields_ = [("offset", c_uint64), ("frame", c_uint64)]


class ColumnRequest(ctypes.Structure):
    """wlandec_column_request."""

    _fields_ = [("offset", c_uint32), ("length", c_uint32), ("offset2", c_uint32), ("length2", c_uint32),
                ("dictionary", c_int32)]


class Index(ctypes.Structure):
    """wlandec_index."""

    _fields_ = [("entries", POINTER(IndexEntry)), ("count", c_size_t), ("frames", c_uint64),
                ("fcs_verdicts", c_char_p)]


_P = POINTER(c_void_p)

# name: (restype, argtypes). Pointers the caller frees stay c_void_p so that
# ctypes does not turn them into bytes and lose them.
DECODER_PROTOTYPES: Dict[str, Tuple[object, Sequence[object]]] = {
    "WLAN_DecodeEx": (c_int32, (c_int32, c_int32, c_char_p, POINTER(c_int32), c_void_p, c_int32)),
    "GetMessageInfo": (c_int32, (c_int32, c_int32, c_char_p, c_void_p)),
    "GetAirpInfo": (c_int32, (c_int32, c_int32, c_char_p, c_void_p)),
    "GetSubtypeName": (c_void_p, (c_int32, POINTER(c_int32))),
}

CAPTURE_PROTOTYPES: Dict[str, Tuple[object, Sequence[object]]] = {
    "wlandec_capture_options_init": (None, (c_void_p,)),
    "wlandec_capture_open": (c_int, (c_char_p, c_void_p, _P, c_void_p, c_size_t)),
    "wlandec_capture_open_memory": (c_int, (c_void_p, c_size_t, c_void_p, _P, c_void_p, c_size_t)),
    "wlandec_capture_read": (c_int, (c_void_p, _P)),
    "wlandec_capture_error": (c_char_p, (c_void_p,)),
    "wlandec_capture_skipped": (c_uint64, (c_void_p,)),
    "wlandec_capture_close": (None, (c_void_p,)),
    "wlandec_batch_rows": (c_void_p, (c_void_p, POINTER(c_size_t))),
    "wlandec_batch_xml": (c_void_p, (c_void_p, POINTER(c_size_t))),
    "wlandec_batch_free": (None, (c_void_p,)),
    "wlandec_frame_row_fields": (POINTER(Field), (POINTER(c_size_t),)),
    "wlandec_stats_open": (c_int, (c_char_p, c_void_p, _P, c_void_p, c_size_t)),
    "wlandec_stats_merge": (None, (c_void_p, c_void_p)),
    "wlandec_stats_json": (c_void_p, (c_void_p,)),
    "wlandec_stats_save": (c_void_p, (c_void_p, POINTER(c_size_t))),
    "wlandec_stats_load": (c_int, (c_void_p, c_size_t, _P, c_void_p, c_size_t)),
    "wlandec_stats_frames": (c_uint64, (c_void_p,)),
    "wlandec_stats_free": (None, (c_void_p,)),
    "wlandec_string_free": (None, (c_void_p,)),
    "wlandec_capture_index": (c_int, (c_char_p, c_void_p, c_uint64, POINTER(POINTER(Index)), c_void_p, c_size_t)),
    "wlandec_index_free": (None, (c_void_p,)),
    "wlandec_capture_columns": (c_int, (c_void_p, c_void_p, c_size_t, c_size_t, _P)),
    "wlandec_columns_rows": (c_uint64, (c_void_p,)),
    "wlandec_columns_data": (c_void_p, (c_void_p, c_size_t, POINTER(c_size_t))),
    "wlandec_columns_values": (c_void_p, (c_void_p, c_size_t, POINTER(c_size_t))),
    "wlandec_columns_free": (None, (c_void_p,)),
}


@dataclass(frozen=True)
class LibraryInfo:
    """Which C libraries the package uses, and where it looked.

    ``decoder`` and ``capture`` are the paths of the loaded files (None when
    the library could not be loaded); ``decoder_source`` and
    ``capture_source`` say how each was found (``"WLANDEC_LIBRARY"``,
    ``"beside libwlandec"``, ``"package"``, ``"install"``, ``"system"``);
    ``searched`` lists every place tried with what happened there, and
    ``errors`` the message of each library that could not be loaded.
    """

    decoder: Optional[str]
    capture: Optional[str]
    decoder_source: Optional[str]
    capture_source: Optional[str]
    searched: Tuple[str, ...]
    errors: Tuple[str, ...]

    def __str__(self) -> str:
        lines = [
            f"decoder: {self.decoder or 'not loaded'}" + (f" ({self.decoder_source})" if self.decoder else ""),
            f"capture: {self.capture or 'not loaded'}" + (f" ({self.capture_source})" if self.capture else ""),
        ]
        lines += [f"error: {e}" for e in self.errors]
        return "\n".join(lines)


class Loaded:
    """One loaded library: its ctypes handle, file and how it was found."""

    def __init__(self, cdll: ctypes.CDLL, path: str, source: str) -> None:
        self.cdll = cdll
        self.path = path
        self.source = source


class _Dl_info(ctypes.Structure):
    _fields_ = [("dli_fname", c_char_p), ("dli_fbase", c_void_p), ("dli_sname", c_char_p), ("dli_saddr", c_void_p)]


def _file_of(cdll: ctypes.CDLL, symbol: str, fallback: str) -> str:
    """The file the dynamic loader mapped for cdll, through dladdr."""
    try:
        dladdr = ctypes.CDLL(None).dladdr
        dladdr.restype = c_int
        dladdr.argtypes = (c_void_p, POINTER(_Dl_info))
        info = _Dl_info()
        if dladdr(ctypes.cast(getattr(cdll, symbol), c_void_p), ctypes.byref(info)) and info.dli_fname:
            return os.fsdecode(info.dli_fname)
    except (AttributeError, OSError):
        pass
    return fallback


def _recorded_dir() -> Optional[str]:
    """The libraries' folder the CMake install wrote beside the package."""
    try:
        from . import _install  # type: ignore[attr-defined]
    except ImportError:
        return None
    folder = getattr(_install, "LIBRARY_DIR", None)
    if not folder:
        return None
    return os.path.normpath(os.path.join(PACKAGE_DIR, folder))


def _candidates(variable: str, names: Sequence[str], beside: Optional[str]) -> List[Tuple[str, str]]:
    """(path or name, source) pairs to try, in order."""
    value = os.environ.get(variable)
    if value:
        value = os.path.abspath(value)
        if os.path.isdir(value):
            return [(os.path.join(value, n), variable) for n in names]
        return [(value, variable)]
    out: List[Tuple[str, str]] = []
    folders: List[Tuple[str, str]] = []
    if beside:
        folders.append((beside, "beside " + ("libwlandec" if variable == CAPTURE_VARIABLE else "libwlandec-capture")))
    folders.append((PACKAGE_DIR, "package"))
    recorded = _recorded_dir()
    if recorded:
        folders.append((recorded, "install"))
    seen = set()
    for folder, source in folders:
        if folder in seen:
            continue
        seen.add(folder)
        out += [(os.path.join(folder, n), source) for n in names]
    out += [(n, "system") for n in names]
    return out


def _declare(cdll: ctypes.CDLL, prototypes: Dict[str, Tuple[object, Sequence[object]]], what: str,
             path: str) -> None:
    missing = [name for name in prototypes if not hasattr(cdll, name)]
    if missing:
        raise LibraryNotFoundError(f"wlandec: {path} is not a usable {what}: it lacks {', '.join(missing)}")
    for name, (restype, argtypes) in prototypes.items():
        fn = getattr(cdll, name)
        fn.restype = restype
        fn.argtypes = argtypes


def _load(what: str, variable: str, names: Sequence[str], prototypes: Dict[str, Tuple[object, Sequence[object]]],
          beside: Optional[str], searched: List[str]) -> Loaded:
    failures: List[str] = []
    system: List[str] = []
    for candidate, source in _candidates(variable, names, beside):
        if source != "system" and not os.path.exists(candidate):
            searched.append(f"{candidate}: absent")
            failures.append(f"{candidate} (absent)")
            continue
        try:
            cdll = ctypes.CDLL(candidate)
        except OSError as e:
            searched.append(f"{candidate}: {e}")
            if source == "system":
                system.append(str(e))
            else:
                failures.append(f"{candidate} ({e})")
            continue
        path = _file_of(cdll, next(iter(prototypes)), candidate)
        _declare(cdll, prototypes, what, path)
        searched.append(f"{candidate}: loaded {path}")
        return Loaded(cdll, path, source)
    if system:
        failures.append("the system library path (" + "; ".join(system) + ")")
    if os.environ.get(variable):
        hint = f"{variable}={os.environ[variable]!r} names no loadable {what}"
    else:
        hint = f"set {variable} to its path, or install it on the system's library path"
    raise LibraryNotFoundError(f"wlandec: cannot load the {what} ({' or '.join(names)}); looked for "
                               + "; ".join(failures) + f". {hint}")


_lock = threading.Lock()
_decoder: Optional[Loaded] = None
_capture: Optional[Loaded] = None
_searched: List[str] = []
_errors: Dict[str, str] = {}


def _capture_dir_hint() -> Optional[str]:
    value = os.environ.get(CAPTURE_VARIABLE)
    if value and os.path.isfile(value):
        return os.path.dirname(os.path.abspath(value))
    if value and os.path.isdir(value):
        return value
    return None


def decoder() -> Loaded:
    """libwlandec, loaded on first use."""
    global _decoder
    with _lock:
        if _decoder is None:
            try:
                _decoder = _load("decoder library", DECODER_VARIABLE, DECODER_NAMES, DECODER_PROTOTYPES,
                                 _capture_dir_hint(), _searched)
            except LibraryNotFoundError as e:
                _errors["decoder"] = str(e)
                raise
            _errors.pop("decoder", None)
        return _decoder


def capture() -> Loaded:
    """libwlandec-capture, loaded on first use (after libwlandec)."""
    global _capture
    dec = decoder()
    with _lock:
        if _capture is None:
            beside = os.path.dirname(dec.path) if os.path.isabs(dec.path) else None
            try:
                _capture = _load("capture library", CAPTURE_VARIABLE, CAPTURE_NAMES, CAPTURE_PROTOTYPES, beside,
                                 _searched)
            except LibraryNotFoundError as e:
                _errors["capture"] = str(e)
                raise
            _errors.pop("capture", None)
        return _capture


def library_info() -> LibraryInfo:
    """Loads both libraries if it can and says which files are in use.

    Never raises: a library that cannot be loaded shows as None with the
    reason in ``errors``.

    >>> import wlandec
    >>> print(wlandec.library_info())            # doctest: +SKIP
    decoder: /usr/lib/x86_64-linux-gnu/libwlandec.so.0 (system)
    capture: /usr/lib/x86_64-linux-gnu/libwlandec-capture.so.0 (system)
    """
    for loader in (decoder, capture):
        try:
            loader()
        except LibraryNotFoundError:
            pass
    with _lock:
        return LibraryInfo(
            decoder=_decoder.path if _decoder else None,
            capture=_capture.path if _capture else None,
            decoder_source=_decoder.source if _decoder else None,
            capture_source=_capture.source if _capture else None,
            searched=tuple(_searched),
            errors=tuple(_errors.values()),
        )

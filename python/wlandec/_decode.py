"""One frame through the decoder's exports."""

from __future__ import annotations

import ctypes
from typing import Optional, Union

from . import _native
from ._errors import UsageError
from ._records import AIRP_INFO_SIZE, MESSAGE_INFO_SIZE, AirpInfo, MessageInfo

# Capture header kinds (DecodeFlags bits 0..3) by name.
KINDS = {"ppi": 1, "metadata": 2, "radiotap": 3, "none": 4}
KIND_NAMES = {v: k for k, v in KINDS.items()}
KIND_MASK = 0x0F
TRAILER_MODE_SHIFT = 4
TRAILER_MODE_MASK = 0xFF
TEXT_CAPACITY = 102400
MAX_CAPTURED_LENGTH = 20480

Kind = Union[int, str]
BytesLike = Union[bytes, bytearray, memoryview]


def kind_value(kind: Kind, allow_zero: bool = False) -> int:
    """A capture header kind given as 1..4 or as its name."""
    if isinstance(kind, str):
        try:
            return KINDS[kind.lower()]
        except KeyError:
            raise UsageError(f"wlandec: kind {kind!r} is none of {', '.join(KINDS)}") from None
    if isinstance(kind, bool) or not isinstance(kind, int):
        raise UsageError(f"wlandec: kind must be 1..4 or a name, not {kind!r}")
    if not (1 <= kind <= 4 or (allow_zero and kind == 0)):
        raise UsageError(f"wlandec: kind {kind} is not 1 (PPI), 2 (metadata), 3 (Radiotap) or 4 (none)")
    return kind


def trailer_mode_value(trailer_mode: int) -> int:
    if isinstance(trailer_mode, bool) or not isinstance(trailer_mode, int) or not 0 <= trailer_mode <= 255:
        raise UsageError(f"wlandec: trailer_mode must be 0..255, not {trailer_mode!r}")
    return trailer_mode


def decode_flags(kind: Kind = "none", trailer_mode: int = 0) -> int:
    """The DecodeFlags value of a capture header kind and a TrailerMode."""
    return kind_value(kind) | (trailer_mode_value(trailer_mode) << TRAILER_MODE_SHIFT)


class Decoded:
    """What :func:`decode` gives for one frame.

    Attributes:
        result: WLAN_DecodeEx's result: 1 when a management, control or data
            frame was decoded, else 0.
        xml: the library's XML text (the ``Message`` element), or None when
            ``xml=False`` was asked. Bytes the library wrote that are not
            UTF-8 (it writes none) would be kept as surrogate escapes, so
            ``xml.encode('utf-8', 'surrogateescape')`` is the library's text
            byte for byte.
        info: the :class:`MessageInfo` record (GetMessageInfo).
        airp: the :class:`AirpInfo` record (GetAirpInfo).
        flags: the DecodeFlags the frame was decoded with.
        message: the message name of the frame's type and subtype, or None
            when the frame control field could not be read.
    """

    __slots__ = ("result", "xml", "info", "airp", "flags")

    def __init__(self, result: int, xml: Optional[str], info: MessageInfo, airp: AirpInfo, flags: int) -> None:
        self.result = result
        self.xml = xml
        self.info = info
        self.airp = airp
        self.flags = flags

    @property
    def message(self) -> Optional[str]:
        code = self.info.TypeSubtypeCode >> 16
        return subtype_name(code) if code & 0x8000 else None

    def __repr__(self) -> str:
        return f"Decoded(result={self.result}, message={self.message!r}, info={self.info!r})"


def _frame_bytes(frame: BytesLike) -> bytes:
    if isinstance(frame, bytes):
        return frame
    if isinstance(frame, (bytearray, memoryview)):
        return bytes(frame)
    raise TypeError(f"wlandec.decode takes bytes, not {type(frame).__name__}")


def decode(frame: BytesLike, kind: Kind = "none", trailer_mode: int = 0, *, xml: bool = True) -> Decoded:
    """Decodes one captured frame with the library's exports.

    ``frame`` holds the bytes as the library takes them: the capture header
    ``kind`` names (``'ppi'`` or 1, ``'metadata'`` or 2, ``'radiotap'`` or
    3, ``'none'`` or 4: the frame control field comes first), the frame,
    and, where the ``trailer_mode`` (DecodeFlags bits 4..11) asks for one,
    the 4-byte DataTextSize trailer. The frame is not changed; frames
    longer than 20480 bytes are not decoded (result 0, an empty Message).
    ``xml=False`` builds no text: the records alone, and the result as
    WLAN_DecodeEx would give it (read from the record's type and subtype).

    >>> import wlandec
    >>> beacon = bytes.fromhex("80000000ffffffffffff0001e341bd6e0001e341bd6e1000")
    >>> d = wlandec.decode(beacon)
    >>> d.result, d.message, d.info.Bssid                 # doctest: +SKIP
    (1, 'Management_Beacon_Messages', '00:01:e3:41:bd:6e')
    >>> print(d.xml.splitlines()[0])                      # doctest: +SKIP
    <Message>
    """
    data = _frame_bytes(frame)
    flags = decode_flags(kind, trailer_mode)
    lib = _native.decoder().cdll
    # Keep a length the C side takes as int32 without wrapping: the library
    # refuses anything above its limit anyway.
    length = min(len(data), 0x7FFFFFFF)
    info = ctypes.create_string_buffer(MESSAGE_INFO_SIZE)
    airp = ctypes.create_string_buffer(AIRP_INFO_SIZE)
    text: Optional[str] = None
    if xml:
        buffer = ctypes.create_string_buffer(TEXT_CAPACITY)
        text_length = ctypes.c_int32(0)
        result = lib.WLAN_DecodeEx(flags, length, data, ctypes.byref(text_length), buffer, TEXT_CAPACITY)
        n = max(0, min(text_length.value, TEXT_CAPACITY - 1))
        text = ctypes.string_at(buffer, n).decode("utf-8", "surrogateescape")
        lib.GetMessageInfo(flags, length, data, info)
    else:
        lib.GetMessageInfo(flags, length, data, info)
        code = int.from_bytes(info.raw[8:12], "little") >> 16
        result = 1 if (code & 0x8000) and ((code >> 8) & 0x3) != 3 else 0
    lib.GetAirpInfo(flags, length, data, airp)
    return Decoded(int(result), text, MessageInfo(info.raw), AirpInfo(airp.raw), flags)


def subtype_name(code: int) -> str:
    """The library's message name of a type/subtype code.

    ``code`` is ``0x8000 | type << 8 | subtype`` as the records carry it in
    the upper half of ``TypeSubtypeCode``; a whole ``TypeSubtypeCode``
    (above 0xFFFF) is taken by its upper half.

    >>> wlandec.subtype_name(0x8008)                      # doctest: +SKIP
    'Management_Beacon_Messages'
    """
    if isinstance(code, bool) or not isinstance(code, int):
        raise TypeError(f"wlandec.subtype_name takes an int, not {type(code).__name__}")
    if not 0 <= code <= 0xFFFFFFFF:
        raise UsageError(f"wlandec: type/subtype code {code} is no 32-bit TypeSubtypeCode nor its upper half")
    if code > 0xFFFF:
        code >>= 16
    lib = _native.decoder().cdll
    length = ctypes.c_int32(0)
    pointer = lib.GetSubtypeName(code, ctypes.byref(length))
    if not pointer:
        return ""
    return ctypes.string_at(pointer, max(0, length.value)).decode("utf-8", "replace")

"""The textual forms of record fields, one rule each, shared by the records
of single frames and by the table's categories (which format each distinct
value once)."""

from __future__ import annotations

from typing import Sequence, Tuple

_HEX_PAIRS = [f"{b:02x}" for b in range(256)]

# surrogateescape turns each byte that is not part of a valid UTF-8 sequence
# into U+DC80..U+DCFF; this maps it on to the code point of the byte's value.
_ESCAPED_BYTE = {0xDC00 + b: b for b in range(0x80, 0x100)}


def mac_text(address: bytes) -> str:
    """Six octets as ``aa:bb:cc:dd:ee:ff`` (lower-case hex, transmission order)."""
    return ":".join([_HEX_PAIRS[b] for b in address[:6]])


def ssid_bytes(field: bytes) -> bytes:
    """A NUL-padded SSID record field's bytes up to its first NUL."""
    end = field.find(b"\0")
    return bytes(field if end < 0 else field[:end])


def ssid_text(ssid: bytes) -> str:
    """SSID bytes as the tool's ``json`` shows them: valid UTF-8 sequences as
    they are, every other byte as the character of the same value (U+0080
    to U+00FF).

    Python's decoder rejects what the tool rejects (overlong forms,
    surrogates, values above U+10FFFF) and resumes after the same bytes, so
    both give the same text for every input.
    """
    return ssid.decode("utf-8", "surrogateescape").translate(_ESCAPED_BYTE)


def _xml_char_length(data: bytes, i: int) -> int:
    """Length of the well-formed UTF-8 sequence of an XML character at
    data[i] (a byte of 0x80 or more), 0 when there is none."""
    lead = data[i]
    n = 2 if 0xC2 <= lead <= 0xDF else 3 if 0xE0 <= lead <= 0xEF else 4 if 0xF0 <= lead <= 0xF4 else 0
    if n == 0 or i + n > len(data):
        return 0
    try:
        # Python's strict decoder refuses overlong forms, surrogates and
        # values above U+10FFFF, as the tool does.
        char = data[i:i + n].decode("utf-8")
    except UnicodeDecodeError:
        return 0
    return 0 if char in ("\ufffe", "\uffff") else n


def escaped_text(data: bytes) -> str:
    """Bytes from outside (an SSID element) as the tool's SsidText and the
    statistics show them: printable ASCII and well-formed UTF-8 characters
    as they are, the backslash as ``\\\\`` and every other byte as ``\\xHH``
    (upper-case hex), so that a text maps back to exactly one byte string."""
    out = []
    i = 0
    while i < len(data):
        b = data[i]
        if b == 0x5C:
            out.append("\\\\")
            i += 1
            continue
        if 0x20 <= b <= 0x7E:
            out.append(chr(b))
            i += 1
            continue
        n = _xml_char_length(data, i) if b >= 0x80 else 0
        if n:
            out.append(data[i:i + n].decode("utf-8"))
            i += n
            continue
        out.append(f"\\x{b:02X}")
        i += 1
    return "".join(out)


def upper_hex(data: bytes) -> str:
    """Bytes as upper-case hex, two characters each."""
    return data.hex().upper()


def half_units_mbps(value: int) -> float:
    """A rate in 500 kbit/s units as Mb/s (11 -> 5.5)."""
    return value / 2


def rates_mbps(count: int, rates: Sequence[int]) -> Tuple[float, ...]:
    """The first RateCount rates (clamped to 0..22) in Mb/s."""
    n = 0 if count < 0 else min(count, len(rates))
    return tuple(r / 2 for r in rates[:n])


def rate_value(value: float) -> object:
    """A Mb/s figure as the tool writes it: whole numbers without a fraction."""
    return int(value) if float(value).is_integer() else value

"""The decoder's two packed records, MessageInfo and AirpInfo.

Their layouts are written here once, as little-endian packed ctypes
structures in the order of include/wlandec/wlandec.h; the tests compare
every offset with the header's static asserts and with the capture
library's own field table. The record classes read their fields from
these structures and show them as a Python programmer wants them:
addresses as ``aa:bb:cc:dd:ee:ff``, SSIDs as bytes and as text.
"""

from __future__ import annotations

import ctypes
from ctypes import c_int32, c_uint8, c_uint32, c_uint64
from typing import Any, Callable, ClassVar, Dict, Iterator, List, Tuple, Type

from . import _text

MESSAGE_INFO_SIZE = 289
AIRP_INFO_SIZE = 91


class MessageInfoStruct(ctypes.LittleEndianStructure):
    """MessageInfo as C lays it out (289 bytes)."""

    _pack_ = 1
    _fields_ = [
        ("CaptureTimestamp", c_uint64),
        ("TypeSubtypeCode", c_int32),
        ("PhyFlags", c_uint32),
        ("DsChannelFrequency", c_int32),
        ("DsChannel", c_int32),
        ("CaptureChannelFrequency", c_int32),
        ("CaptureChannelNumber", c_int32),
        ("CaptureRate", c_int32),
        ("SourceAddress", c_uint8 * 6),
        ("DestinationAddress", c_uint8 * 6),
        ("ReasonCode", c_int32),
        ("Reserved", c_int32),
        ("UnicastFlag", c_int32),
        ("MulticastFlag", c_int32),
        ("BroadcastFlag", c_int32),
        ("RetryFlag", c_int32),
        ("ValidRetryFlag", c_int32),
        ("FcsStatus", c_int32),
        ("ManagementFlag", c_int32),
        ("ControlFlag", c_int32),
        ("DataFlag", c_int32),
        ("UnicastBytes", c_int32),
        ("MulticastBytes", c_int32),
        ("BroadcastBytes", c_int32),
        ("RetryBytes", c_int32),
        ("FcsErrorBytes", c_int32),
        ("ValidRetryBytes", c_int32),
        ("ManagementBytes", c_int32),
        ("ControlBytes", c_int32),
        ("DataBytes", c_int32),
        ("TotalBytes", c_int32),
        ("DataSubtype", c_int32),
        ("EssBeaconFlag", c_int32),
        ("IbssBeaconFlag", c_int32),
        ("UplinkFlag", c_int32),
        ("TransmitterAddress", c_uint8 * 6),
        ("Bssid", c_uint8 * 6),
        ("Ssid", c_uint8 * 33),
        ("SignalDbm", c_int32),
        ("NoiseDbm", c_int32),
        ("SignalToNoise", c_int32),
        ("NetworkType", c_int32),
        ("PrivacyFlag", c_int32),
        ("SecurityType", c_int32),
        ("BeaconInterval", c_int32),
        ("ShortPreambleFlag", c_int32),
        ("CfParameterSetFlag", c_int32),
        ("WdsFlag", c_int32),
        ("RateCount", c_int32),
        ("Rates", c_uint8 * 22),
        ("HtChannelWidth", c_int32),
        ("HtShortGi20", c_int32),
        ("HtShortGi40", c_int32),
        ("HtMaxAmpduFactor", c_int32),
        ("HtMinMpduSpacing", c_int32),
        ("HtRxMcsBitmask", c_uint8 * 10),
    ]


class AirpInfoStruct(ctypes.LittleEndianStructure):
    """AirpInfo as C lays it out (91 bytes)."""

    _pack_ = 1
    _fields_ = [
        ("SourceAddress", c_uint8 * 6),
        ("DestinationAddress", c_uint8 * 6),
        ("Bssid", c_uint8 * 6),
        ("ProtocolVersion", c_int32),
        ("ChannelNumber", c_int32),
        ("Ssid", c_uint8 * 33),
        ("FrameType", c_int32),
        ("FrameSubtype", c_int32),
        ("SequenceNumber", c_int32),
        ("FragmentNumber", c_int32),
        ("BeaconInterval", c_int32),
        ("FrameControlFlags", c_int32),
        ("FcsInvalid", c_int32),
        ("DataTextSize", c_int32),
    ]


# How a field is shown, by its role: the names below are the only ones that
# are not plain integers.
ADDRESS_FIELDS = frozenset({"SourceAddress", "DestinationAddress", "TransmitterAddress", "Bssid"})
SSID_FIELDS = frozenset({"Ssid"})


def field_layout(struct: Type[ctypes.Structure]) -> List[Tuple[str, int, int]]:
    """(name, offset, size) of every field of a record structure."""
    names = [field[0] for field in struct._fields_]
    return [(name, getattr(struct, name).offset, getattr(struct, name).size) for name in names]


class Record:
    """A decoded record: its C fields as attributes.

    Integers are Python ints (``TypeSubtypeCode`` as the unsigned 32-bit
    value the tool prints in hex), addresses ``'aa:bb:cc:dd:ee:ff'``
    strings, ``Ssid`` the record's SSID bytes (up to its first NUL) with
    their text in ``SsidString`` (the tool's ``json`` member ``Ssid``),
    ``Rates`` the first ``RateCount`` rates in 500 kbit/s
    units (``RatesMbps`` in Mb/s), ``HtRxMcsBitmask`` bytes. ``raw`` holds
    the record's bytes exactly as the library wrote them, and
    :meth:`to_dict` the fields as the tool's ``json`` command writes them.
    """

    STRUCT: ClassVar[Type[ctypes.Structure]]
    SIZE: ClassVar[int]
    __slots__ = ("raw", "_c")

    def __init__(self, raw: bytes) -> None:
        if len(raw) != self.SIZE:
            raise ValueError(f"{type(self).__name__} takes {self.SIZE} bytes, not {len(raw)}")
        self.raw: bytes = bytes(raw)
        self._c = self.STRUCT.from_buffer_copy(self.raw)

    @classmethod
    def field_names(cls) -> Tuple[str, ...]:
        """The C field names, in the record's order."""
        return tuple(field[0] for field in cls.STRUCT._fields_)

    def _value(self, name: str) -> Any:
        v = getattr(self._c, name)
        if name in ADDRESS_FIELDS:
            return _text.mac_text(bytes(v))
        if name in SSID_FIELDS:
            return _text.ssid_bytes(bytes(v))
        if name == "Rates":
            n = max(0, min(int(self._c.RateCount), len(v)))
            return tuple(v[:n])
        if name == "TypeSubtypeCode":
            return v & 0xFFFFFFFF
        if isinstance(v, int):
            return v
        return bytes(v)

    @property
    def SsidString(self) -> str:  # noqa: N802 - named after the C field it shows
        """The record's SSID as text, as the tool's ``json`` writes it:
        UTF-8 where the bytes are UTF-8, every other byte as the character
        of its value. (The library stands marker texts in for some SSIDs,
        such as a wildcard SSID; the SSID element's own bytes are in
        :attr:`Frame.ssid`.)"""
        return _text.ssid_text(self._value("Ssid"))

    def __getattr__(self, name: str) -> Any:
        # The fields are properties made from the structure; this is reached
        # only for names that are none of them.
        raise AttributeError(f"{type(self).__name__} has no field {name!r}")

    def __iter__(self) -> Iterator[Tuple[str, Any]]:
        for name in self.field_names():
            yield name, getattr(self, name)

    def to_dict(self) -> Dict[str, Any]:
        """The fields as the tool's ``json`` command writes this record."""
        out: Dict[str, Any] = {}
        for name in self.field_names():
            convert = _JSON_FORMS.get(name)
            out[name] = convert(self) if convert else getattr(self, name)
        return out

    def __eq__(self, other: object) -> bool:
        return type(other) is type(self) and other.raw == self.raw  # type: ignore[attr-defined]

    def __hash__(self) -> int:
        return hash((type(self).__name__, self.raw))

    def __repr__(self) -> str:
        shown = ", ".join(f"{k}={getattr(self, k)!r}" for k in self._REPR)
        return f"{type(self).__name__}({shown}, ...)"

    _REPR: ClassVar[Tuple[str, ...]] = ()


# The values of the records' enumerations, as the decoder writes them
# (src/: security.cpp, capability.cpp, ppi.cpp, ht.cpp, decode_driver.cpp);
# tests/test_field_docs.py holds them against what the library writes.
ENUMERATIONS: Dict[str, Dict[int, str]] = {
    "MessageInfo.SecurityType": {
        0: "no RSN or WAPI element (WEP and WPA show only as PrivacyFlag)",
        1: "an RSN or WAPI element without 802.1X or PSK key management ('RSN' in the statistics)",
        2: "an RSN element with 802.1X or PSK key management ('WPA2' in the statistics)",
        9: "a WAPI element whose last key management suite is certificate based ('WAPI-cert')",
        10: "a WAPI element whose last key management suite is PSK ('WAPI-PSK')",
    },
    "MessageInfo.NetworkType": {
        0: "an ESS, or not said: only beacons and probe responses say (EssBeaconFlag, IbssBeaconFlag)",
        1: "an IBSS (ad hoc): a beacon or probe response with IBSS set and ESS clear",
    },
    "MessageInfo.FcsStatus": {
        0: "the FCS checked good, or not checked (no FCS); decode.fcs says whether there was one",
        1: "the capture header flags the FCS invalid (decode.fcs_invalid)",
        2: "flagged invalid, and a management or control frame whose decoding did not end at its "
           "captured length: damaged beyond its FCS",
    },
    "MessageInfo.PhyFlags": {
        1: "bit 0x1: 5 GHz (the header's channel flags, or a U-NII-3 frequency)",
        2: "bit 0x2: CCK (the header's channel flags)",
        4: "bit 0x4: OFDM (the header's channel flags)",
        8: "bit 0x8: an HT Capabilities element was seen",
    },
    "MessageInfo.HtChannelWidth": {
        0: "20 MHz only (or no HT Capabilities element)",
        1: "20 and 40 MHz (the element's Supported Channel Width Set)",
    },
    "AirpInfo.FrameType": {0: "management", 1: "control", 2: "data", 3: "extension"},
}

# Fields that keep the library's own rules, and the column that says what a
# reader may expect of them instead.
FIELD_NOTES: Dict[str, str] = {
    "MessageInfo.PhyFlags": "A bit mask (see the values); a metadata capture header (kind 2) writes its PhyType "
                            "value into the whole field instead.",
    "MessageInfo.CaptureChannelNumber": "The channel of the capture header's frequency; 1 for a frequency "
                                        "that is on no channel the library knows, and for none at all: the "
                                        "frequency is MessageInfo.CaptureChannelFrequency (0: none), has_channel "
                                        "says whether the header carries one.",
    "AirpInfo.ChannelNumber": "As MessageInfo.CaptureChannelNumber: 1 for an unknown frequency or none; use "
                              "MessageInfo.CaptureChannelFrequency and has_channel.",
    "MessageInfo.DsChannel": "The channel of the DS Parameter Set element, 0 without one.",
    "MessageInfo.ReasonCode": "Set by a Disassociation frame only; 0 on every other frame, a Deauthentication "
                              "too, whose reason is in its XML text (xml=True) and in the statistics' events "
                              "(wlandec.stats: deauthentication by_reason).",
    "MessageInfo.TransmitterAddress": "The address of the station on the wireless side of the frame, by the "
                                      "DS bits: on a frame from the distribution system (To DS 0, From DS 1) that "
                                      "is the receiver, the destination address. The frame's own transmitter "
                                      "address is the table's ta column (Frame.ta), None where it carries none.",
    "MessageInfo.Reserved": "Always 0.",
    "MessageInfo.TypeSubtypeCode": "(0x8000 + type * 256 + subtype) << 16; 0 when the frame control field "
                                   "was not read.",
    "MessageInfo.CaptureRate": "500 kbit/s units in the record (the table: Mb/s).",
}


def field_doc(record: str, name: str) -> str:
    """The documentation of a record field: its note and its values."""
    key = f"{record}.{name}"
    lines = [FIELD_NOTES.get(key, f"The record's {name} field.")]
    values = ENUMERATIONS.get(key)
    if values:
        lines.append("Values: " + "; ".join(f"{v} {meaning}" for v, meaning in values.items()) + ".")
    return "\n\n".join(lines)


def enumerations_text() -> str:
    """Every enumeration's values and every field note, as help() shows them."""
    out = []
    for key, values in ENUMERATIONS.items():
        out.append(f"{key}:")
        out += [f"    {v:3d}  {meaning}" for v, meaning in values.items()]
    out.append("")
    for key, note in FIELD_NOTES.items():
        out.append(f"{key}: {note}")
    return "\n".join(out)


def _add_properties(cls: Type[Record]) -> Type[Record]:
    record = "MessageInfo" if cls.STRUCT is MessageInfoStruct else "AirpInfo"
    for name in cls.field_names():
        def getter(self: Record, _name: str = name) -> Any:
            return self._value(_name)
        getter.__name__ = name
        getter.__doc__ = field_doc(record, name)
        setattr(cls, name, property(getter))
    return cls


@_add_properties
class MessageInfo(Record):
    """The MessageInfo record of a frame (statistics: type, addresses,
    counters, radio and element facts); see :class:`Record`."""

    STRUCT = MessageInfoStruct
    SIZE = MESSAGE_INFO_SIZE
    __slots__ = ()
    _REPR = ("TypeSubtypeCode", "SourceAddress", "DestinationAddress", "Bssid", "Ssid", "SignalDbm",
             "TotalBytes")

    @property
    def RatesMbps(self) -> Tuple[float, ...]:  # noqa: N802
        """The supported rates in Mb/s."""
        return _text.rates_mbps(int(self._c.RateCount), list(self._c.Rates))


@_add_properties
class AirpInfo(Record):
    """The AirpInfo record of a frame (station and access point list:
    addresses, channel, SSID, sequence numbers); see :class:`Record`."""

    STRUCT = AirpInfoStruct
    SIZE = AIRP_INFO_SIZE
    __slots__ = ()
    _REPR = ("FrameType", "FrameSubtype", "SourceAddress", "DestinationAddress", "Bssid", "Ssid",
             "SequenceNumber")


# Fields whose JSON form differs from the attribute.
_JSON_FORMS: Dict[str, Callable[[Any], Any]] = {
    "TypeSubtypeCode": lambda r: f"0x{r.TypeSubtypeCode:08X}",
    "CaptureRate": lambda r: _text.rate_value(_text.half_units_mbps(r.CaptureRate)),
    "Ssid": lambda r: r.SsidString,
    "Rates": lambda r: [_text.rate_value(x) for x in r.RatesMbps],
    "HtRxMcsBitmask": lambda r: _text.upper_hex(r.HtRxMcsBitmask),
}


MessageInfo.__doc__ = (MessageInfo.__doc__ or "") + "\n\nValues and rules of its fields\n" \
    "------------------------------\n" + enumerations_text()

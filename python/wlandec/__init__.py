"""wlandec: IEEE 802.11 captures decoded by the wlandec C libraries.

The package calls two C libraries through ctypes: libwlandec, which decodes
one captured frame into an XML text and two packed records (MessageInfo and
AirpInfo), and libwlandec-capture, which reads whole pcap and pcapng files,
adapts their Radiotap, PPI and AVS headers, checks FCSs and decodes on
every core, handing frames out in file order. The package is Python over
ctypes and NumPy (pandas for tables); ``pip install ./python`` builds the
two libraries with CMake and puts them inside it.

Decoding one frame
------------------
>>> import wlandec
>>> d = wlandec.decode(frame_bytes)             # kind='none': starts with frame control
>>> d.result, d.message                         # 1 when decoded, the message name
>>> d.info.Bssid, d.info.Ssid, d.info.SsidString  # 'aa:bb:..', b'...', '...'
>>> d.airp.SequenceNumber
>>> print(d.xml)                                # the library's <Message> text
>>> wlandec.subtype_name(0x8008)                # 'Management_Beacon_Messages'

``kind`` names the capture header in front of the frame ('ppi',
'metadata', 'radiotap', 'none' or 1..4) and ``trailer_mode`` the
DecodeFlags TrailerMode. The records' attributes are the C field names.

Reading a capture
-----------------
>>> with wlandec.open("capture.pcap") as capture:
...     for frame in capture:                   # Frame objects, in file order
...         print(frame.number, frame.time, frame.message, frame.info.SignalDbm)

``open`` takes the tool's options: ``threads`` (None: all cores), ``fcs``
('auto', 'yes', 'no'), ``kind``/``trailer_mode``, ``xml=True`` for each
frame's XML text, ``frames="10-20,5"``, selections (``type='mgmt'``,
``subtype=``, ``bssid=``, ``ssid=``, ``address=``, ``bpf=``) and a part of
the file: ``wlandec.index(path, every=N).parts()`` gives the options of
parts that read on their own (in other processes too) with the results of
one reader over the whole. ``open_memory(data)`` reads a capture held in
memory.

For speed, ``capture.batches()`` gives NumPy structured arrays of rows
(dtype ``row_dtype()``, built from the library's own field table) that view
the library's memory without copying; a batch lives as long as any array
that views it:

>>> with wlandec.open("capture.pcap") as capture:
...     for rows in capture.batches():
...         signal = rows["info"]["SignalDbm"]   # one int32 per frame

and ``capture.records(columns)`` gives the table's rows (below) as plain
dicts or named tuples, over a million frames a second.

Tables
------
>>> df = wlandec.frames_table("capture.pcap")   # pandas DataFrame
>>> beacons = df[df["message"] == "Management_Beacon_Messages"]
>>> beacons[["time", "MessageInfo.Bssid", "MessageInfo.Ssid",
...          "MessageInfo.SignalDbm", "MessageInfo.DsChannel"]]

One row per frame and one column per member of the tool's ``json`` output,
nested members named by their path (``decode.fcs``, ``MessageInfo.Ssid``,
``AirpInfo.SequenceNumber``). Times are ``datetime64[ns, UTC]``; addresses,
SSIDs and message names are ``Categorical``. ``columns=[...]`` reads only
the columns wanted. No Python code runs per frame.

Statistics
----------
>>> s = wlandec.stats("capture.pcap")           # == json.loads(`wlandec stats --json`)
>>> [(ap["bssid"], ap["ssid"], ap["channel"]) for ap in s["access_points"]]
>>> whole = wlandec.merge_stats(wlandec.Stats.open("a.pcap"), wlandec.Stats.open("b.pcap"))

``Stats`` objects keep the statistics in the library: ``+`` merges those of
frames that follow (files, or parts of one file, in order), ``to_bytes()``
and pickle carry them between processes.

Errors
------
Every error is an exception carrying the library's message:
``CaptureFileNotFoundError`` (also a ``FileNotFoundError``),
``NotACaptureError``, ``LinkTypeError``, ``DamagedCaptureError`` and
``CaptureBusyError`` (also a ``RuntimeError``: two threads reading one
capture at once) (all ``CaptureError``), ``UsageError`` (also a ``ValueError``) for a wrong
option, ``LibraryNotFoundError`` (also an ``OSError``) when a C library
cannot be loaded. All derive from ``wlandec.Error``. A damaged file yields
its frames up to the damage, then raises; ``damaged='warn'`` or
``'ignore'`` keeps what was read.

Record fields
-------------
The records' fields keep the library's own rules; ``help(wlandec.MessageInfo)``
lists the values of every enumeration (SecurityType, NetworkType, FcsStatus,
PhyFlags, HtChannelWidth, AirpInfo.FrameType) and the fields whose rule a
reader may not expect, with the column to use instead (the full list
closes this text). In short: CaptureChannelNumber and AirpInfo.ChannelNumber
are 1 for a frequency on no known channel (CaptureChannelFrequency has
it), ReasonCode is set by a Disassociation only, and TransmitterAddress
holds the receiver on frames from the distribution system (the ``ta``
column has the frame's transmitter address).

Finding the libraries
---------------------
A package installed by pip holds both libraries and loads them from its
own folder. The file or folder ``WLANDEC_LIBRARY`` (libwlandec) and
``WLANDEC_CAPTURE_LIBRARY`` (libwlandec-capture) name, when set, win (a
build tree's libraries, say); then come the libraries beside each other,
beside the package, in the folder a CMake install recorded, and on the
system's library path. ``library_info()`` says which files were loaded; a
failure lists every place looked at.

Threads
-------
The package keeps no state but the loaded libraries. The C calls release
the GIL; a Capture is read by one thread at a time (it locks), different
captures at once.
"""

from ._capture import (Capture, CaptureIndex, Frame, IndexEntry, RowField, batch_xml, index, open_memory,
                       row_dtype, row_fields)
from ._capture import open_capture as open
from ._decode import KINDS, Decoded, decode, decode_flags, subtype_name
from ._errors import (CaptureBusyError, CaptureError, CaptureFileNotFoundError, CapturePermissionError,
                      DamagedCaptureError, DamagedCaptureWarning, Error, LibraryNotFoundError, LinkTypeError,
                      NotACaptureError, UsageError)
from ._native import LibraryInfo, library_info
from ._records import AirpInfo, MessageInfo, Record, enumerations_text
from ._stats import Stats, merge_stats, stats
from ._table import column_names, frames_table

__version__ = "0.1.0"
__doc__ = (__doc__ or "") + "\nValues and rules of the record fields\n-------------------------------------\n" + \
    enumerations_text() + "\n"

__all__ = [
    "AirpInfo", "Capture", "CaptureBusyError", "CaptureError", "CaptureIndex", "CaptureFileNotFoundError",
    "CapturePermissionError",
    "DamagedCaptureError", "DamagedCaptureWarning", "Decoded", "Error", "Frame", "IndexEntry", "KINDS",
    "LibraryInfo", "LibraryNotFoundError", "LinkTypeError", "MessageInfo", "NotACaptureError", "Record",
    "RowField", "Stats", "UsageError", "batch_xml", "column_names", "decode", "decode_flags", "frames_table",
    "index", "library_info", "merge_stats", "open", "open_memory", "row_dtype", "row_fields", "stats",
    "subtype_name",
]

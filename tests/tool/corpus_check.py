#!/usr/bin/env python3
"""Checks the wlandec tool on one capture of the corpus against tshark.

    corpus_check.py TOOL CAPTURE

Runs `wlandec json`, `wlandec xml` and `wlandec stats --json` on the
capture and tshark once, then checks:
  - the tool decodes every complete record; a file that ends inside a record
    (or holds a frame whose capture header is damaged) exits 1 with the
    damage on stderr, every other file exits 0;
  - the JSON Lines parse and the XML document is well-formed (xmllint);
  - frame by frame: number, time and lengths, frame type and subtype, the DS
    bits, the addresses in the records' slots, BSSID, SSID, DS channel,
    capture frequency and signal, and the FCS (present, bad, its value)
    agree with tshark -T fields, except where the library's own rules make
    them differ (listed below with their reason);
  - no data frame shows its FCS or payload as DataTextSize: each one's
    DataTextSize line holds the bytes the capture cut off, and its FCS line
    the frame's FCS;
  - the records' byte counters count the original frame behind the library's
    capture header;
  - the stats byte total is the sum of tshark's frame.len, per type and
    subtype too, and the AP list holds every BSSID/SSID pair tshark sees in
    beacons.
"""
import codecs
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tshark_fields  # noqa: E402

TSHARK = tshark_fields.TSHARK
FIELDS = [
    "frame.number", "frame.len", "frame.cap_len", "frame.time_epoch",
    "wlan.fc.type", "wlan.fc.subtype", "wlan.fc.ds",
    "wlan.ra", "wlan.ta", "wlan.da", "wlan.sa", "wlan.bssid",
    "wlan.ssid", "wlan.ds.current_channel",
    "wlan.fcs", "wlan.fcs.status",
    "wlan_radio.frequency", "radiotap.dbm_antsignal", "wlan_radio.signal_dbm",
]
ZERO_MAC = "00:00:00:00:00:00"
# Management subtypes whose elements the library walks: (re)association
# request and response, probe request and response, beacon, authentication.
ELEMENT_BODIES = {0, 1, 2, 3, 4, 5, 8, 11}

# Captures of frames the library does not decode at all (frame type 3, the
# DMG extension frames).
NOT_DECODED = {"ac-80211ad-beacon.pcap"}

# Frames whose capture header is damaged: the tool reports them and decodes
# nothing of them, so they agree with tshark on nothing but their lengths.
DAMAGED_HEADERS = {
    # Radiotap version byte 0x30 and a present word that claims more words
    # than the 8-byte header holds.
    ("td-radiotap-heapoverflow.pcap", 1),
}

# Single frames that differ from tshark on purpose, beyond the library's
# rules that the checks below apply to every frame (library_ssid,
# expected_addresses, ELEMENT_BODIES, no elements behind a bad FCS, the first
# Radiotap antenna signal): (file, frame, field) -> reason. None at present.
DIFFERS_ON_PURPOSE = {
}

# What was compared, and what was left out by which rule: printed at the end.
failures, checked, count, fail = tshark_fields.tally()


# The tool writes SSID bytes as JSON text: valid UTF-8 as it is, any other
# byte as the code point of its value.
codecs.register_error("wlandec_bytes", lambda e: ("".join(chr(b) for b in e.object[e.start:e.end]), e.end))


def json_text_of(raw):
    return raw.decode("utf-8", errors="wlandec_bytes")


def complete_records(path):
    """Records a careful reader finds, whether the file ends inside one, and
    the frame numbers of the records whose fraction of a second is out of
    its range (carried into the seconds: a warning of the tool, no damage)."""
    data = open(path, "rb").read()
    magic = struct.unpack("<I", data[:4])[0] if len(data) >= 4 else 0
    if magic in (0xA1B2C3D4, 0xA1B23C4D, 0xD4C3B2A1, 0x4D3CB2A1):
        end = "<" if magic in (0xA1B2C3D4, 0xA1B23C4D) else ">"
        limit = 10**6 if magic in (0xA1B2C3D4, 0xD4C3B2A1) else 10**9
        at, count, carried = 24, 0, []
        while at < len(data):
            if at + 16 > len(data):
                return count, True, carried
            fraction, caplen = struct.unpack(end + "II", data[at + 4:at + 12])
            if at + 16 + caplen > len(data):
                return count, True, carried
            count += 1
            if fraction >= limit:
                carried.append(count)
            at += 16 + caplen
        return count, False, carried
    at, count = 0, 0
    while at < len(data):
        if at + 12 > len(data):
            return count, True, []
        btype, blen = struct.unpack("<II", data[at:at + 8])
        if blen < 12 or at + blen > len(data):
            return count, True, []
        if btype in (3, 6):
            count += 1
        at += blen
    return count, False, []


def run(args, **kw):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)


def tshark_frames(path, assume_fcs):
    return tshark_fields.frames(path, FIELDS, assume_fcs)


def tshark_time(text):
    """tshark's epoch time as the tool writes it (a float of the same text).
    A record whose microseconds reach a second or more is printed by tshark
    as seconds "." fraction digits; the tool carries them into the seconds."""
    seconds, _, fraction = text.partition(".")
    nanoseconds = int(fraction) if len(fraction) > 9 else int(fraction.ljust(9, "0"))
    seconds = int(seconds) + nanoseconds // 1000000000
    return float(f"{seconds}.{nanoseconds % 1000000000:09d}")


def library_ssid(tshark_hex):
    """The SSID text the library records for the first SSID element that
    tshark shows: a zero-length SSID is "wildcard SSID", one of exactly 32
    bytes "Unknowned SSID" (the library's fixed texts), any other stops at
    its first zero byte and keeps at most 33 bytes."""
    if tshark_hex == "<MISSING>":
        return "wildcard SSID"
    raw = bytes.fromhex(tshark_hex)
    if len(raw) == 32:
        return "Unknowned SSID"
    return json_text_of(raw.split(b"\0")[0][:33])


def expected_addresses(t, ftype, subtype, ds):
    """Record slots -> tshark field, by the library's rules for each frame
    kind (DS bits as the library read them)."""
    if ftype == 0:
        return {"DestinationAddress": "wlan.da", "SourceAddress": "wlan.sa", "Bssid": "wlan.bssid",
                "TransmitterAddress": "wlan.sa"}
    if ftype == 2:
        station = {0: "wlan.sa", 1: "wlan.sa", 2: "wlan.da", 3: "wlan.ta"}[ds]
        slots = {"DestinationAddress": "wlan.da", "SourceAddress": "wlan.sa", "TransmitterAddress": station}
        if ds != 3:
            slots["Bssid"] = "wlan.bssid"  # a WDS frame has no BSSID to record
        return slots
    if ftype == 1:
        return {
            8: {"DestinationAddress": "wlan.ra", "SourceAddress": "wlan.ta", "TransmitterAddress": "wlan.ta"},
            9: {"DestinationAddress": "wlan.ra", "SourceAddress": "wlan.ta", "TransmitterAddress": "wlan.ta"},
            10: {"DestinationAddress": "wlan.ra", "Bssid": "wlan.bssid", "SourceAddress": "wlan.ta",
                 "TransmitterAddress": "wlan.ta"},
            # RTS: the library files the RA in the transmitter slot too.
            11: {"DestinationAddress": "wlan.ra", "TransmitterAddress": "wlan.ra", "SourceAddress": "wlan.ta"},
            # CTS: the library files its only address, the RA, as the source.
            12: {"SourceAddress": "wlan.ra"},
            13: {"DestinationAddress": "wlan.ra"},
            14: {"DestinationAddress": "wlan.ra", "SourceAddress": "wlan.bssid", "Bssid": "wlan.bssid"},
            15: {"DestinationAddress": "wlan.ra", "SourceAddress": "wlan.bssid", "Bssid": "wlan.bssid"},
        }.get(subtype, {})
    return {}


def check_frame(name, n, o, t, xml_frame):
    where = f"{name} frame {n}"
    if (name, n) in DAMAGED_HEADERS:
        if "damage" not in o:
            fail(f"{where}: its damaged capture header is not reported")
        return
    if "damage" in o:
        fail(f"{where}: reported damaged: {o['damage']}")
        return
    for key, field in (("length", "frame.len"), ("captured", "frame.cap_len")):
        if str(o[key]) != t[field]:
            fail(f"{where}: {key} {o[key]} != tshark {field} {t[field]}")
    if o["time"] != tshark_time(t["frame.time_epoch"]):
        fail(f"{where}: time {o['time']} != tshark {t['frame.time_epoch']}")
    mi, ai, dec = o["MessageInfo"], o["AirpInfo"], o["decode"]

    def differs(field, got, want, reason_default=None):
        reason = DIFFERS_ON_PURPOSE.get((name, n, field), reason_default)
        if reason is None:
            fail(f"{where}: {field}: wlandec {got!r} != tshark {want!r}")

    if t["wlan.fc.type"] == "":
        fail(f"{where}: tshark finds no 802.11 frame here")
        return
    ftype, subtype = int(t["wlan.fc.type"]), int(t["wlan.fc.subtype"])
    if ai["FrameType"] != ftype or ai["FrameSubtype"] != subtype:
        differs("type/subtype", (ai["FrameType"], ai["FrameSubtype"]), (ftype, subtype))
        return
    ds = ai["FrameControlFlags"] & 3  # bit 0 ToDS, bit 1 FromDS
    if t["wlan.fc.ds"] and int(t["wlan.fc.ds"], 16) != ds:
        differs("DS bits", ds, int(t["wlan.fc.ds"], 16))
    if ftype == 3:
        return

    # Addresses: compared where tshark shows the field; where the frame is
    # too short to hold one, the library reads on into zeros (or the bytes
    # after the frame) and tshark shows nothing.
    for slot, field in expected_addresses(t, ftype, subtype, ds).items():
        want = t[field]
        if want == "":
            count("address not compared: frame too short to hold it")
            continue
        count("addresses")
        if mi[slot] != want:
            differs(f"{slot} ({field})", mi[slot], want)
        if slot in ai and ai[slot] != mi[slot]:
            fail(f"{where}: AirpInfo {slot} {ai[slot]} != MessageInfo {mi[slot]}")

    fcs_bad = dec["fcs_invalid"]
    # The FCS as tshark sees it: present, good or bad.
    tshark_fcs = t["wlan.fcs"] != ""
    if dec["fcs"] != tshark_fcs:
        differs("FCS present", dec["fcs"], tshark_fcs)
    count("FCS presence")
    if tshark_fcs and t["wlan.fcs.status"] in ("0", "1"):
        count("FCS checks" if t["wlan.fcs.status"] == "1" else "bad FCS checks")
        if fcs_bad != (t["wlan.fcs.status"] == "0"):
            differs("FCS bad", fcs_bad, t["wlan.fcs.status"] == "0")

    # SSID: the library walks the elements of these management bodies (not
    # of Action, Disassociation or Deauthentication frames), and only when
    # their FCS is not bad; the first SSID element reaches the records.
    if ftype == 0 and t["wlan.ssid"] != "" and subtype not in ELEMENT_BODIES:
        count("SSID not compared: the library walks no elements of that body")
    if ftype == 0 and t["wlan.ssid"] != "" and fcs_bad:
        count("SSID not compared: bad FCS, the library walks no elements")
    if ftype == 0 and subtype in ELEMENT_BODIES and not fcs_bad and t["wlan.ssid"] != "":
        count("SSIDs")
        want = library_ssid(t["wlan.ssid"])
        if ai["Ssid"] != want or mi["Ssid"] != want:
            differs("SSID", ai["Ssid"], want)
    if ftype == 0 and not fcs_bad and t["wlan.ds.current_channel"] != "":
        count("DS channels")
        if str(mi["DsChannel"]) != t["wlan.ds.current_channel"]:
            differs("DS channel", mi["DsChannel"], t["wlan.ds.current_channel"])

    # Radio figures reach the records through the library's PPI form.
    if dec["kind"] == 1:
        if t["wlan_radio.frequency"]:
            count("capture frequencies")
        if t["wlan_radio.frequency"] and str(mi["CaptureChannelFrequency"]) != t["wlan_radio.frequency"]:
            differs("capture frequency", mi["CaptureChannelFrequency"], t["wlan_radio.frequency"])
        # Radiotap: the first antenna signal is the frame's; tshark's
        # wlan_radio figure is the last antenna's.
        signal = t["radiotap.dbm_antsignal"] or t["wlan_radio.signal_dbm"]
        if signal:
            count("signals")
        if signal and str(mi["SignalDbm"]) != signal:
            differs("signal", mi["SignalDbm"], signal)

    # Byte counters: the library adds DataTextSize - 4 after data frames, so
    # they count the original frame behind the library's capture header.
    # Radiotap's data pad was never on the air: the library gets the frame
    # without it.
    original = o["length"] - dec["header"] - dec["data_pad"]
    captured = o["captured"] - dec["header"] - dec["data_pad"]
    data_trailer = ftype == 2 and captured >= 2
    want_total = dec["library_header"] + (original if data_trailer else captured)
    if mi["TotalBytes"] != want_total:
        fail(f"{where}: TotalBytes {mi['TotalBytes']} != {want_total}")
    if data_trailer:
        if dec["data_text_size"] != original - captured or ai["DataTextSize"] != original - captured:
            fail(f"{where}: DataTextSize {ai['DataTextSize']} is not the {original - captured} bytes cut off")
    check_xml_frame(where, ftype, dec, t, xml_frame, original - captured)


def check_xml_frame(where, ftype, dec, t, frame, cut_bytes):
    if frame is None:
        fail(f"{where}: no Frame element in the XML output")
        return
    message = frame.find("Message")
    if message is None:
        fail(f"{where}: no Message element")
        return
    # Wherever the library shows an FCS line it is the frame's FCS: the FCS
    # sits where the library looks for it. (Some frames show none by the
    # library's rules: Disassociation and Deauthentication, an element walk
    # that an element ended early, unknown control subtypes.)
    fcs_lines = [e.text for e in message.iter("FCS")]
    if not dec["fcs"] and fcs_lines:
        fail(f"{where}: a frame without FCS shows FCS {fcs_lines}")
    if dec["fcs"] and t["wlan.fcs"]:
        want = struct.pack("<I", int(t["wlan.fcs"], 16)).hex().upper()
        if fcs_lines and fcs_lines != [want]:
            fail(f"{where}: FCS lines {fcs_lines} are not the frame's FCS {want}")
        count("FCS lines" if fcs_lines else "FCS line not shown by the library's rules")
    if ftype != 2:
        return
    count("data frame trailers")
    sizes = [e.text for e in message.findall("DataTextSize")]
    if sizes != [str(cut_bytes)]:
        fail(f"{where}: data frame shows DataTextSize {sizes}, not the {cut_bytes} bytes cut off")
    fcs = [e.text for e in message.findall("FCS")]
    if dec["fcs"] and t["wlan.fcs"]:
        # a data frame always shows its FCS, right before its trailer
        count("data frame FCS lines")
        if fcs != [struct.pack("<I", int(t["wlan.fcs"], 16)).hex().upper()]:
            fail(f"{where}: data frame FCS line {fcs} is not its FCS {t['wlan.fcs']}")


def check_stats(name, stats, tshark, records):
    total = sum(int(t["frame.len"]) for t in tshark.values())
    if stats["frames"] != records or stats["bytes"] != total:
        fail(f"{name}: stats count {stats['frames']} frames, {stats['bytes']} bytes; tshark {records}, {total}")
    by_subtype = {}
    for n, t in tshark.items():
        if (name, n) in DAMAGED_HEADERS or t["wlan.fc.type"] == "":
            continue
        key = (int(t["wlan.fc.type"]), int(t["wlan.fc.subtype"]))
        by_subtype[key] = by_subtype.get(key, 0) + int(t["frame.len"])
    got = {(s["type"], s["subtype"]): s["bytes"] for s in stats["by_subtype"]}
    if got != by_subtype:
        fail(f"{name}: stats bytes by type/subtype {got} != tshark {by_subtype}")
    aps = {ap["bssid"]: set(ap["ssids"]) for ap in stats["access_points"]}
    for n, t in tshark.items():
        if t["wlan.fc.type"] != "0" or t["wlan.fc.subtype"] != "8" or t["wlan.fcs.status"] == "0":
            continue
        bssid = t["wlan.bssid"]
        # An all-zero or group BSSID names no access point.
        if bssid == "" or bssid == ZERO_MAC or int(bssid[:2], 16) & 1:
            count("beacon not in the AP list: zero or group BSSID")
            continue
        ssid = library_ssid(t["wlan.ssid"]) if t["wlan.ssid"] else None
        if ssid == "wildcard SSID":
            ssid = ""  # listed as hidden
        count("beacon BSSID/SSID pairs")
        if bssid not in aps:
            fail(f"{name}: stats AP list misses {bssid} (beacon frame {n})")
        elif ssid is not None and ssid not in aps[bssid]:
            fail(f"{name}: stats AP {bssid} lacks SSID {ssid!r} (beacon frame {n}), has {aps[bssid]}")


def main():
    # Without the oracles there is nothing to compare with: skipped (CTest 77).
    for program in ("xmllint",) + (("tshark",) if "corpus" in __file__ else ()):
        if shutil.which(program) is None:
            print(f"{program} is not installed (scripts/install-deps installs it)")
            sys.exit(77)
    tool, path = sys.argv[1], sys.argv[2]
    name = os.path.basename(path)
    records, cut, carried = complete_records(path)
    damaged_frames = any(f == name for f, _ in DAMAGED_HEADERS)
    # A capture of no frame the library decodes says so and exits 1.
    undecodable = name in NOT_DECODED
    want_status = 1 if cut or damaged_frames or undecodable else 0
    # Carried fractions: one warning line with their count, nothing more.
    warning = (f"wlandec: {path}: {len(carried)} records give a fraction of a second that is a whole second or "
               f"more (the first is frame {carried[0]}); carried into the seconds\n").encode() if carried else b""

    js = run([tool, "json", "-q", "-j", "3", path])
    if js.returncode != want_status:
        fail(f"{name}: json exit status {js.returncode}, expected {want_status}: {js.stderr.decode()}")
    if undecodable and b"no frame could be decoded" not in js.stderr:
        fail(f"{name}: no frame decoded, not said on stderr: {js.stderr.decode()}")
    if want_status == 1 and not undecodable and b"damage" not in js.stderr:
        fail(f"{name}: damage not reported on stderr: {js.stderr.decode()}")
    if want_status == 0 and js.stderr != warning:
        fail(f"{name}: unexpected stderr: {js.stderr.decode()}")
    if js.stderr.count(b"fraction of a second") != (1 if carried else 0) or (carried and warning not in js.stderr):
        fail(f"{name}: carried fractions {carried} not said once: {js.stderr.decode()}")
    # A plain pcap file is read in blocks, and through libpcap under --libpcap:
    # both ways give the same output, damage notes and status.
    for command in (["xml"], ["json"], ["stats", "--json"]):
        block = run([tool, *command, "-q", "-j", "4", path])
        libpcap = run([tool, *command, "-q", "-j", "2", "--libpcap", path])
        if (block.returncode, block.stdout, block.stderr) != (libpcap.returncode, libpcap.stdout, libpcap.stderr):
            fail(f"{name}: {command[0]} reads differently in blocks and through libpcap")
    lines = js.stdout.decode("utf-8").splitlines()
    objects = []
    for i, line in enumerate(lines):
        try:
            objects.append(json.loads(line))
        except ValueError as e:
            fail(f"{name}: JSON line {i + 1} does not parse: {e}")
    numbers = [o.get("frame") for o in objects]
    if numbers != list(range(1, records + 1)):
        fail(f"{name}: JSON frames {numbers[:3]}..{numbers[-3:]} ({len(numbers)}), expected 1..{records}")

    with tempfile.TemporaryDirectory() as tmp:
        xml_path = os.path.join(tmp, "out.xml")
        xr = run([tool, "xml", "-q", "-o", xml_path, path])
        if xr.returncode != want_status:
            fail(f"{name}: xml exit status {xr.returncode}, expected {want_status}")
        lint = run(["xmllint", "--noout", "--huge", xml_path])
        if lint.returncode != 0:
            fail(f"{name}: XML output is not well-formed: {lint.stderr.decode()[:500]}")
            xml_frames = {}
        else:
            xml_frames = {int(f.get("number")): f for f in ET.parse(xml_path).getroot().findall("Frame")}

    st = run([tool, "stats", "--json", "-q", path])
    if st.returncode != want_status:
        fail(f"{name}: stats exit status {st.returncode}, expected {want_status}")
    stats = json.loads(st.stdout)

    linktype = stats.get("linktype")
    assume_fcs = linktype in (105, 163) and any(o.get("decode", {}).get("fcs") for o in objects)
    tshark = tshark_frames(path, assume_fcs)
    if len(tshark) != records:
        fail(f"{name}: tshark shows {len(tshark)} frames, the file holds {records} complete records")
    for o in objects:
        n = o["frame"]
        if n in tshark:
            check_frame(name, n, o, tshark[n], xml_frames.get(n))
    check_stats(name, stats, tshark, records)

    return tshark_fields.print_summary(failures, checked, f"{name}: {records} frames, {len(failures)} failures")


if __name__ == "__main__":
    sys.exit(main())

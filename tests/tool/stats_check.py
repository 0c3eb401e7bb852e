#!/usr/bin/env python3
"""Checks the statistics of the wlandec tool against tshark.

    stats_check.py TOOL DUMP CAPTURE     one capture of the corpus
    stats_check.py TOOL DUMP --built     captures this script builds
    stats_check.py TOOL DUMP --late-times  a capture of 2100

DUMP is frame_facts_dump, which prints the frame facts the statistics read
from each frame. For a capture:
  - frame by frame, the facts agree with tshark: type and subtype, the
    receiver, transmitter and BSSID (wlan.ra, wlan.ta, wlan.bssid), reason
    and status codes, the authentication algorithm and step, the capability
    field, the first SSID element's bytes, and whether the frame is EAPOL;
  - `stats --json` lists as access points the BSSIDs of beacons and probe
    responses (mesh points by their own address), of data frames and of the
    frames of exchanges, with their kind, SSIDs (bytes and text), manufacturer and
    events, and as stations every other individual address with what it
    transmitted and received, its retries, events and probed SSIDs, each
    figure computed here from tshark's fields;
  - the counts by destination class add up to the decoded frames, and the
    event totals equal tshark's counts of `-Y` filters.
The built captures hold every type, subtype and DS combination, cut frames,
and an exchange with every event, odd SSIDs and a registry of manufacturers
of its own (WLANDEC_OUI_FILE).
"""
import bisect
import csv
import io
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tshark_fields  # noqa: E402

TSHARK = tshark_fields.TSHARK
OUI_FILE = "/usr/share/ieee-data/oui.csv"
FIELDS = [
    "frame.number", "frame.len", "frame.protocols",
    "wlan.fc.version", "wlan.fc.type", "wlan.fc.subtype", "wlan.flags", "wlan.fc.retry",
    "wlan.ra", "wlan.ta", "wlan.bssid",
    "wlan.fixed.reason_code", "wlan.fixed.auth.alg", "wlan.fixed.auth_seq", "wlan.fixed.status_code",
    "wlan.fixed.capabilities", "wlan.ssid",
    "wlan_rsna_eapol.keydes.msgnr", "eapol.keydes.replay_counter", "wlan.rsn.ie.pmkid",
    "frame.time_epoch", "wlan_rsna_eapol.keydes.key_info",
]
BURST_FRAMES = 10
DUMP_COLUMNS = ["number", "type", "subtype", "flags", "ra", "ta", "bssid", "reason", "auth_alg", "auth_seq",
                "status", "capability", "ssid", "eapol", "eapol_msg", "eapol_kind", "key_replay_counter", "pmkid",
                "frame_name"]
# Management subtypes and the fixed fields tshark shows for them (action
# frames: those of the categories and actions that carry one).
ACTION_SUBTYPES = {13, 14}
REASON_SUBTYPES = {10, 12} | ACTION_SUBTYPES
AUTH = 11
STATUS_SUBTYPES = {1, 3, AUTH} | ACTION_SUBTYPES
# tshark's message number of a group key handshake's message is 1 or 2.
GROUP_MESSAGES = {"group_m1": "1", "group_m2": "2"}
CAPABILITY_SUBTYPES = {0, 1, 2, 3, 5, 8}
SSID_SUBTYPES = {0, 2, 4, 5, 8}
EXCHANGE_SUBTYPES = {0, 1, 2, 3, 10, 11, 12}
SSIDS_PER_AP = 8
PROBED_PER_STATION = 16

# Frames whose facts differ from tshark on purpose: (file, frame, column) ->
# reason. None at present.
DIFFERS_ON_PURPOSE = {
}

# What was compared, and what was left out by which rule: printed at the end.
failures, checked, count, fail = tshark_fields.tally()


def run(args, **kw):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)


def tshark_frames(path, assume_fcs):
    return tshark_fields.frames(path, FIELDS, assume_fcs)


def tshark_count(path, assume_fcs, display_filter):
    options = ["-n", "-o", "wlan.check_fcs:" + ("TRUE" if assume_fcs else "FALSE")]
    return {int(n) for n in tshark_fields.lines(path, ["frame.number"], display_filter, options) if n}


def dump_frames(dump, path, assume_fcs):
    out = run([dump, path, "yes" if assume_fcs else "no"]).stdout.decode()
    frames = {}
    for line in out.splitlines():
        cols = line.split("\t")
        if len(cols) >= 2 and cols[1] == "damaged":
            frames[int(cols[0])] = None
        elif len(cols) == len(DUMP_COLUMNS):
            frames[int(cols[0])] = dict(zip(DUMP_COLUMNS, cols))
    return frames


def number(text):
    """tshark's number (decimal or 0x hex) as the dump writes it."""
    return "" if text == "" else str(int(text, 0))


def tshark_ssid(text):
    """The SSID bytes (hex) as the dump writes them: "-" for an empty one."""
    if text == "<MISSING>":
        return "-"
    return text.replace(":", "").lower()


def is_individual(mac):
    return mac not in ("", "00:00:00:00:00:00") and int(mac[:2], 16) & 1 == 0


def ssid_text(raw):
    """The library's XML rule without its entities: printable ASCII and
    well-formed UTF-8 XML characters as they are, any other byte \\xHH, the
    backslash doubled."""
    out, i = [], 0
    while i < len(raw):
        b = raw[i]
        if b == 0x5C:
            out.append("\\\\")
            i += 1
            continue
        if 0x20 <= b <= 0x7E:
            out.append(chr(b))
            i += 1
            continue
        if b >= 0x80:
            n = 2 if 0xC2 <= b <= 0xDF else 3 if 0xE0 <= b <= 0xEF else 4 if 0xF0 <= b <= 0xF4 else 0
            if n and i + n <= len(raw):
                try:
                    ch = raw[i:i + n].decode("utf-8")
                    if ch not in ("\ufffe", "\uffff"):
                        out.append(ch)
                        i += n
                        continue
                except UnicodeDecodeError:
                    pass
        out.append("\\x%02X" % b)
        i += 1
    return "".join(out)


# ---- frame by frame ----------------------------------------------------------

def expected_facts(t):
    """The dump's columns as tshark's fields give them."""
    ftype = int(t["wlan.fc.type"])
    subtype = int(t["wlan.fc.subtype"])
    want = {"type": str(ftype), "subtype": str(subtype), "flags": number(t["wlan.flags"]),
            "ra": t["wlan.ra"], "ta": t["wlan.ta"], "bssid": t["wlan.bssid"],
            "eapol": "1" if "eapol" in t["frame.protocols"].split(":") else "0"}
    mgmt = ftype == 0
    want["reason"] = number(t["wlan.fixed.reason_code"]) if mgmt and subtype in REASON_SUBTYPES else ""
    want["status"] = number(t["wlan.fixed.status_code"]) if mgmt and subtype in STATUS_SUBTYPES else ""
    want["auth_alg"] = number(t["wlan.fixed.auth.alg"]) if mgmt and subtype == AUTH else ""
    want["auth_seq"] = number(t["wlan.fixed.auth_seq"]) if mgmt and subtype == AUTH else ""
    want["capability"] = number(t["wlan.fixed.capabilities"]) if mgmt and subtype in CAPABILITY_SUBTYPES else ""
    want["ssid"] = tshark_ssid(t["wlan.ssid"]) if mgmt and subtype in SSID_SUBTYPES and t["wlan.ssid"] else ""
    eapol = want["eapol"] == "1"
    want["eapol_msg"] = t["wlan_rsna_eapol.keydes.msgnr"] if eapol else ""
    want["key_replay_counter"] = t["eapol.keydes.replay_counter"] if eapol else ""
    want["pmkid"] = t["wlan.rsn.ie.pmkid"].replace(":", "").lower() if eapol else ""
    return want


def dump_message(got):
    """The dump's message number as tshark numbers it: the 4-way
    handshake's 1 to 4, a group key handshake's 1 and 2."""
    return got["eapol_msg"] or GROUP_MESSAGES.get(got["eapol_kind"], "")


def check_facts(name, facts, tshark):
    for n, t in tshark.items():
        where = f"{name} frame {n}"
        got = facts.get(n)
        if got is None:
            count("frames with a damaged capture header")
            continue
        if t["wlan.fc.type"] == "" or t["wlan.fc.version"] not in ("0", ""):
            count("frames tshark reads no 802.11 version 0 header in")
            continue
        want = expected_facts(t)
        count("frames compared")
        got = dict(got, eapol_msg=dump_message(got), pmkid=got["pmkid"].lower())
        for column, value in want.items():
            if column == "flags" and value == "" and (want["type"], want["subtype"]) == ("3", "1"):
                count("flags not compared: an S1G beacon's frame control has none")
                continue
            if got[column] == value:
                if value != "":
                    count(f"facts: {column}")
                continue
            if (name, n, column) in DIFFERS_ON_PURPOSE:
                count(f"differs on purpose: {DIFFERS_ON_PURPOSE[(name, n, column)]}")
                continue
            fail(f"{where}: {column}: facts {got[column]!r} != tshark {value!r}")


# ---- the statistics ----------------------------------------------------------

class Events:
    def __init__(self):
        self.deauth, self.deauth_reasons = 0, {}
        self.disassoc, self.disassoc_reasons = 0, {}
        self.auth_req, self.auth_resp, self.auth_status = 0, 0, {}
        self.assoc_req, self.assoc_resp, self.assoc_status = 0, 0, {}
        self.eapol = 0

    def add(self, t, eapol):
        if eapol:
            self.eapol += 1
            return
        subtype = int(t["wlan.fc.subtype"])
        reason, status = number(t["wlan.fixed.reason_code"]), number(t["wlan.fixed.status_code"])
        if subtype in (10, 12):
            if subtype == 12:
                self.deauth += 1
                reasons = self.deauth_reasons
            else:
                self.disassoc += 1
                reasons = self.disassoc_reasons
            if reason:
                reasons[int(reason)] = reasons.get(int(reason), 0) + 1
        elif subtype == AUTH and not (is_individual(t["wlan.bssid"]) and t["wlan.ta"] == t["wlan.bssid"]):
            self.auth_req += 1
        elif subtype in (AUTH, 1, 3):
            statuses = self.auth_status if subtype == AUTH else self.assoc_status
            if subtype == AUTH:
                self.auth_resp += 1
            else:
                self.assoc_resp += 1
            if status:
                statuses[int(status)] = statuses.get(int(status), 0) + 1
        else:
            self.assoc_req += 1

    def json(self):
        def codes(d):
            return [{"code": c, "frames": d[c]} for c in sorted(d)]
        return {"deauthentication": {"frames": self.deauth, "by_reason": codes(self.deauth_reasons)},
                "disassociation": {"frames": self.disassoc, "by_reason": codes(self.disassoc_reasons)},
                "authentication": {"requests": self.auth_req, "responses": self.auth_resp,
                                   "by_status": codes(self.auth_status)},
                "association": {"requests": self.assoc_req, "responses": self.assoc_resp,
                                "by_status": codes(self.assoc_status)},
                "eapol": self.eapol}


def load_oui(path):
    """MA-L names by OUI, read with Python's own CSV reader."""
    names = {}
    if not os.path.exists(path):
        return names
    with open(path, newline="", encoding="utf-8") as f:
        for row in csv.reader(f):
            if len(row) >= 3 and row[0] == "MA-L" and len(row[1]) == 6:
                names.setdefault(row[1].upper(), row[2].strip(" \t"))
    return names


def manufacturer(oui, mac):
    if int(mac[:2], 16) & 3:
        return None
    return oui.get(mac.replace(":", "")[:6].upper()) or None


def expected_stats(tshark, good):
    """Access points and stations from tshark's fields, over the frames the
    tool decoded with a good FCS (good: frame numbers)."""
    aps, stations = {}, {}

    def ap(key):
        return aps.setdefault(key, {"kind": None, "ssids": [], "events": Events()})

    def station(mac):
        return stations.setdefault(mac, {"tx_frames": 0, "tx_bytes": 0, "rx_frames": 0, "rx_bytes": 0,
                                         "retries": 0, "events": Events(), "probed": []})

    for n, t in sorted(tshark.items()):
        if n not in good or t["wlan.fc.type"] == "" or t["wlan.fc.version"] != "0":
            continue
        ftype, subtype, length = int(t["wlan.fc.type"]), int(t["wlan.fc.subtype"]), int(t["frame.len"])
        ra, ta, bssid = t["wlan.ra"], t["wlan.ta"], t["wlan.bssid"]
        if ftype == 0 and subtype in (5, 8):
            cap = int(t["wlan.fixed.capabilities"], 0) if t["wlan.fixed.capabilities"] else None
            kind = None if cap is None else "ap" if cap & 1 else "ibss" if cap & 2 else "mesh"
            key = ta if kind == "mesh" and is_individual(ta) else bssid
            if is_individual(key):
                a = ap(key)
                if kind:
                    a["kind"] = kind
                ssid = tshark_ssid(t["wlan.ssid"]) if t["wlan.ssid"] else None
                ssid = "" if ssid == "-" else ssid
                if ssid not in a["ssids"]:
                    a["ssids"].append(ssid)
        if ftype == 2 and is_individual(bssid):
            ap(bssid)
        if ftype != 3:
            if is_individual(ta):
                s = station(ta)
                s["tx_frames"] += 1
                s["tx_bytes"] += length
                s["retries"] += t["wlan.fc.retry"] in ("1", "True")
            if is_individual(ra):
                s = station(ra)
                s["rx_frames"] += 1
                s["rx_bytes"] += length
        eapol = "eapol" in t["frame.protocols"].split(":")
        if ftype == 0 and subtype == 4 and is_individual(ta) and t["wlan.ssid"] not in ("", "<MISSING>"):
            probed = station(ta)["probed"]
            ssid = tshark_ssid(t["wlan.ssid"])
            if ssid not in probed and len(probed) < PROBED_PER_STATION:
                probed.append(ssid)
        if not eapol and not (ftype == 0 and subtype in EXCHANGE_SUBTYPES):
            continue
        side = ta if is_individual(ta) and ta != bssid else ra if is_individual(ra) and ra != bssid else None
        if side:
            station(side)["events"].add(t, eapol)
        if is_individual(bssid):
            ap(bssid)["events"].add(t, eapol)
    for key in aps:
        stations.pop(key, None)
    return aps, stations


def check_stats(name, stats, tshark, good, decoded, oui):
    where = f"{name} stats"
    aps, stations = expected_stats(tshark, good)
    got_aps = {a["bssid"]: a for a in stats["access_points"]}
    if set(got_aps) != set(aps):
        fail(f"{where}: access points {sorted(got_aps)} != {sorted(aps)}")
    for key, want in aps.items():
        a = got_aps.get(key)
        if a is None:
            continue
        count("access points")
        if a["kind"] != want["kind"]:
            fail(f"{where}: AP {key} kind {a['kind']} != {want['kind']}")
        got_ssids = [s for s in a["ssids_bytes"] if s is not None]
        want_ssids = [s.upper() for s in want["ssids"] if s is not None]
        if len(set(want_ssids)) <= SSIDS_PER_AP and set(got_ssids) != set(want_ssids):
            fail(f"{where}: AP {key} SSID bytes {got_ssids} != {want_ssids}")
        for raw, text in zip(a["ssids_bytes"], a["ssids_text"]):
            if raw is not None and text != ssid_text(bytes.fromhex(raw)):
                fail(f"{where}: AP {key} SSID text {text!r} of {raw}")
        if a["events"] != want["events"].json():
            fail(f"{where}: AP {key} events {a['events']} != {want['events'].json()}")
        if a["manufacturer"] != manufacturer(oui, key):
            fail(f"{where}: AP {key} manufacturer {a['manufacturer']!r} != {manufacturer(oui, key)!r}")
    got_stations = {s["address"]: s for s in stats["stations"]}
    if set(got_stations) != set(stations):
        fail(f"{where}: stations {sorted(set(got_stations) ^ set(stations))} differ")
    for mac, want in stations.items():
        s = got_stations.get(mac)
        if s is None:
            continue
        count("stations")
        for key in ("tx_frames", "tx_bytes", "rx_frames", "rx_bytes", "retries"):
            if s[key] != want[key]:
                fail(f"{where}: station {mac} {key} {s[key]} != tshark {want[key]}")
        if s["events"] != want["events"].json():
            fail(f"{where}: station {mac} events {s['events']} != {want['events'].json()}")
        if [b.lower() for b in s["probed_ssids_bytes"]] != want["probed"]:
            fail(f"{where}: station {mac} probed {s['probed_ssids_bytes']} != {want['probed']}")
        if s["probed_ssids"] != [ssid_text(bytes.fromhex(b)) for b in s["probed_ssids_bytes"]]:
            fail(f"{where}: station {mac} probed texts {s['probed_ssids']}")
        if s["manufacturer"] != manufacturer(oui, mac):
            fail(f"{where}: station {mac} manufacturer {s['manufacturer']!r} != {manufacturer(oui, mac)!r}")
        count("station figures")
    classes = stats["by_destination"]
    in_classes = sum(classes[k]["frames"] for k in ("unicast", "multicast", "broadcast", "none"))
    if in_classes != decoded:
        fail(f"{where}: {in_classes} frames by destination class, {decoded} decoded")


def epoch_microseconds(text):
    """tshark's frame.time_epoch in whole microseconds, rounded down: its
    fraction is a count of nanoseconds (%09d), which a pcap record can make
    1000000000 or more; carried into the seconds, as the tool carries it."""
    sign = -1 if text.startswith("-") else 1
    whole, _, fraction = text.lstrip("-").partition(".")
    nanoseconds = int(fraction) if len(fraction) >= 9 else int(fraction.ljust(9, "0") or 0)
    return (sign * (int(whole) * 1000000000 + nanoseconds)) // 1000


def sliding_bursts(times):
    """The bursts of one transmitter's frame times (microseconds): every
    half-open window [t, t + 1 s) of more than BURST_FRAMES frames, windows
    that share a frame joined into one burst. Checked window by window, from
    each frame, with bisect: the tool walks the frames with two pointers."""
    times = sorted(times)
    heavy = []  # (first, one past last) frame indexes of each heavy window
    peak = 0
    for i, t in enumerate(times):
        end = bisect.bisect_left(times, t + 1000000)
        peak = max(peak, end - i)
        if end - i > BURST_FRAMES:
            heavy.append((i, end))
    bursts = []
    for first, end in heavy:
        if bursts and first < bursts[-1][1]:
            bursts[-1][1] = max(bursts[-1][1], end)
        else:
            bursts.append([first, end])
    return len(bursts), peak, times[bursts[0][0]] if bursts else None


def check_exchanges(name, stats, tshark, good):
    """Who deauthenticates whom, bursts and the stations' handshakes, from
    tshark's fields over the frames with a good FCS."""
    pairs, frames, times, handshakes = {}, {}, {}, {}
    for n, t in sorted(tshark.items()):
        if n not in good or t["wlan.fc.type"] != "0" and "eapol" not in t["frame.protocols"].split(":"):
            continue
        ta, ra, bssid = t["wlan.ta"], t["wlan.ra"], t["wlan.bssid"]
        subtype = int(t["wlan.fc.subtype"]) if t["wlan.fc.subtype"] else -1
        if t["wlan.fc.type"] == "0" and subtype in (10, 12) and ta and ra:
            p = pairs.setdefault((ta, ra), {"deauthentications": 0, "disassociations": 0, "by_reason": {}})
            p["deauthentications" if subtype == 12 else "disassociations"] += 1
            if t["wlan.fixed.reason_code"]:
                code = int(t["wlan.fixed.reason_code"], 0)
                p["by_reason"][code] = p["by_reason"].get(code, 0) + 1
            frames[ta] = frames.get(ta, 0) + 1
            if t["frame.time_epoch"]:
                times.setdefault(ta, []).append(epoch_microseconds(t["frame.time_epoch"]))
        msgnr = t["wlan_rsna_eapol.keydes.msgnr"]
        if msgnr and t["wlan.fc.type"] == "2":
            side = ta if is_individual(ta) and ta != bssid else ra if is_individual(ra) and ra != bssid else None
            if side:
                pairwise = int(t["wlan_rsna_eapol.keydes.key_info"], 0) & 0x08
                h = handshakes.setdefault(side, {"messages": set(), "pmkid": False})
                h["messages"].add(("M" if pairwise else "G") + msgnr)
                h["pmkid"] = h["pmkid"] or t["wlan.rsn.ie.pmkid"] != ""
    want_pairs = [{"transmitter": ta, "receiver": ra, "deauthentications": p["deauthentications"],
                   "disassociations": p["disassociations"],
                   "by_reason": [{"code": c, "frames": p["by_reason"][c]} for c in sorted(p["by_reason"])]}
                  for (ta, ra), p in pairs.items()]
    count("deauthentication pairs", len(want_pairs))
    if stats["deauthentication_pairs"] != want_pairs:
        fail(f"{name}: deauthentication pairs {stats['deauthentication_pairs']} != tshark {want_pairs}")
    want_bursts = {}
    for ta, sent in times.items():
        bursts, peak, first = sliding_bursts(sent)
        if bursts:
            want_bursts[ta] = {"frames": frames[ta], "bursts": bursts, "peak_in_second": peak,
                               "first_burst": first / 1000000}
    got_bursts = {b["transmitter"]: {k: v for k, v in b.items() if k != "transmitter"}
                  for b in stats["deauthentication_bursts"]}
    count("deauthentication bursts", len(want_bursts))
    if got_bursts != want_bursts:
        fail(f"{name}: bursts {got_bursts} != tshark {want_bursts}")
    order = ["M1", "M2", "M3", "M4", "G1", "G2"]
    for s in stats["stations"]:
        want = handshakes.get(s["address"], {"messages": set(), "pmkid": False})
        want = {"messages": [m for m in order if m in want["messages"]],
                "complete": all(m in want["messages"] for m in order[:4]), "pmkid": want["pmkid"]}
        count("station handshakes")
        if s["handshake"] != want:
            fail(f"{name}: station {s['address']} handshake {s['handshake']} != tshark {want}")


def check_event_totals(name, path, assume_fcs, stats, good):
    """Event totals of the access points against tshark's -Y counts (frames
    with an individual BSSID and a good FCS)."""
    filters = {
        "deauthentication": "wlan.fc.type_subtype == 0x000c",
        "disassociation": "wlan.fc.type_subtype == 0x000a",
        "eapol": "eapol",
    }
    group_bssid = tshark_count(path, assume_fcs, "!wlan.bssid || wlan.bssid[0] & 1 || wlan.bssid == 00:00:00:00:00:00")
    for what, display_filter in filters.items():
        want = len((tshark_count(path, assume_fcs, display_filter) & good) - group_bssid)
        got = sum(a["events"][what] if what == "eapol" else a["events"][what]["frames"]
                  for a in stats["access_points"])
        count(f"{what} frames (tshark -Y)", want)
        if got != want:
            fail(f"{name}: {what} frames at access points {got} != tshark -Y {display_filter!r}: {want}")


def check_capture(tool, dump, path, env=None):
    name = os.path.basename(path)
    js = run([tool, "json", "-q", path], env=env)
    objects = [json.loads(line) for line in js.stdout.decode().splitlines()]
    linktype = run([tool, "stats", "--json", "-q", path], env=env)
    stats = json.loads(linktype.stdout)
    assume_fcs = stats["linktype"] in (105, 163) and any(o.get("decode", {}).get("fcs") for o in objects)
    decoded = {o["frame"] for o in objects if "damage" not in o and o["message"] is not None}
    good = {o["frame"] for o in objects if o["frame"] in decoded and o["MessageInfo"]["FcsStatus"] == 0}
    tshark = tshark_frames(path, assume_fcs)
    facts = dump_frames(dump, path, assume_fcs)
    if set(facts) != set(tshark):
        fail(f"{name}: the dump shows {len(facts)} frames, tshark {len(tshark)}")
    check_facts(name, facts, tshark)
    oui = load_oui((env or os.environ).get("WLANDEC_OUI_FILE", OUI_FILE))
    check_stats(name, stats, tshark, good, len(decoded), oui)
    check_event_totals(name, path, assume_fcs, stats, good)
    check_exchanges(name, stats, tshark, good)
    return stats


# ---- built captures ------------------------------------------------------------

def pcap(path, linktype, frames, times=None):
    """A pcap file of the frames, a second apart unless times gives each
    one's seconds or (seconds, microseconds)."""
    with open(path, "wb") as f:
        f.write(struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 65535, linktype))
        for i, frame in enumerate(frames):
            at = times[i] if times else 1700000000 + i
            seconds, micros = at if isinstance(at, tuple) else (at, 0)
            f.write(struct.pack("<IIII", seconds, micros, len(frame), len(frame)) + frame)
    return path


def mac(last):
    return bytes([0x00, 0x1B, 0x63, 0x00, 0x00, last])


AP, STA, STA2 = mac(0xA0), mac(0x01), mac(0x02)
BROADCAST = b"\xff" * 6
LOCAL = bytes([0x02, 0x1B, 0x63, 0x00, 0x00, 0x09])  # locally administered


def header(fc0, flags, a1, a2=b"", a3=b"", seq=b"\x10\x00", a4=b""):
    return bytes([fc0, flags]) + b"\x00\x00" + a1 + a2 + a3 + (seq if a3 else b"") + a4


def mgmt(subtype, ra, ta, bssid, body, flags=0):
    return header(subtype << 4, flags, ra, ta, bssid) + body


def element(eid, payload):
    return bytes([eid, len(payload)]) + payload


def beacon(bssid, ssid, capability=0x0011, ta=None, subtype=8, ra=BROADCAST):
    return mgmt(subtype, ra, ta or bssid, bssid,
                b"\x00" * 8 + b"\x64\x00" + struct.pack("<H", capability) + element(0, ssid) + element(1, b"\x82\x84"))


def data(flags, a1, a2, a3, payload, subtype=0, a4=b"", qos_control=b"\x00\x00"):
    qos = qos_control if subtype & 8 else b""
    htc = b"\x00\x00\x00\x00" if subtype & 8 and flags & 0x80 else b""
    return header(0x08 | (subtype << 4), flags, a1, a2, a3, a4=a4) + qos + htc + payload


EAPOL = bytes.fromhex("AAAA03000000888E") + bytes.fromhex("0203005f02008a0010") + b"\x00" * 40


def every_kind():
    """Each type, subtype and DS combination, with and without the Order and
    Protected bits, and every prefix of a few of them."""
    frames = []
    body = bytes(range(0x30, 0x30 + 40))
    for ftype in range(4):
        for subtype in range(16):
            for flags in (0x00, 0x01, 0x02, 0x03, 0x80, 0x88, 0x40, 0x41):
                frames.append(bytes([(subtype << 4) | (ftype << 2), flags]) + b"\x00\x00" + mac(0x11) + mac(0x22) +
                              mac(0x33) + b"\x20\x00" + mac(0x44) + body)
    # Other protocol versions: no layout to read.
    for version in (1, 2, 3):
        frames.append(bytes([0x80 | version, 0]) + b"\x00\x00" + mac(0x11) + mac(0x22) + mac(0x33) + body)
    samples = [beacon(AP, b"cut"), mgmt(12, STA, AP, AP, b"\x07\x00"), mgmt(11, AP, STA, AP, b"\x00\x00\x01\x00\x00\x00"),
               mgmt(1, STA, AP, AP, b"\x11\x00\x0c\x00\x01\xc0"),
               data(0x01, AP, STA, AP, EAPOL), data(0x03, AP, STA, mac(0x55), EAPOL, subtype=8, a4=mac(0x66)),
               header(0xB4, 0, AP, STA), header(0xD4, 0, STA)]
    for frame in samples:
        for n in range(0, len(frame)):
            frames.append(frame[:n])
    return frames


def exchange():
    """A network and its stations through every event, with SSIDs a table
    could misread and a manufacturer of each kind."""
    ssid_odd = b'say "hi" \\x41 caf\xe9\x00\x01'
    frames = [
        beacon(AP, b"lab-net"),
        beacon(AP, ssid_odd),
        beacon(AP, "café".encode()),
        beacon(mac(0xB0), b"", capability=0x0000, ta=mac(0xB0)),                          # mesh point
        beacon(bytes([0x00]) * 6, b"", capability=0x0000, ta=mac(0xB1)),                  # older mesh beacon
        beacon(mac(0xC2), b"adhoc", capability=0x0002, ta=STA2),                          # IBSS
        beacon(AP, b"=cmd|' /C calc'!A0", subtype=5, ra=STA),                            # probe response
        mgmt(4, BROADCAST, STA, BROADCAST, element(0, b"home") + element(1, b"\x82")),
        mgmt(4, BROADCAST, STA, BROADCAST, element(0, b"") + element(1, b"\x82")),
        mgmt(4, BROADCAST, STA, BROADCAST, element(0, b"home")),
        mgmt(4, BROADCAST, STA, BROADCAST, element(0, b"\xff\xfe-odd")),
        mgmt(4, BROADCAST, LOCAL, BROADCAST, element(0, b"random-mac")),
        mgmt(11, AP, STA, AP, b"\x00\x00\x01\x00\x00\x00"),                               # auth request
        mgmt(11, STA, AP, AP, b"\x00\x00\x02\x00\x00\x00"),                               # success
        mgmt(11, STA2, AP, AP, b"\x00\x00\x02\x00\x11\x00"),                              # refused, 17
        mgmt(11, AP, STA, AP, b"\x00\x00\x03\x00", flags=0x40),                           # WEP step 3
        mgmt(0, AP, STA, AP, b"\x11\x00\x0a\x00" + element(0, b"lab-net")),
        mgmt(1, STA, AP, AP, b"\x11\x00\x00\x00\x01\xc0"),
        mgmt(2, AP, STA2, AP, b"\x11\x00\x0a\x00" + AP + element(0, b"lab-net")),
        mgmt(3, STA2, AP, AP, b"\x11\x00\x11\x00\x00\x00"),                               # refused, 17
        data(0x02, STA, AP, AP, EAPOL),                                                    # message 1
        data(0x01, AP, STA, STA, EAPOL, subtype=8),                                        # QoS
        data(0x82, STA, AP, AP, EAPOL, subtype=8),                                         # QoS +HTC
        data(0x41, AP, STA, BROADCAST, EAPOL),                                             # protected: not EAPOL
        # A-MSDU: EAPOL behind the first subframe's header; then the A-MSDU
        # bit over a payload that starts with EAPOL's LLC where the
        # subframe's header belongs (not EAPOL).
        data(0x02, STA, AP, AP, STA + AP + struct.pack(">H", len(EAPOL)) + EAPOL, subtype=8, qos_control=b"\x80\x00"),
        data(0x02, STA, AP, AP, EAPOL, subtype=8, qos_control=b"\x80\x00"),
        mgmt(13, AP, STA, AP, b"\x03\x02\x00\x10\x27\x00"),                           # DELBA, reason 39
        mgmt(13, STA, AP, AP, b"\x03\x01\x05\x25\x00\x02\x10\x00\x00"),               # ADDBA response, 37
        data(0x01, AP, STA, BROADCAST, b"\xaa\xaa\x03\x00\x00\x00\x08\x00" + b"\x45" * 20),  # IPv4
        data(0x01, AP, STA, BROADCAST, b"", subtype=4),                                    # null
        data(0x09, AP, STA, BROADCAST, b"\x00" * 30),                                      # retried
        mgmt(12, STA, AP, AP, b"\x07\x00"),
        mgmt(12, BROADCAST, AP, AP, b"\x03\x00"),
        mgmt(12, AP, STA, AP, b"\x07\x00", flags=0x40),                                   # protected
        mgmt(10, AP, STA2, AP, b"\x08\x00"),
        mgmt(10, STA2, AP, AP, b""),                                                       # no room for a reason
        mgmt(12, STA, mac(0xD0), mac(0xD0), b"\x01\x00"),                                 # a BSSID that never beacons
        header(0xB4, 0, AP, STA),                                                          # RTS
        header(0xC4, 0, STA),                                                              # CTS
        header(0xD4, 0, STA),                                                              # ACK
        header(0xA4, 0, AP, STA),                                                          # PS-Poll
    ]
    return frames


def floods():
    """Deauthentication and disassociation floods whose bursts only a window
    of a second that starts anywhere finds, and the bursts the tool must
    report for them (literal, so that the sliding window computed here from
    tshark's times is checked too). Times in microseconds after
    1700000000 s; the frames in time order but for one."""
    base = 1700000000
    plan = {
        # 0.60 to 1.40 s: 5 frames in one clock second, 6 in the next.
        mac(0xE1): [600000 + 80000 * i for i in range(11)],
        # First and last exactly 1 s apart: a window from the first holds 10.
        mac(0xE2): [3000000 + 100000 * i for i in range(10)] + [4000000],
        # First and last 0.999999 s apart: 11 in one window.
        mac(0xE3): [5000000 + 100000 * i for i in range(10)] + [5999999],
        # Two floods 1.1 s apart, disassociations in the second.
        mac(0xE4): [7000000 + 50000 * i for i in range(11)] + [8600000 + 50000 * i for i in range(12)],
        # A frame every 50 ms for 2 s: one burst of 20 in any second.
        mac(0xE5): [10000000 + 50000 * i for i in range(41)],
    }
    timed = []
    for ta, times in plan.items():
        for t in times:
            subtype = 10 if ta == mac(0xE4) and t >= 8600000 else 12
            timed.append((t, mgmt(subtype, AP, ta, AP, b"\x07\x00")))
    timed.sort(key=lambda e: e[0])
    timed[3], timed[4] = timed[4], timed[3]
    frames = [frame for _, frame in timed]
    times = [(base + t // 1000000, t % 1000000) for t, _ in timed]
    def burst(last, frames, bursts, peak, first):
        return {"transmitter": f"00:1b:63:00:00:{last:02x}", "frames": frames, "bursts": bursts,
                "peak_in_second": peak, "first_burst": base + first / 1000000}
    want = [burst(0xE1, 11, 1, 11, 600000), burst(0xE3, 11, 1, 11, 5000000),
            burst(0xE4, 23, 2, 12, 7000000), burst(0xE5, 41, 1, 20, 10000000)]
    return frames, times, want


OUI_FIXTURE = (
    "Registry,Assignment,Organization Name,Organization Address\r\n"
    'MA-L,001B63,"Apple, Inc.","1 Infinite Loop Cupertino CA US 95014 "\r\n'
    'MA-L,001B64,"Maker ""Quoted"" Ltd","Line one\nline two"\r\n'
    "MA-S,001B65,Not an MA-L row,somewhere\r\n"
)


def check_built(tool, dump):
    with tempfile.TemporaryDirectory() as tmp:
        oui_path = os.path.join(tmp, "oui.csv")
        with open(oui_path, "w", newline="") as f:
            f.write(OUI_FIXTURE)
        env = dict(os.environ, WLANDEC_OUI_FILE=oui_path)
        check_capture(tool, dump, pcap(os.path.join(tmp, "every-kind.pcap"), 105, every_kind()), env)
        frames, times, want_bursts = floods()
        flooded = check_capture(tool, dump, pcap(os.path.join(tmp, "floods.pcap"), 105, frames, times), env)
        count("flood bursts")
        if flooded["deauthentication_bursts"] != want_bursts:
            fail(f"floods: bursts {flooded['deauthentication_bursts']} != {want_bursts}")
        path = pcap(os.path.join(tmp, "exchange.pcap"), 105, exchange())
        stats = check_capture(tool, dump, path, env)
        aps = {a["bssid"]: a for a in stats["access_points"]}
        ap = aps.get("00:1b:63:00:00:a0", {})
        if ap.get("manufacturer") != "Apple, Inc.":
            fail(f"exchange: AP manufacturer {ap.get('manufacturer')!r}")
        if ap.get("ssids_text", [None])[:3] != ["lab-net", 'say "hi" \\\\x41 caf\\xE9\\x00\\x01', "café"]:
            fail(f"exchange: AP SSID texts {ap.get('ssids_text')}")
        kinds = {k: a["kind"] for k, a in aps.items()}
        want_kinds = {"00:1b:63:00:00:a0": "ap", "00:1b:63:00:00:b0": "mesh", "00:1b:63:00:00:b1": "mesh",
                      "00:1b:63:00:00:c2": "ibss", "00:1b:63:00:00:d0": None}
        if kinds != want_kinds:
            fail(f"exchange: AP kinds {kinds} != {want_kinds}")
        stations = {s["address"]: s for s in stats["stations"]}
        local = stations.get("02:1b:63:00:00:09", {})
        if local.get("manufacturer", "") is not None:
            fail(f"exchange: a locally administered address has manufacturer {local.get('manufacturer')!r}")
        sta = stations.get("00:1b:63:00:00:01", {})
        if sta.get("probed_ssids") != ["home", "\\xFF\\xFE-odd"] or sta.get("bssid") != "00:1b:63:00:00:a0":
            fail(f"exchange: station {sta}")
        # The table: SSIDs quoted so that they read back, the destination
        # classes named for what they classify.
        table = run([tool, "stats", "-q", path], env=env).stdout.decode()
        for needle in ('"say \\"hi\\" \\\\x41 caf\\xE9\\x00\\x01"', '"café"', "Frames by destination address",
                       "none (no destination address)", "Apple, Inc.", "Events: ", "deauth reason 3 x1, 7 x1"):
            count("table texts")
            if needle not in table:
                fail(f"exchange: stats table lacks {needle!r}")
        # Without a registry file every manufacturer is unknown.
        bare = json.loads(run([tool, "stats", "--json", "-q", path],
                              env=dict(os.environ, WLANDEC_OUI_FILE=os.path.join(tmp, "none.csv"))).stdout)
        if any(a["manufacturer"] is not None for a in bare["access_points"] + bare["stations"]):
            fail("exchange: manufacturers without a registry file")


def check_late_times(tool):
    """pcap seconds are unsigned: a record of 2100-01-01 is first and last
    seen then, in JSON and in the table."""
    with tempfile.TemporaryDirectory() as tmp:
        late = pcap(os.path.join(tmp, "late.pcap"), 105, [beacon(AP, b"late")], times=[4102444800])
        st = json.loads(run([tool, "stats", "--json", "-q", late]).stdout)
        seen = (st["access_points"][0]["first_seen"], st["access_points"][0]["last_seen"])
        count("times after 2038")
        if seen != (4102444800.0, 4102444800.0):
            fail(f"late: first and last seen {seen}, not 4102444800")
        table = run([tool, "stats", "-q", late]).stdout.decode()
        if table.count("2100-01-01 00:00:00.000") != 2:
            fail("late: the table does not show 2100-01-01 as first and last seen")


def main():
    for program in (TSHARK,):
        if shutil.which(program) is None:
            print(f"{program} is not installed (scripts/install-deps installs it)")
            sys.exit(77)
    tool, dump, what = sys.argv[1], sys.argv[2], sys.argv[3]
    if what == "--built":
        check_built(tool, dump)
        name = "built captures"
    elif what == "--late-times":
        check_late_times(tool)
        name = "times after 2038"
    else:
        check_capture(tool, dump, what)
        name = os.path.basename(what)
    return tshark_fields.print_summary(failures, checked, f"{name}: {len(failures)} failures")


if __name__ == "__main__":
    sys.exit(main())

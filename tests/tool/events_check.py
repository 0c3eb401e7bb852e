#!/usr/bin/env python3
"""Checks `wlandec events` against tshark.

    events_check.py TOOL CAPTURE     one capture of the corpus
    events_check.py TOOL --built     captures built here: hostile SSIDs,
                                     every event, the A-MSDU rule

Every event of the capture, in frame order, as tshark's fields give it:
the frame, its time, the event (deauth, disassoc, auth, assoc_req,
assoc_resp, reassoc_req, reassoc_resp, eapol_m1 ... eapol_m4, group_m1,
group_m2), transmitter, receiver, BSSID, whether the receiver is the
broadcast address, the reason or status code and the SSID's bytes. The CSV
and the JSON Lines agree row by row; the code's text is the library's (as
its XML writes it). Frames whose FCS check fails are no events.

Then the csv columns of the same facts, frame by frame, wherever tshark
shows the field: reason, status (wlan.fixed.reason_code and status_code),
eapol_msg (wlan_rsna_eapol.keydes.msgnr of the 4-way handshake; a group
key handshake's message number is its eapol_kind's), key_replay_counter
and pmkid (of EAPOL frames)."""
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
FIELDS = ["frame.number", "frame.time_epoch", "frame.protocols", "wlan.fc.version", "wlan.fc.type",
          "wlan.fc.subtype", "wlan.ta", "wlan.ra", "wlan.bssid", "wlan.fixed.reason_code", "wlan.fixed.status_code",
          "wlan.ssid", "wlan_rsna_eapol.keydes.msgnr", "wlan_rsna_eapol.keydes.key_info", "wlan.fcs.status"]
COLUMNS = ["time", "frame", "event", "transmitter", "receiver", "bssid", "broadcast", "code", "code_text", "ssid"]
MANAGEMENT = {0: "assoc_req", 1: "assoc_resp", 2: "reassoc_req", 3: "reassoc_resp", 10: "disassoc", 11: "auth",
              12: "deauth"}
REASON = {10, 12}
STATUS = {1, 3, 11}
# The library's texts of a few codes, as its XML writes them.
TEXTS = {("reason", 3): "Deauthenticated because sending station is leaving(or has left)IBSS or ESS",
         ("reason", 7): "Class 3 frame received from nonassociated station",
         ("reason", 1): "Unspecified reason", ("status", 0): "Successful", ("status", 1): "Unspecified failure"}

# What was compared, and what was left out by which rule: printed at the end.
failures, checked, count, fail = tshark_fields.tally()


def run(args):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def number(text):
    return "" if text == "" else str(int(text, 0))


def epoch(text):
    """tshark's frame.time_epoch as seconds and nanoseconds (its fraction is
    a count of nanoseconds, which a pcap record can make a second or more:
    carried into the seconds, as the tool carries it)."""
    whole, _, fraction = text.partition(".")
    ns = int(fraction) if len(fraction) >= 9 else int(fraction.ljust(9, "0") or 0)
    return int(whole) + ns // 1000000000, ns % 1000000000


def expected(path, assume_fcs):
    rows = []
    for n, t in sorted(tshark_fields.frames(path, FIELDS, assume_fcs).items()):
        if t["wlan.fc.type"] == "" or t["wlan.fc.version"] != "0" or t["wlan.fcs.status"] == "0":
            continue
        ftype, subtype = int(t["wlan.fc.type"]), int(t["wlan.fc.subtype"])
        event, code = None, ""
        if ftype == 0 and subtype in MANAGEMENT:
            event = MANAGEMENT[subtype]
            if subtype in REASON:
                code = number(t["wlan.fixed.reason_code"])
            elif subtype in STATUS:
                code = number(t["wlan.fixed.status_code"])
        elif ftype == 2 and "eapol" in t["frame.protocols"].split(":") and t["wlan_rsna_eapol.keydes.msgnr"]:
            pairwise = int(t["wlan_rsna_eapol.keydes.key_info"], 0) & 0x08
            event = ("eapol_m" if pairwise else "group_m") + t["wlan_rsna_eapol.keydes.msgnr"]
        if event is None:
            continue
        seconds, ns = epoch(t["frame.time_epoch"])
        ssid = ""
        if ftype == 0 and subtype in (0, 2) and t["wlan.ssid"]:
            ssid = "" if t["wlan.ssid"] == "<MISSING>" else t["wlan.ssid"].replace(":", "").lower()
        rows.append({"frame": str(n), "time": f"{seconds}.{ns:09d}", "event": event, "transmitter": t["wlan.ta"],
                     "receiver": t["wlan.ra"], "bssid": t["wlan.bssid"],
                     "broadcast": "1" if t["wlan.ra"] == "ff:ff:ff:ff:ff:ff" else "0", "code": code,
                     "ssid_bytes": ssid if ftype == 0 and subtype in (0, 2) and t["wlan.ssid"] else None})
    return rows


def unescape(text):
    """The SSID's bytes back from the library's text (\\xHH, \\\\)."""
    out, i = bytearray(), 0
    while i < len(text):
        if text[i] == "\\" and text[i + 1:i + 2] == "\\":
            out += b"\\"
            i += 2
        elif text[i] == "\\" and text[i + 1:i + 2] == "x":
            out.append(int(text[i + 2:i + 4], 16))
            i += 4
        else:
            out += text[i].encode()
            i += 1
    return bytes(out)


def check(tool, path, assume_fcs=None, name=None):
    name = name or os.path.basename(path)
    if assume_fcs is None:
        st = json.loads(run([tool, "stats", "--json", "-q", path]).stdout)
        js = [json.loads(line) for line in run([tool, "json", "-q", path]).stdout.decode().splitlines()]
        assume_fcs = st["linktype"] in (105, 163) and any(o.get("decode", {}).get("fcs") for o in js)
    want = expected(path, assume_fcs)
    out = run([tool, "events", "-q", path])
    got_csv = list(csv.reader(io.StringIO(out.stdout.decode("utf-8"), newline="")))
    if not got_csv or got_csv[0] != COLUMNS:
        fail(f"{name}: CSV header {got_csv[:1]}")
        return
    got = [dict(zip(COLUMNS, r)) for r in got_csv[1:]]
    # Times as written: a float would round their nanoseconds.
    got_json = [json.loads(line, parse_float=str)
                for line in run([tool, "events", "--json", "-q", path]).stdout.decode().splitlines()]
    if len(got) != len(want) or len(got_json) != len(want):
        fail(f"{name}: {len(got)} CSV and {len(got_json)} JSON events, tshark {len(want)}")
    texts = {}
    for g, j, w in zip(got, got_json, want):
        where = f"{name} frame {w['frame']}"
        count("events")
        for key in ("frame", "time", "event", "transmitter", "receiver", "bssid", "broadcast", "code"):
            if g[key] != w[key]:
                fail(f"{where}: {key} {g[key]!r} != tshark {w[key]!r}")
        ssid = g["ssid"][1:] if g["ssid"].startswith("'") else g["ssid"]
        got_bytes = unescape(ssid).hex() if w["ssid_bytes"] is not None else None
        if w["ssid_bytes"] is not None and got_bytes != w["ssid_bytes"]:
            fail(f"{where}: SSID {g['ssid']!r} is not tshark's bytes {w['ssid_bytes']}")
        if w["code"]:
            kind = "reason" if w["event"] in ("deauth", "disassoc") else "status"
            texts.setdefault((kind, int(w["code"])), set()).add(g["code_text"])
            if TEXTS.get((kind, int(w["code"])), g["code_text"]) != g["code_text"] or not g["code_text"]:
                fail(f"{where}: code text {g['code_text']!r}")
        # The JSON line says the same.
        same = (j["frame"] == int(g["frame"]) and j["event"] == g["event"] and
                (j["transmitter"] or "") == g["transmitter"] and (j["receiver"] or "") == g["receiver"] and
                (j["bssid"] or "") == g["bssid"] and j["broadcast"] == (g["broadcast"] == "1") and
                ("" if j["code"] is None else str(j["code"])) == g["code"] and
                (j["code_text"] or "") == g["code_text"] and (j["ssid"] or "") == ssid and
                (j["time"] or "") == g["time"])
        if not same:
            fail(f"{where}: JSON {j} differs from CSV {g}")
    for key, seen in texts.items():
        if len(seen) != 1:
            fail(f"{name}: {key} has texts {seen}")


COLUMN_FIELDS = ["frame.number", "frame.protocols", "wlan.fc.version", "wlan.fc.type", "wlan.fixed.reason_code",
                 "wlan.fixed.status_code", "wlan_rsna_eapol.keydes.msgnr", "wlan_rsna_eapol.keydes.key_info",
                 "eapol.keydes.replay_counter", "wlan.rsn.ie.pmkid"]
CSV_COLUMNS = ["frame", "reason", "status", "eapol_msg", "eapol_kind", "key_replay_counter", "pmkid", "frame_name"]


def check_columns(tool, path, assume_fcs, name):
    tshark = tshark_fields.frames(path, COLUMN_FIELDS, assume_fcs)
    out = run([tool, "csv", "-q", "--fields", ",".join(CSV_COLUMNS), path]).stdout.decode("utf-8")
    rows = {int(r[0]): dict(zip(CSV_COLUMNS, r)) for r in list(csv.reader(io.StringIO(out, newline="")))[1:]}
    for n, t in tshark.items():
        g = rows.get(n)
        if g is None or t["wlan.fc.type"] == "" or t["wlan.fc.version"] != "0":
            continue
        where = f"{name} frame {n}"
        eapol = "eapol" in t["frame.protocols"].split(":")
        want = {"reason": number(t["wlan.fixed.reason_code"]), "status": number(t["wlan.fixed.status_code"])}
        if eapol:
            msgnr = t["wlan_rsna_eapol.keydes.msgnr"]
            pairwise = msgnr and int(t["wlan_rsna_eapol.keydes.key_info"], 0) & 0x08
            want["eapol_msg"] = msgnr if pairwise else ""
            want["group"] = ("group_m" + msgnr) if msgnr and not pairwise else ""
            want["key_replay_counter"] = t["eapol.keydes.replay_counter"]
            want["pmkid"] = t["wlan.rsn.ie.pmkid"].replace(":", "").lower()
        got = dict(g, pmkid=g["pmkid"].lower(),
                   group=g["eapol_kind"] if g["eapol_kind"] in ("group_m1", "group_m2") else "")
        for key, value in want.items():
            if value:
                count(f"column {key}")
            if got[key] != value:
                fail(f"{where}: column {key} {got[key]!r} != tshark {value!r}")
        if not g["frame_name"]:
            fail(f"{where}: no frame_name")


def pcap(path, frames):
    with open(path, "wb") as f:
        f.write(struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 65535, 105))
        for i, frame in enumerate(frames):
            f.write(struct.pack("<IIII", 1700000000 + i // 3, 1000 * i, len(frame), len(frame)) + frame)
    return path


def mac(last):
    return bytes([0x00, 0x1B, 0x63, 0x00, 0x00, last])


AP, STA = mac(0xA0), mac(0x01)


def mgmt(subtype, ra, ta, body, flags=0):
    return bytes([subtype << 4, flags]) + b"\x00\x00" + ra + ta + AP + b"\x10\x00" + body


def element(eid, payload):
    return bytes([eid, len(payload)]) + payload


def key(info, counter, data=b""):
    """An EAPOL-Key frame behind LLC/SNAP: RSN descriptor, a 16-octet MIC."""
    return (bytes.fromhex("aaaa03000000888e0103") + struct.pack(">H", 95 + len(data)) + b"\x02" +
            struct.pack(">HH", info, 16) + struct.pack(">Q", counter) + b"\x11" * 32 + b"\x00" * 32 + b"\x22" * 16 +
            struct.pack(">H", len(data)) + data)


def qos(ra, ta, flags, payload, qos_control=b"\x00\x00"):
    return bytes([0x88, flags]) + b"\x00\x00" + ra + ta + AP + b"\x10\x00" + qos_control + payload


def built():
    hostile = [b'a,"b"\r\nc', b"=cmd|' /C calc'!A0", b"\xff\xfe\\x41", "caf\u00e9".encode(), b"x" * 32, b""]
    frames = [mgmt(0, AP, STA, b"\x11\x00\x0a\x00" + element(0, s) + element(1, b"\x82")) for s in hostile]
    frames += [
        mgmt(2, AP, STA, b"\x11\x00\x0a\x00" + AP + element(0, b"lab")),
        mgmt(11, AP, STA, b"\x00\x00\x01\x00\x00\x00"),
        mgmt(11, STA, AP, b"\x00\x00\x02\x00\x01\x00"),
        mgmt(1, STA, AP, b"\x11\x00\x00\x00\x01\xc0"),
        mgmt(3, STA, AP, b"\x11\x00\x11\x00\x00\x00"),
        mgmt(12, b"\xff" * 6, AP, b"\x03\x00"),
        mgmt(12, AP, STA, b"\x07\x00", flags=0x40),       # protected: no code
        mgmt(10, STA, AP, b"\x08\x00"),
        qos(STA, AP, 0x02, key(0x008A, 1)),                # message 1
        qos(AP, STA, 0x01, key(0x010A, 1, element(48, b"\x01\x00"))),  # message 2: an RSN element
        qos(STA, AP, 0x02, key(0x13CA, 2)),                # message 3
        qos(AP, STA, 0x01, key(0x030A, 2)),                # message 4
        qos(STA, AP, 0x02, key(0x1382, 3)),                # group message 1
        qos(AP, STA, 0x01, key(0x0302, 3)),                # group message 2
        # The A-MSDU bit: EAPOL only behind a subframe header.
        qos(STA, AP, 0x02, STA + AP + struct.pack(">H", len(key(0x008A, 4))) + key(0x008A, 4), qos_control=b"\x80\x00"),
        qos(STA, AP, 0x02, key(0x008A, 5), qos_control=b"\x80\x00"),
    ]
    return frames


def main():
    if shutil.which(TSHARK) is None:
        print(f"{TSHARK} is not installed (scripts/install-deps installs it)")
        return 77
    tool, what = sys.argv[1], sys.argv[2]
    if what == "--built":
        with tempfile.TemporaryDirectory() as tmp:
            check(tool, pcap(os.path.join(tmp, "events.pcap"), built()), assume_fcs=False, name="built")
        name = "built captures"
        if checked.get("events", 0) < 20:
            fail(f"built: {checked.get('events', 0)} events compared")
    else:
        check(tool, what)
        name = os.path.basename(what)
        st = json.loads(run([tool, "stats", "--json", "-q", what]).stdout)
        js = [json.loads(line) for line in run([tool, "json", "-q", what]).stdout.decode().splitlines()]
        check_columns(tool, what, st["linktype"] in (105, 163) and any(o.get("decode", {}).get("fcs") for o in js),
                      name)
    return tshark_fields.print_summary(failures, checked, f"{name}: {len(failures)} failures")


if __name__ == "__main__":
    sys.exit(main())

"""The capture library's security facts beside tshark, frame by frame, on a
capture: the AKM suite types in element order (wlan.rsn.akms.type), the
pairwise cipher types (wlan.rsn.pcs.type), the group cipher
(wlan.rsn.gcs.type), the group management cipher (wlan.rsn.gmcs.type) and
MFPC/MFPR (wlan.rsn.capabilities.mfpc/mfpr) of the RSN element, and the
same suites of the WPA element (wlan.wfa.ie.wpa.*) where a frame has no RSN
element, on the frames whose security the library reads: beacons, probe
responses, (re)association requests.

    security_check.py WLANDEC CAPTURE...
    security_check.py WLANDEC --built

--built writes a capture of built frames (in a temporary folder) and checks
each frame's security columns against literal values too.

The library's side is `wlandec csv --fields` of the security columns.

Wherever tshark shows a field on such a frame the library has the same
value, and the other way round. Where they differ because of tshark, the
frame is listed in TSHARK_DIFFERS with the reason. Exit 77 without tshark.
"""
import csv
import io
import os
import shutil
import struct
import subprocess
import sys
import tempfile

import tshark_fields

# Beacon, probe response, association and reassociation request.
SUBTYPES = {0x00, 0x02, 0x05, 0x08}

RSN = ["wlan.rsn.akms.type", "wlan.rsn.pcs.type", "wlan.rsn.gcs.type", "wlan.rsn.gmcs.type",
       "wlan.rsn.capabilities.mfpc", "wlan.rsn.capabilities.mfpr", "wlan.rsn.akms.count", "wlan.rsn.pcs.count"]
# tshark 4.0 names the WPA element's AKM type wlan.wfa.ie.wpa.type (no
# ".akms" in it).
WPA_AKM = "wlan.wfa.ie.wpa.type"
WPA = [WPA_AKM, "wlan.wfa.ie.wpa.ucs.type", "wlan.wfa.ie.wpa.mcs.type", "wlan.wfa.ie.wpa.akms.count",
       "wlan.wfa.ie.wpa.ucs.count"]
OTHER = ["wlan.rsnx.sae_hash_to_element", "wps.wifi_protected_setup_state"]
FIELDS = ["frame.number", "wlan.fc.type_subtype", "wlan.fc.protected"] + RSN + WPA + OTHER

# (capture name, frame number): why tshark's value is not the frame's.
TSHARK_DIFFERS = {}

CSV_COLUMNS = ["frame", "fcs_status", "security", "akm", "pairwise", "group_cipher", "group_mgmt_cipher", "pmf",
               "rsnxe", "wps"]
# tshark's MFPC and MFPR bits as the pmf column names them.
PMF = {("0", "0"): "none", ("1", "0"): "capable", ("1", "1"): "required", ("0", "1"): "required"}


def tshark_rows(path, assume_fcs):
    """frame number -> {field: every occurrence, '+'-joined}."""
    args = [tshark_fields.TSHARK, "-r", path, "-n", "-o", "wlan.check_checksum:TRUE", "-o",
            "wlan.check_fcs:" + ("TRUE" if assume_fcs else "FALSE"), "-T", "fields", "-E", "occurrence=a",
            "-E", "aggregator=+", "-E", "separator=\t"]
    for f in FIELDS:
        args += ["-e", f]
    out = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE).stdout.decode("utf-8", "replace")
    rows = {}
    for line in out.splitlines():
        cols = line.split("\t")
        if len(cols) == len(FIELDS):
            rows[int(cols[0])] = dict(zip(FIELDS, cols))
    return rows


def csv_rows(tool, path):
    # A damaged capture ends the run with its frames written and a status
    # that says so: the frames are what is compared.
    out = subprocess.run([tool, "csv", "--fields", ",".join(CSV_COLUMNS), path], stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE).stdout.decode("utf-8", "replace")
    rows = {}
    for row in list(csv.DictReader(io.StringIO(out, newline=""))):
        rows[int(row["frame"])] = row
    return rows


def subtype_of(t):
    v = t["wlan.fc.type_subtype"].split("+")[0]
    return int(v, 0) if v else -1


def bit(value):
    v = value.split("+")[0]
    return {"True": "1", "False": "0"}.get(v, v)


def check(tool, path, failures, checked):
    name = os.path.basename(path)
    ours = csv_rows(tool, path)
    assume_fcs = any(r["fcs_status"] in ("good", "bad") for r in ours.values())
    theirs = tshark_rows(path, assume_fcs)
    for number, o in sorted(ours.items()):
        t = theirs.get(number)
        if t is None:
            continue
        reads = subtype_of(t) in SUBTYPES and t["wlan.fc.protected"].split("+")[0] in ("", "0", "False")
        if not reads:
            # Other frames carry no security facts.
            if o["security"]:
                failures.append(f"{name} frame {number}: security {o['security']} on a frame that has none")
            continue
        if (name, number) in TSHARK_DIFFERS:
            continue
        # The WPA element's suites where it stands alone, else the RSN element's.
        if o["security"] != "WPA":
            pairs = [("akm", "wlan.rsn.akms.type"), ("pairwise", "wlan.rsn.pcs.type"),
                     ("group_cipher", "wlan.rsn.gcs.type"), ("group_mgmt_cipher", "wlan.rsn.gmcs.type")]
        else:
            pairs = [("akm", WPA_AKM), ("pairwise", "wlan.wfa.ie.wpa.ucs.type"),
                     ("group_cipher", "wlan.wfa.ie.wpa.mcs.type")]
        counts = {"wlan.rsn.akms.type": "wlan.rsn.akms.count", "wlan.rsn.pcs.type": "wlan.rsn.pcs.count",
                  WPA_AKM: "wlan.wfa.ie.wpa.akms.count", "wlan.wfa.ie.wpa.ucs.type": "wlan.wfa.ie.wpa.ucs.count"}
        for mine, field in pairs:
            want = t[field]
            if field in counts and t[counts[field]]:
                # tshark lists the suites of every such element of the
                # frame; the library reads the first: its count of them.
                want = "+".join(want.split("+")[:int(t[counts[field]].split("+")[0])])
            elif mine in ("group_cipher", "group_mgmt_cipher"):
                want = want.split("+")[0]
            compare(name, number, mine, o[mine], field, want, failures, checked)
        mfpc, mfpr = bit(t["wlan.rsn.capabilities.mfpc"]), bit(t["wlan.rsn.capabilities.mfpr"])
        compare(name, number, "pmf", o["pmf"], "wlan.rsn.capabilities.mfpc/mfpr",
                PMF.get((mfpc, mfpr), "") if o["security"] != "WPA" else "", failures, checked)
        # The RSNXE's hash-to-element bit, and the first WPS element's state.
        h2e = bit(t["wlan.rsnx.sae_hash_to_element"])
        compare(name, number, "rsnxe h2e", ("1" if "h2e" in o["rsnxe"].split("+") else "0") if o["rsnxe"] else "",
                "wlan.rsnx.sae_hash_to_element", h2e, failures, checked)
        state = t["wps.wifi_protected_setup_state"].split("+")[0]
        wps = {"configured": "2", "not configured": "1"}.get(o["wps"], "")
        compare(name, number, "wps state", wps, "wps.wifi_protected_setup_state", str(int(state, 0)) if state else "",
                failures, checked)


def compare(name, number, mine, got, field, want, failures, checked):
    what = mine if want else mine + " (absent)"
    checked[what] = checked.get(what, 0) + 1
    if got != want:
        failures.append(f"{name} frame {number}: {mine} {got!r}, tshark {field} {want!r}")


AP = "001b630000a0"
STA = "001b63000001"
BEACON = "8000 0000 ffffffffffff" + AP + AP + "1000 0000000000000000 6400 "
SSID = "00036c6162 "
# (what, frame hex, the columns akm .. security as csv writes them)
BUILT = [
    ("open", BEACON + "0100 " + SSID, ",,,,,,,,open"),
    ("wep", BEACON + "1100 " + SSID, ",,,,,,,,WEP"),
    # RSN: CCMP, PSK and SAE, MFPC; RSNXE with H2E; WPS configured.
    ("wpa3_transition", BEACON + "1100 " + SSID + "3018 0100 000fac04 0100 000fac04 0200 000fac02 000fac08 8000 "
     "f40120 dd0e 0050f204 104a000110 1044000102", "2+8,PSK+SAE,4,4,,capable,h2e,configured,WPA3-Transition"),
    # RSN: GCMP-256, Suite B 192, MFPR, BIP-GMAC-256.
    ("wpa3_enterprise_192", BEACON + "1100 " + SSID + "301a 0100 000fac09 0100 000fac09 0100 000fac0c c000 0000 "
     "000fac0c", "12,802.1X-SuiteB-192,9,9,12,required,,,WPA3-Enterprise-192"),
    # WPA element (TKIP, PSK) and RSN element (TKIP and CCMP, PSK).
    ("wpa_wpa2", BEACON + "1100 " + SSID + "dd16 0050f201 0100 0050f202 0100 0050f202 0100 0050f202 "
     "3018 0100 000fac02 0200 000fac02 000fac04 0100 000fac02 0000", "2,PSK,2+4,2,,none,,,WPA/WPA2"),
    ("wpa", BEACON + "1100 " + SSID + "dd16 0050f201 0100 0050f202 0100 0050f202 0100 0050f202", "2,PSK,2,2,,,,,WPA"),
    # Association request: Supported Channels of length 3 (where the
    # library's records stop), then RSN with SAE, MFPC and MFPR; RSNXE with
    # SAE-PK and H2E.
    ("assoc_request_past_supported_channels", "0000 0000 " + AP + STA + AP + "1000 1100 0a00 " + SSID +
     "2403 010b00 3014 0100 000fac04 0100 000fac04 0100 000fac08 c000 f40160",
     "8,SAE,4,4,,required,h2e+sae_pk,,WPA3-Personal"),
    # AKM count 65,535 with two AKMs held.
    ("akm_count_65535", BEACON + "1100 " + SSID + "3016 0100 000fac04 0100 000fac04 ffff 000fac02 000fac12",
     "2+18,PSK+OWE,4,4,,,,,WPA2-Personal"),
    ("owe", BEACON + "1100 " + SSID + "3014 0100 000fac04 0100 000fac04 0100 000fac12 c000",
     "18,OWE,4,4,,required,,,OWE"),
    ("owe_transition", BEACON + "0100 " + SSID + "dd0b 506f9a1c 001b630000a1 00", ",,,,,,,,OWE-Transition"),
]
BUILT_COLUMNS = ["akm", "akm_names", "pairwise", "group_cipher", "group_mgmt_cipher", "pmf", "rsnxe", "wps",
                 "security"]


def check_built(tool, folder, failures, checked):
    """The built frames as a raw 802.11 pcap: beside tshark, and the columns
    as written above."""
    path = os.path.join(folder, "security-built.pcap")
    with open(path, "wb") as f:
        f.write(struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 65535, 105))
        for i, (_, frame, _) in enumerate(BUILT):
            b = bytes.fromhex(frame.replace(" ", ""))
            f.write(struct.pack("<IIII", 1700000000 + i, 0, len(b), len(b)) + b)
    check(tool, path, failures, checked)
    out = subprocess.run([tool, "csv", "--fields", ",".join(BUILT_COLUMNS), path], stdout=subprocess.PIPE,
                         check=True).stdout.decode().splitlines()
    for (what, _, want), got in zip(BUILT, out[1:]):
        checked["built"] = checked.get("built", 0) + 1
        if got != want:
            failures.append(f"built {what}: {got!r}, want {want!r}")


def main():
    if not shutil.which(tshark_fields.TSHARK):
        print("no tshark")
        return 77
    tool = sys.argv[1]
    failures, checked = [], {}
    if sys.argv[2:] == ["--built"]:
        with tempfile.TemporaryDirectory() as folder:
            check_built(tool, folder, failures, checked)
        return tshark_fields.print_summary(failures, checked, f"{len(BUILT)} built frames")
    for path in sys.argv[2:]:
        check(tool, path, failures, checked)
    return tshark_fields.print_summary(failures, checked, f"{len(sys.argv) - 2} captures")


if __name__ == "__main__":
    sys.exit(main())

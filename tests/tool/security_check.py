"""The capture library's security facts beside tshark, frame by frame, on a
capture: the AKM suite types in element order (wlan.rsn.akms.type), the
pairwise cipher types (wlan.rsn.pcs.type), the group cipher
(wlan.rsn.gcs.type), the group management cipher (wlan.rsn.gmcs.type) and
MFPC/MFPR (wlan.rsn.capabilities.mfpc/mfpr) of the RSN element, and the
same suites of the WPA element (wlan.wfa.ie.wpa.*) where a frame has no RSN
element, on the frames whose security the library reads: beacons, probe
responses, (re)association requests.

    security_check.py SECURITY_FACTS_DUMP CAPTURE...

Wherever tshark shows a field on such a frame the library has the same
value, and the other way round. Where they differ because of tshark, the
frame is listed in TSHARK_DIFFERS with the reason. Exit 77 without tshark.
"""
import os
import shutil
import subprocess
import sys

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

DUMP_COLUMNS = ["number", "fcs", "security", "elements", "akm", "pairwise", "group", "gmcs", "mfpc", "mfpr", "pmf",
                "more", "rsnxe", "wps", "wps_state"]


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


def dump_rows(dump, path):
    out = subprocess.run([dump, path], stdout=subprocess.PIPE, check=True).stdout.decode()
    rows = {}
    for line in out.splitlines():
        cols = line.split("\t")
        rows[int(cols[0])] = dict(zip(DUMP_COLUMNS, cols))
    return rows


def subtype_of(t):
    v = t["wlan.fc.type_subtype"].split("+")[0]
    return int(v, 0) if v else -1


def check(dump, path, failures, checked):
    name = os.path.basename(path)
    ours = dump_rows(dump, path)
    assume_fcs = any(r["fcs"] == "1" for r in ours.values())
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
        if o["elements"] != "2":
            pairs = [("akm", "wlan.rsn.akms.type"), ("pairwise", "wlan.rsn.pcs.type"), ("group", "wlan.rsn.gcs.type"),
                     ("gmcs", "wlan.rsn.gmcs.type"), ("mfpc", "wlan.rsn.capabilities.mfpc"),
                     ("mfpr", "wlan.rsn.capabilities.mfpr")]
        else:
            pairs = [("akm", WPA_AKM), ("pairwise", "wlan.wfa.ie.wpa.ucs.type"),
                     ("group", "wlan.wfa.ie.wpa.mcs.type")]
        counts = {"wlan.rsn.akms.type": "wlan.rsn.akms.count", "wlan.rsn.pcs.type": "wlan.rsn.pcs.count",
                  WPA_AKM: "wlan.wfa.ie.wpa.akms.count", "wlan.wfa.ie.wpa.ucs.type": "wlan.wfa.ie.wpa.ucs.count"}
        for mine, field in pairs:
            want = t[field]
            if field in counts and t[counts[field]]:
                # tshark lists the suites of every such element of the
                # frame; the library reads the first: its count of them.
                want = "+".join(want.split("+")[:int(t[counts[field]].split("+")[0])])
            if mine in ("mfpc", "mfpr"):
                want = want.split("+")[0]
                want = {"True": "1", "False": "0"}.get(want, want)
            elif mine in ("group", "gmcs"):
                want = want.split("+")[0]
            compare(name, number, mine, o[mine], field, want, failures, checked)
        # The RSNXE's hash-to-element bit, and the first WPS element's state.
        rsnxe = int(o["rsnxe"] or 0)
        compare(name, number, "rsnxe_h2e", str((rsnxe >> 1) & 1) if rsnxe & 1 else "",
                "wlan.rsnx.sae_hash_to_element", t["wlan.rsnx.sae_hash_to_element"].split("+")[0], failures, checked)
        state = t["wps.wifi_protected_setup_state"].split("+")[0]
        compare(name, number, "wps_state", o["wps_state"], "wps.wifi_protected_setup_state",
                str(int(state, 0)) if state else "", failures, checked)


def compare(name, number, mine, got, field, want, failures, checked):
    what = mine if want else mine + " (absent)"
    checked[what] = checked.get(what, 0) + 1
    if got != want:
        failures.append(f"{name} frame {number}: {mine} {got!r}, tshark {field} {want!r}")


def main():
    if not shutil.which(tshark_fields.TSHARK):
        print("no tshark")
        return 77
    dump = sys.argv[1]
    failures, checked = [], {}
    for path in sys.argv[2:]:
        check(dump, path, failures, checked)
    return tshark_fields.print_summary(failures, checked, f"{len(sys.argv) - 2} captures")


if __name__ == "__main__":
    sys.exit(main())

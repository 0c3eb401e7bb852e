#!/usr/bin/env python3
"""The tool's frame selections on one capture beside tshark's display filters:

    selection_check.py TOOL CAPTURE

Each selection (--type, --subtype, --bssid, --ssid, --address, --bpf, alone
and combined with --frames) must give the frame numbers tshark's matching
-Y filter gives, for json, xml and stats alike.
"""
import collections
import json
import os
import subprocess
import sys

import tshark_fields

TOOL = None


def tshark_numbers(path, display_filter):
    return [int(n) for n in tshark_fields.lines(path, ["frame.number"], display_filter) if n]


def tshark_column(path, field, display_filter):
    return [v for v in tshark_fields.lines(path, [field], display_filter) if v]


def tool_numbers(path, args):
    r = subprocess.run([TOOL, "json", "-q", *args, path], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if r.returncode not in (0, 1):
        raise AssertionError(f"{args}: exit status {r.returncode}: {r.stderr.decode()}")
    return [json.loads(line)["frame"] for line in r.stdout.decode().splitlines()], r


def main():
    global TOOL
    if not tshark_fields.available():
        print("tshark is not installed")
        return 77
    TOOL, path = sys.argv[1], sys.argv[2]
    name = os.path.basename(path)
    ppi = open(path, "rb").read(24)[20:24] == (192).to_bytes(4, "little")
    cases = [
        (["--type", "mgmt"], "wlan.fc.type == 0"),
        (["--type", "ctrl"], "wlan.fc.type == 1"),
        (["--type", "data"], "wlan.fc.type == 2"),
        (["--subtype", "Management_Beacon_Messages"], "wlan.fc.type_subtype == 8"),
        (["--type", "mgmt", "--subtype", "4", "--subtype", "5"], "wlan.fc.type_subtype == 4 || wlan.fc.type_subtype == 5"),
        (["--subtype", "Management_Deauthentication_Messages", "--frames", "1-200"],
         "wlan.fc.type_subtype == 12 && frame.number <= 200"),
    ]
    # The busiest BSSID and the commonest beacon SSID of the file.
    bssids = collections.Counter(tshark_column(path, "wlan.bssid", "wlan.fc.type == 0"))
    if bssids:
        bssid = bssids.most_common(1)[0][0]
        cases.append((["--bssid", bssid, "--type", "mgmt"], f"wlan.bssid == {bssid} && wlan.fc.type == 0"))
        cases.append((["--address", bssid, "--type", "mgmt"], f"wlan.addr == {bssid} && wlan.fc.type == 0"))
    ssids = collections.Counter(tshark_column(path, "wlan.ssid", "wlan.fc.type_subtype == 8"))
    for ssid, _ in ssids.most_common(3):
        try:
            text = bytes.fromhex(ssid).decode("ascii")
        except ValueError:
            text = ssid
        if text and text.isprintable() and '"' not in text and len(text.encode()) != 32:
            cases.append((["--ssid", text, "--subtype", "Management_Beacon_Messages"],
                          f'wlan.fc.type_subtype == 8 && wlan.ssid == "{text}"'))
            break
    if not ppi:
        # libpcap's 802.11 words do not apply to PPI.
        cases.append((["--bpf", "type mgt subtype beacon"], "wlan.fc.type_subtype == 8"))
        cases.append((["--bpf", "type data", "--frames", "-500"], "wlan.fc.type == 2 && frame.number <= 500"))
    # The library clears the SSID of a beacon whose FCS is bad: such frames
    # have no SSID to select by.
    r = subprocess.run([TOOL, "json", "-q", path], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    bad_fcs = {json.loads(line)["frame"] for line in r.stdout.decode().splitlines()
               if json.loads(line).get("decode", {}).get("fcs_invalid")}
    failures = []
    for args, display_filter in cases:
        want = tshark_numbers(path, display_filter)
        if "--ssid" in args:
            want = [n for n in want if n not in bad_fcs]
        got, _ = tool_numbers(path, args)
        if got != want:
            only_tool = sorted(set(got) - set(want))[:10]
            only_tshark = sorted(set(want) - set(got))[:10]
            failures.append(f"{name} {args}: {len(got)} frames, tshark {len(want)} ({display_filter}); "
                            f"tool only {only_tool}, tshark only {only_tshark}")
            continue
        # xml and stats select the same frames.
        x = subprocess.run([TOOL, "xml", "-q", *args, path], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if x.stdout.count(b"<Frame ") != len(want):
            failures.append(f"{name} {args}: xml has {x.stdout.count(b'<Frame ')} frames, not {len(want)}")
        s = subprocess.run([TOOL, "stats", "--json", "-q", *args, path], stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE)
        counted = sum(t["frames"] for t in json.loads(s.stdout)["by_type"])
        if counted != len(want):
            failures.append(f"{name} {args}: stats counts {counted} frames, not {len(want)}")
    for f in failures:
        print(f)
    print(f"{name}: {len(cases)} selections, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

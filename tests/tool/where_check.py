#!/usr/bin/env python3
"""The tool's --where filter, one case per run:

    where_check.py TOOL CORPUS_DIR CASE

Frame counts against tshark display filters on every corpus capture, the
same filter through csv, json, xml and stats, missing values, and the
messages of wrong expressions.
"""
import csv
import io
import json
import os
import subprocess
import xml.etree.ElementTree as ElementTree

from tool_files import check_main

TOOL = CORPUS = TMP = None

# --where EXPR beside the tshark display filter that keeps the same frames.
# Signal and channel come from Radiotap or PPI headers (the AVS captures
# have none that tshark names alike). tshark 4's != holds only for frames
# that have the field, as --where's does.
PAIRS = {
    "signal": ("signal > -60", "radiotap.dbm_antsignal > -60 || ppi.80211-common.dbm.antsignal > -60"),
    "signal_not_equal": ("signal != -60",
                         "radiotap.dbm_antsignal != -60 || ppi.80211-common.dbm.antsignal != -60"),
    "retry": ("retry == true", "wlan.fc.retry == 1"),
    "beacons": ("type == 0 and subtype == 8", "wlan.fc.type_subtype == 8"),
    "no_transmitter": ("not exists ta", "!wlan.ta"),
    "lengths": ("length >= 100 and length < 200", "frame.len >= 100 && frame.len < 200"),
    "has_bssid": ("exists bssid", "wlan.bssid"),
    "ssid_contains": ('ssid contains "a"', 'wlan.ssid contains "a"'),
    "frequencies": ("frequency in {2412, 2437}", "wlan_radio.frequency == 2412 || wlan_radio.frequency == 2437"),
    "either": ("(retry == true or length < 50) and not type == 1",
               "(wlan.fc.retry == 1 || frame.len < 50) && wlan.fc.type != 1"),
    # Columns the library forms from several fields (read back from their
    # csv text); tshark also shows an RSN element inside EAPOL key data and
    # action frames, which are no network's announcement.
    "security_facts": ('group_cipher == 4 and pmf == "capable"',
                       "wlan.rsn.gcs.type == 4 && wlan.rsn.capabilities.mfpc == 1 && wlan.rsn.capabilities.mfpr == 0"
                       " && (wlan.fc.type_subtype == 0 || wlan.fc.type_subtype == 2 || wlan.fc.type_subtype == 5"
                       " || wlan.fc.type_subtype == 8)"),
}


def run(*args, stdin=None):
    return subprocess.run([TOOL, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, input=stdin)


def expect(condition, message):
    if not condition:
        raise AssertionError(message)


def expect_status(r, status, what):
    expect(r.returncode == status, f"{what}: exit status {r.returncode}, expected {status}; stderr: {r.stderr.decode()}")


def captures():
    return sorted(os.path.join(CORPUS, n) for n in os.listdir(CORPUS) if n.endswith((".pcap", ".pcapng")))


def tshark_numbers(path, display_filter):
    out = subprocess.run(["tshark", "-r", path, "-Y", display_filter, "-T", "fields", "-e", "frame.number"],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout.decode()
    # A capture cut inside a record: tshark says so (exit status 2) after
    # the frames before the cut.
    return [int(n) for n in out.split()]


def csv_numbers(*args):
    r = run("csv", "-q", "--fields", "frame", *args)
    expect(r.returncode in (0, 1), f"csv {args}: exit status {r.returncode}: {r.stderr.decode()}")
    return [int(row[0]) for row in list(csv.reader(io.StringIO(r.stdout.decode())))[1:]]


def case_against_tshark():
    # The very frames, not only as many, on every capture.
    differ = []
    for expression, display_filter in PAIRS.values():
        for path in captures():
            ours, theirs = csv_numbers("--where", expression, path), tshark_numbers(path, display_filter)
            if ours != theirs:
                differ.append(f"{os.path.basename(path)}: {expression!r}: {len(ours)} frames, tshark {len(theirs)}")
    expect(not differ, "\n".join(differ))


def case_every_command():
    path = os.path.join(CORPUS, "wiki-mesh-80211s.pcap")
    expression = "signal > -60 and type == 0"
    numbers = csv_numbers("--where", expression, path)
    expect(numbers == tshark_numbers(path, "radiotap.dbm_antsignal > -60 && wlan.fc.type == 0"), "csv")
    r = run("json", "-q", "--where", expression, path)
    expect([json.loads(line)["frame"] for line in r.stdout.decode().splitlines()] == numbers, "json")
    out = os.path.join(TMP, "where.xml")
    expect_status(run("xml", "-q", "--where", expression, "-o", out, path), 0, "xml")
    expect([int(f.get("number")) for f in ElementTree.parse(out).getroot()] == numbers, "xml")
    stats = json.loads(run("stats", "--json", "-q", "--where", expression, path).stdout)
    expect(stats["frames"] == len(numbers), f"stats: {stats['frames']} frames, {len(numbers)} expected")
    # With the other selections: both hold.
    both = csv_numbers("--where", "signal > -60", "--type", "mgmt", path)
    expect(both == numbers, "with --type")
    # Several captures: each filtered.
    other = os.path.join(CORPUS, "wiki-http-ppi.pcap")
    r = run("csv", "-q", "--fields", "frame", "--where", "signal > -60", path, other)
    rows = list(csv.reader(io.StringIO(r.stdout.decode())))[1:]
    expect(len(rows) == len(csv_numbers("--where", "signal > -60", path)) +
           len(tshark_numbers(other, "ppi.80211-common.dbm.antsignal > -60")), "several captures")


def case_missing_values():
    # A frame without a signal passes neither a test of it nor the test's
    # negation; exists is never unknown. (Frames without a Radiotap signal
    # among frames with one.)
    path = os.path.join(CORPUS, "ac-test1-radiotap-fcs.pcap")
    everything = csv_numbers(path)
    with_signal = csv_numbers("--where", "exists signal", path)
    without = csv_numbers("--where", "not exists signal", path)
    expect(sorted(with_signal + without) == everything, "exists and its negation split the frames")
    expect(0 < len(with_signal) < len(everything), "the capture has frames with and without a signal")
    above = csv_numbers("--where", "signal > -60", path)
    not_above = csv_numbers("--where", "not signal > -60", path)
    expect(sorted(above + not_above) == with_signal, "a test and its negation split the frames that have the column")
    expect(csv_numbers("--where", "signal > -60 or not exists signal", path) == sorted(above + without), "or")
    # Unknown and false is false: the negation keeps such frames.
    expect(csv_numbers("--where", "not (signal > -60 and length < 0)", path) == everything, "Kleene's and")


ERRORS = [
    ("sgnal > -60", "where: 1:1: unknown column 'sgnal'"),
    ('security == "x" and sgnal > -60', "where: 1:13: 'security' has no label 'x' (open, WEP, WPA, WPA/WPA2, "
     "WPA2-Personal, WPA2-Enterprise, WPA3-Personal, WPA3-Transition, WPA3-Enterprise, WPA3-Enterprise-192, OWE, "
     "OWE-Transition, FILS, RSN-other)"),
    ('ssid == "a" and sgnal > -60', "where: 1:17: unknown column 'sgnal'"),
    ("signal > high", "where: 1:10: 'signal' is an integer: 'high' is not one"),
    ("ta < 00:11:22:33:44:55", "where: 1:4: 'ta' is a MAC address: < does not apply"),
    ("fcs_status == fine", "where: 1:15: 'fcs_status' has no label 'fine' (good, bad, none)"),
    ("(retry == true", "where: 1:15: expected ')' to close the '(' at 1:1, found the end"),
    ("", "where: 1:1: the expression is empty"),
]


def case_errors():
    out = os.path.join(TMP, "kept.csv")
    path = os.path.join(CORPUS, "wiki-nokia-join.pcap")
    for command in ("csv", "json", "xml", "stats"):
        for expression, message in ERRORS:
            open(out, "w").write("earlier results\n")
            r = run(command, "-q", "--where", expression, "-o", out, path)
            expect_status(r, 2, f"{command} --where {expression!r}")
            expect(r.stderr.decode() == f"wlandec: {message}\n", r.stderr)
            expect(open(out).read() == "earlier results\n", "a wrong expression replaced the output")
    r = run("csv", "--where", "retry == true", "--where", "length > 1", path)
    expect_status(r, 2, "--where twice")
    expect(b"--where is given once" in r.stderr, r.stderr)
    # Text escapes: a frame's bytes that are no text.
    r = run("csv", "-q", "--where", r'ssid == "\x00\xff"', path)
    expect_status(r, 0, "escapes")


if __name__ == "__main__":
    check_main(globals())

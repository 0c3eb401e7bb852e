#!/usr/bin/env python3
"""Frames by channel in the wlandec tool's report, for captures whose frames
carry no capture header (raw 802.11, link type 105):

    channel_check.py TOOL CAPTURE     the report's channel chart beside
                                      tshark's view of the same frames
    channel_check.py TOOL --built     captures built here, literal counts

A frame without a captured frequency is on the channel its BSS announces:
by its BSSID, else by its transmitter or (then) its receiver when that is an
access point; the channel the BSS's beacons and probe responses name most
often (DS Parameter Set, else HT Operation's primary channel), the lowest of
a tie. A probe request of no such BSS is on the channel its own DS Parameter
Set names. Every other frame is unknown.

tshark's side takes wlan.bssid, wlan.ta, wlan.ra, wlan.ds.current_channel
and wlan.ht.info.primarychannel of every frame; the counts must agree
channel by channel. Exit 77 (skipped) without tshark.
"""
import html
import os
import re
import struct
import subprocess
import sys
import tempfile
from collections import Counter, defaultdict

import tshark_fields

BEACON, PROBE_RESPONSE, PROBE_REQUEST = 0x08, 0x05, 0x04
FIELDS = ["wlan.fc.type_subtype", "wlan.bssid", "wlan.ta", "wlan.ra", "wlan.ds.current_channel",
          "wlan.ht.info.primarychannel"]


def individual(mac):
    return bool(mac) and (int(mac[:2], 16) & 1) == 0 and mac != "00:00:00:00:00:00"


def most_announced(counts):
    """The channel named most often, the lowest of a tie."""
    return min(counts, key=lambda ch: (-counts[ch], ch))


def tshark_channels(path):
    """Frames by channel ("unknown" for none) as tshark's fields place them."""
    rows = [line.split("\t") + [""] * len(FIELDS)
            for line in tshark_fields.lines(path, FIELDS, options=["-n", "-E", "occurrence=f"])]
    announced = defaultdict(Counter)
    for r in rows:
        kind = int(r[0], 0) if r[0] else -1
        channel = r[4] or r[5]
        if kind in (BEACON, PROBE_RESPONSE) and channel and individual(r[1]) and 0 < int(channel) < 256:
            announced[r[1]][int(channel)] += 1
    bss_channel = {bssid: most_announced(c) for bssid, c in announced.items()}
    frames = Counter()
    for r in rows:
        kind = int(r[0], 0) if r[0] else -1
        bssid, ta, ra = r[1], r[2], r[3]
        if individual(bssid):
            place = bss_channel.get(bssid)
        else:
            place = bss_channel.get(ta) if individual(ta) else None
            if place is None and individual(ra):
                place = bss_channel.get(ra)
        if place is None and kind == PROBE_REQUEST and r[4] and 0 < int(r[4]) < 256:
            place = int(r[4])
        frames[str(place) if place is not None else "unknown"] += 1
    return frames


ROW = re.compile(r'<g class="row" data-key="([^"]*)"><title>([^<]*)</title>.*?data-value="frames" data-count="(\d+)"')


def report_channels(tool, captures, directory):
    """Frames by channel as the report's channel chart shows them, and each
    row's title."""
    page = os.path.join(directory, "report.html")
    done = subprocess.run([tool, "report", "-o", page, *captures], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    # 1: a capture damaged or cut short, its frames before the damage in the page.
    if done.returncode not in (0, 1) or not os.path.exists(page):
        raise AssertionError(f"report failed: {done.stderr.decode('utf-8', 'replace')}")
    with open(page, encoding="utf-8") as f:
        text = f.read()
    figure = text[text.index('<figure id="fig-channels"'):]
    figure = figure[:figure.index("</figure>")]
    frames, titles = Counter(), {}
    for key, title, count in ROW.findall(figure):
        frames[key] += int(count)
        titles[key] = html.unescape(title)
    return frames, titles


# ---- built captures ---------------------------------------------------------------------------

AP = bytes.fromhex("001b630000a0")
AP2 = bytes.fromhex("001b630000b0")
AP3 = bytes.fromhex("001b630000c0")
STA = bytes.fromhex("001b63000001")
STA2 = bytes.fromhex("001b63000002")
BC = b"\xff" * 6


def beacon(bssid, channel=None, ht_primary=None):
    """A beacon: fixed fields, SSID "lab", rates, then DS Parameter Set or
    HT Operation naming the channel."""
    body = bytes(8) + b"\x64\x00\x11\x00" + b"\x00\x03lab" + b"\x01\x02\x82\x84"
    if channel is not None:
        body += bytes([3, 1, channel])
    if ht_primary is not None:
        body += bytes([61, 22, ht_primary]) + bytes(21)
    return b"\x80\x00\x00\x00" + BC + bssid + bssid + b"\x10\x00" + body


def data_to_ap(bssid, sta):
    return b"\x08\x01\x00\x00" + bssid + sta + bssid + b"\x10\x00" + b"\xaa\xaa\x03\x00\x00\x00\x08\x00"


def ack(ra):
    return b"\xd4\x00\x00\x00" + ra


def pcap(frames):
    """A pcap of raw 802.11 frames (link type 105, no capture header)."""
    out = struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 65535, 105)
    for n, f in enumerate(frames):
        out += struct.pack("<IIII", 1700000000 + n, 0, len(f), len(f)) + f
    return out


def check_built(tool):
    failures = []

    def expect(name, got, want):
        if got != want:
            failures.append(f"{name}: {dict(got)} != {dict(want)}")

    with tempfile.TemporaryDirectory() as d:
        def write(name, frames):
            path = os.path.join(d, name)
            with open(path, "wb") as f:
                f.write(pcap(frames))
            return path

        # AP announces 6: its beacon, two data frames and an ACK to it; AP2
        # never announces: its data frame and the ACK to its station stay
        # unknown.
        one = write("one.pcap", [beacon(AP, 6), data_to_ap(AP, STA), data_to_ap(AP, STA), ack(AP),
                                 data_to_ap(AP2, STA2), ack(STA2)])
        frames, titles = report_channels(tool, [one], d)
        expect("one capture", frames, Counter({"6": 4, "unknown": 2}))
        title = titles.get("6", "")
        if "4 frames (4 by their BSS's announced channel)" not in title:
            failures.append(f"channel 6's title does not say its frames were placed by announcements: {title!r}")
        # The data first, the beacon in a later capture: merged statistics
        # place them all the same.
        first = write("first.pcap", [data_to_ap(AP, STA), ack(AP), data_to_ap(AP2, STA2)])
        later = write("later.pcap", [beacon(AP, 6)])
        frames, _ = report_channels(tool, [first, later], d)
        expect("beacon in a later capture", frames, Counter({"6": 3, "unknown": 1}))
        # A BSS that switched channels: the one announced most (11), and at
        # a tie the lowest (1 against 11); HT Operation alone names 36.
        switched = write("switched.pcap", [beacon(AP3, 1), beacon(AP3, 11), beacon(AP3, 11), data_to_ap(AP3, STA)])
        frames, _ = report_channels(tool, [switched], d)
        expect("switched to 11", frames, Counter({"11": 4}))
        tie = write("tie.pcap", [beacon(AP3, 11), beacon(AP3, 1), data_to_ap(AP3, STA)])
        frames, _ = report_channels(tool, [tie], d)
        expect("a tie of 1 and 11", frames, Counter({"1": 3}))
        ht = write("ht.pcap", [beacon(AP3, ht_primary=36), data_to_ap(AP3, STA)])
        frames, _ = report_channels(tool, [ht], d)
        expect("HT Operation's primary channel", frames, Counter({"36": 2}))
        # tshark's view of the first built capture agrees.
        if tshark_fields.available():
            expect("tshark on the built capture", tshark_channels(one), Counter({"6": 4, "unknown": 2}))
    return failures


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    tool, what = sys.argv[1], sys.argv[2]
    if what == "--built":
        failures = check_built(tool)
    else:
        if not tshark_fields.available():
            print("tshark is not installed")
            sys.exit(77)
        with tempfile.TemporaryDirectory() as d:
            ours, _ = report_channels(tool, [what], d)
        theirs = tshark_channels(what)
        failures = []
        for key in sorted(set(ours) | set(theirs)):
            if ours[key] != theirs[key]:
                failures.append(f"channel {key}: the report has {ours[key]} frames, tshark's fields place {theirs[key]}")
        print(f"{os.path.basename(what)}: {dict(sorted(ours.items()))}")
    for f in failures:
        print("FAIL", f)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()

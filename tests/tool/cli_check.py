#!/usr/bin/env python3
"""Command-line behaviour of the wlandec tool, one case per run:

    cli_check.py TOOL CORPUS_DIR CASE

Cases build their own small captures where the corpus has no example
(cut frames, a 26-byte Radiotap header, a bad FCS, unknown link types).
"""
import json
import os
import shutil
import struct
import subprocess
import sys
import zlib

import tshark_fields
from tool_files import run_cases, tmpfs_folder

TOOL = CORPUS = TMP = None
RADIOTAP, RAW, ETHERNET = 127, 105, 1

# A beacon of "test" (SSID element 00 04 74657374), from 00:11:22:33:44:55.
BEACON = bytes.fromhex(
    "80000000" "ffffffffffff" "001122334455" "001122334455" "1000"
    "0000000000000000" "6400" "0104" "000474657374" "010482848b96" "030106")
# A data frame, ToDS, from 66:77:88:99:aa:bb to the AP 00:11:22:33:44:55,
# with 8 bytes of payload.
DATA = bytes.fromhex(
    "08010000" "001122334455" "66778899aabb" "ffffffffffff" "2000" "aaaa030000000800")


def fcs(frame):
    return frame + struct.pack("<I", zlib.crc32(frame))


def pcap(path, linktype, packets):
    """packets: bytes, or (bytes, original length)."""
    with open(path, "wb") as f:
        f.write(struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 65535, linktype))
        for i, p in enumerate(packets):
            data, original = (p, len(p)) if isinstance(p, bytes) else p
            f.write(struct.pack("<IIII", 1000 + i, 500000, len(data), original))
            f.write(data)
    return path


def radiotap26(flags=0):
    # TSFT, Flags, Rate, Channel, dBm signal, dBm noise, Antenna, dB signal:
    # 8 + 8 + 1 + 1 + 4 + 1 + 1 + 1 + 1 = 26 bytes, the library's fixed form.
    present = (1 << 0) | (1 << 1) | (1 << 2) | (1 << 3) | (1 << 5) | (1 << 6) | (1 << 11) | (1 << 12)
    return struct.pack("<BBHIQBBHHbbBB", 0, 0, 26, present, 123456789, flags, 22, 2437, 0x00A0, -42, -90, 1, 40)


def radiotap_minimal(flags=None):
    if flags is None:
        return struct.pack("<BBHI", 0, 0, 8, 0)
    return struct.pack("<BBHIB", 0, 0, 9, 1 << 1, flags)


def run(*args, stdin=None):
    return subprocess.run([TOOL, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, input=stdin)


def frames_json(*args):
    r = run("json", "-q", *args)
    return r, [json.loads(line) for line in r.stdout.decode().splitlines()]


def xml_text(*args):
    r = run("xml", "-q", *args)
    return r, r.stdout.decode()


def expect(condition, message):
    if not condition:
        raise AssertionError(message)


def expect_status(r, status, what):
    expect(r.returncode == status, f"{what}: exit status {r.returncode}, expected {status}; stderr: {r.stderr.decode()}")


def well_formed(path_or_text):
    if not os.path.exists(path_or_text):
        path = os.path.join(TMP, "check.xml")
        open(path, "w").write(path_or_text)
        path_or_text = path
    lint = subprocess.run(["xmllint", "--noout", path_or_text], stderr=subprocess.PIPE)
    expect(lint.returncode == 0, f"XML not well-formed: {lint.stderr.decode()[:300]}")


# ---- error cases -------------------------------------------------------------

def case_missing_file():
    r = run("json", os.path.join(TMP, "no-such.pcap"))
    expect_status(r, 2, "missing file")
    expect(b"no-such.pcap" in r.stderr and b"No such file" in r.stderr, r.stderr)
    expect(r.stdout == b"", "no output for a missing file")


def case_empty_file():
    path = os.path.join(TMP, "empty.pcap")
    open(path, "wb").close()
    for command in ("json", "xml", "stats"):
        r = run(command, path)
        expect_status(r, 2, f"{command} of an empty file")
        expect(b"cannot be read as a pcap or pcapng capture" in r.stderr, r.stderr)


def case_cut_file_header():
    data = open(os.path.join(CORPUS, "wiki-nokia-join.pcap"), "rb").read()
    path = os.path.join(TMP, "header.pcap")
    open(path, "wb").write(data[:13])
    expect_status(run("json", path), 2, "a file cut inside its file header")


def case_unknown_linktype():
    path = pcap(os.path.join(TMP, "ether.pcap"), ETHERNET, [bytes(60)])
    r = run("stats", path)
    expect_status(r, 2, "Ethernet capture")
    expect(b"link type 1 (EN10MB)" in r.stderr, r.stderr)
    # --kind takes any link type: the host knows its own layout.
    r, frames = frames_json("--kind", "4", path)
    expect_status(r, 0, "Ethernet capture with --kind 4")
    expect(len(frames) == 1 and frames[0]["decode"]["kind"] == 4, frames)


def case_truncated_file():
    # wiki-nokia-join.pcap cut in the middle of its 100th record: the 99
    # before it are decoded, the cut is reported, exit status 1.
    data = open(os.path.join(CORPUS, "wiki-nokia-join.pcap"), "rb").read()
    at = 24
    for _ in range(99):
        at += 16 + struct.unpack("<I", data[at + 8:at + 12])[0]
    for cut, what in ((at + 16 + 5, "inside a frame"), (at + 7, "inside a record header")):
        path = os.path.join(TMP, "cut.pcap")
        open(path, "wb").write(data[:cut])
        r, frames = frames_json(path)
        expect_status(r, 1, f"file cut {what}")
        expect([f["frame"] for f in frames] == list(range(1, 100)), f"cut {what}: {len(frames)} frames")
        expect(b"damaged after frame 99" in r.stderr, r.stderr)
        out = os.path.join(TMP, "cut.xml")
        expect_status(run("xml", "-q", "-o", out, path), 1, "xml of a cut file")
        well_formed(out)
        r = run("stats", "--json", path)
        expect_status(r, 1, "stats of a cut file")
        expect(json.loads(r.stdout)["frames"] == 99, r.stdout[:200])


def case_damaged_capture_header():
    # A Radiotap header longer than its packet, between two good frames.
    bad = struct.pack("<BBHI", 0, 0, 200, 0) + BEACON
    path = pcap(os.path.join(TMP, "bad.pcap"), RADIOTAP, [radiotap_minimal() + BEACON, bad,
                                                          radiotap_minimal() + BEACON])
    r, frames = frames_json(path)
    expect_status(r, 1, "damaged Radiotap header")
    expect(b"frame 2: damaged capture header" in r.stderr, r.stderr)
    expect([("damage" in f) for f in frames] == [False, True, False], frames)
    r, text = xml_text(path)
    expect_status(r, 1, "xml of a damaged header")
    expect('<Frame number="2"' in text and "damage=" in text, text[:500])
    well_formed(text)


def case_usage_errors():
    beacon = pcap(os.path.join(TMP, "b.pcap"), RAW, [BEACON])
    for args in ([], ["xml"], ["frobnicate", beacon], ["json", "--bogus", beacon], ["json", beacon, beacon],
                 ["json", "--frames", "0", beacon], ["json", "--frames", "5-3", beacon], ["json", "--frames", "x", beacon],
                 ["json", "-j", "0", beacon], ["json", "--fcs", "maybe", beacon], ["json", "--kind", "16", beacon],
                 ["json", "--trailer-mode", "3", beacon], ["xml", "--json", beacon], ["json", "-o"],
                 ["json", "--quiet=1", beacon]):
        r = run(*args)
        expect_status(r, 2, f"usage error {args}")
        expect(b"Try 'wlandec --help'" in r.stderr, r.stderr)
        expect(r.stdout == b"", f"{args}: output on a usage error")


def case_help_and_version():
    r = run("--help")
    expect_status(r, 0, "--help")
    text = r.stdout.decode()
    for needle in ("Usage: wlandec COMMAND", "Exit status:", "  0  ", "  1  damaged input", "  2  usage error",
                   "--frames", "--fcs yes|no|auto", "--kind N", "-j, --jobs N"):
        expect(needle in text, f"--help lacks {needle!r}")
    r = run("--version")
    expect_status(r, 0, "--version")
    expect(r.stdout.decode().startswith("wlandec ") and r.stdout.decode().count(".") >= 2, r.stdout)


# ---- options -----------------------------------------------------------------

def case_jobs_keep_frame_order():
    path = os.path.join(CORPUS, "ac-pmkid-big-truncated.pcap")
    for command in (["json"], ["xml"], ["stats", "--json"]):
        one = run(*command, "-q", "-j", "1", path)
        many = run(*command, "-q", "-j", "7", path)
        expect(one.stdout == many.stdout and len(one.stdout) > 1000, f"{command}: -j 7 output differs from -j 1")
        expect(one.returncode == many.returncode == 1, "the cut file exits 1 whatever the threads")


def case_frame_ranges():
    path = os.path.join(CORPUS, "wiki-nokia-join.pcap")  # 1180 frames
    for spec, want in (("3-5,10", [3, 4, 5, 10]), ("-2", [1, 2]), ("1178-", [1178, 1179, 1180]), ("7", [7]),
                       ("1179-5000", [1179, 1180])):
        r, frames = frames_json("--frames", spec, path)
        expect_status(r, 0, f"--frames {spec}")
        expect([f["frame"] for f in frames] == want, f"--frames {spec}: {[f['frame'] for f in frames]}")
    r, text = xml_text("--frames", "2", path)
    expect(text.count("<Frame ") == 1 and '<Frame number="2"' in text, text[:300])
    r = run("stats", "--json", "--frames", "1-10", path)
    expect(json.loads(r.stdout)["frames"] == 10, r.stdout[:100])


def case_output_file_and_stdin():
    path = os.path.join(CORPUS, "wiki-wpsdata.pcap")
    out = os.path.join(TMP, "out.json")
    r = run("json", "-q", "-o", out, path)
    expect_status(r, 0, "-o")
    expect(r.stdout == b"", "-o leaves standard output empty")
    expect(len(open(out).read().splitlines()) == 57, "-o holds every frame")
    r = run("json", "-q", "-", stdin=open(path, "rb").read())
    expect_status(r, 0, "standard input")
    expect(r.stdout == open(out, "rb").read(), "standard input decodes as the file does")
    r = run("json", "-q", "-o", os.path.join(TMP, "no-dir", "x.json"), path)
    expect_status(r, 2, "unwritable -o")


def case_stats_table():
    r = run("stats", os.path.join(CORPUS, "wiki-nokia-join.pcap"))
    expect_status(r, 0, "stats")
    text = r.stdout.decode()
    for needle in ("Frames: 1180", "Management_Beacon_Messages", "Access points: 1", "00:01:e3:41:bd:6e",
                   '"martinet3"', "Stations:", "FCS errors"):
        expect(needle in text, f"stats table lacks {needle!r}")


def case_samples():
    # The bundled samples decode cleanly; the default one of scripts/run
    # shows its network.
    samples = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "samples")
    names = sorted(n for n in os.listdir(samples) if n.endswith((".pcap", ".pcapng")))
    expect(len(names) >= 3, f"samples: {names}")
    for n in names:
        for command in (["stats"], ["json"], ["xml"]):
            r = run(*command, "-q", os.path.join(samples, n))
            expect_status(r, 0, f"{command[0]} {n}")
            expect(r.stderr == b"", f"{n}: {r.stderr}")
    r = run("stats", "--json", os.path.join(samples, "wiki-wpa2-linkup-5ghz.pcap"))
    stats = json.loads(r.stdout)
    ap = stats["access_points"]
    expect([(a["bssid"], a["ssid"], a["channel"], a["security"]) for a in ap] ==
           [("50:0f:80:70:18:d0", "ikeriri-5g", 36, "WPA2")], ap)
    expect([s["address"] for s in stats["stations"]] == ["40:40:a7:50:73:db"], stats["stations"])
    expect(stats["frames"] == 16, stats["frames"])


# ---- adaptation --------------------------------------------------------------

def radiotap26_no_radio_figures():
    # TSFT, Flags, lock quality, TX attenuation, dB TX attenuation, antenna,
    # dB antenna signal: 8 + 8 + 1 + 1 (align) + 2 + 2 + 2 + 1 + 1 = 26 bytes,
    # the fixed form, and none of the figures the records take.
    present = (1 << 0) | (1 << 1) | (1 << 7) | (1 << 8) | (1 << 9) | (1 << 11) | (1 << 12)
    return struct.pack("<BBHIQBBHHHBB", 0, 0, 26, present, 123456789, 0, 0, 7, 3, 2, 1, 40)


def case_radiotap_26_bytes_as_is():
    path = pcap(os.path.join(TMP, "rt26.pcap"), RADIOTAP,
                [radiotap26_no_radio_figures() + BEACON, radiotap26() + BEACON, radiotap26(0x10) + fcs(BEACON)])
    r, frames = frames_json(path)
    expect_status(r, 0, "26-byte Radiotap")
    bare, plain, with_fcs = frames
    # A header of the fixed form whose figures the library would not read
    # anyway goes to the library as it is ...
    expect(bare["decode"]["kind"] == 3 and bare["decode"]["library_header"] == 26, bare["decode"])
    expect(bare["AirpInfo"]["Ssid"] == "test", bare["AirpInfo"])
    # ... one that carries rate, channel and signal goes behind the PPI form,
    # which takes them into the records, with an FCS or without: the same
    # header gives the same figures either way.
    for f in (plain, with_fcs):
        expect(f["decode"]["kind"] == 1, f["decode"])
        mi = f["MessageInfo"]
        expect((mi["CaptureChannelFrequency"], mi["CaptureRate"], mi["SignalDbm"], mi["NoiseDbm"],
                mi["CaptureTimestamp"]) == (2437, 11, -42, -90, 123456789), mi)
    expect(not plain["decode"]["fcs"] and with_fcs["decode"]["fcs"], (plain["decode"], with_fcs["decode"]))
    r, text = xml_text(path)
    first, rest = text.split('<Frame number="2"')
    second, third = rest.split('<Frame number="3"')
    expect("<Radiotap>" in first and "<MACTimeStamp>123456789</MACTimeStamp>" in first, first[:600])
    expect("<PPIHeader>" in second and "<FCSPresent>Present</FCSPresent>" not in second, second[:1200])
    expect("<PPIHeader>" in third and "<FCSPresent>Present</FCSPresent>" in third, third[:1200])
    expect("<FCS>" in third and "<SSID>test</SSID>" in third, third)


def case_bad_fcs():
    good = fcs(BEACON)
    bad = bytearray(good)
    bad[-1] ^= 0xFF
    path = pcap(os.path.join(TMP, "fcs.pcap"), RADIOTAP, [radiotap_minimal(0x10) + good, radiotap_minimal(0x10) + bytes(bad)])
    r, frames = frames_json(path)
    expect_status(r, 0, "bad FCS")
    expect(not frames[0]["decode"]["fcs_invalid"] and frames[0]["MessageInfo"]["FcsStatus"] == 0, frames[0]["decode"])
    d, mi = frames[1]["decode"], frames[1]["MessageInfo"]
    expect(d["fcs"] and d["fcs_invalid"], d)
    # Elements of a frame with a bad FCS are not walked; the records say why.
    expect(mi["FcsStatus"] != 0 and frames[1]["AirpInfo"]["FcsInvalid"] == 1 and mi["Ssid"] == "", mi)
    r, text = xml_text(path)
    expect("<FCSValidity>Invalid</FCSValidity>" in text.split('<Frame number="2"')[1], "FCS-invalid in the XML")
    stats = json.loads(run("stats", "--json", path).stdout)
    expect(stats["fcs_errors"]["frames"] == 1 and len(stats["access_points"]) == 1, stats)


def case_fcs_policy():
    # Raw 802.11 frames that end in an FCS, and frames that do not.
    with_fcs = pcap(os.path.join(TMP, "raw-fcs.pcap"), RAW, [fcs(BEACON), fcs(DATA), fcs(BEACON)])
    without = pcap(os.path.join(TMP, "raw.pcap"), RAW, [BEACON, DATA])
    _, frames = frames_json(with_fcs)
    expect([f["decode"]["fcs"] for f in frames] == [True] * 3, "auto finds the FCS of raw frames")
    expect([f["decode"]["kind"] for f in frames] == [1] * 3, "raw frames with an FCS go behind the PPI form")
    expect(frames[0]["AirpInfo"]["Ssid"] == "test", "the FCS is not walked as an element")
    _, frames = frames_json("--fcs", "no", with_fcs)
    expect([f["decode"]["fcs"] for f in frames] == [False] * 3, "--fcs no")
    _, frames = frames_json(without)
    expect([(f["decode"]["fcs"], f["decode"]["kind"]) for f in frames] == [(False, 4)] * 2, "auto on frames without FCS")
    _, frames = frames_json("--fcs", "yes", without)
    expect([(f["decode"]["fcs"], f["decode"]["fcs_invalid"]) for f in frames] == [(True, True)] * 2,
           "--fcs yes on frames without one: bad FCS")
    # The capture header's own word wins over --fcs.
    flagged = pcap(os.path.join(TMP, "rt-nofcs.pcap"), RADIOTAP, [radiotap_minimal(0) + fcs(BEACON)])
    _, frames = frames_json("--fcs", "yes", flagged)
    expect(not frames[0]["decode"]["fcs"], "Radiotap Flags say no FCS")


def case_data_trailer_counts_cut_bytes():
    # The capture kept 30 of the data frame's 1530 bytes; the trailer says
    # 1500 bytes are missing, and the counters count all 1530.
    cut = (DATA[:30], 1530)
    path = pcap(os.path.join(TMP, "cut-data.pcap"), RAW, [cut, DATA])
    r, frames = frames_json(path)
    expect_status(r, 0, "cut data frame")
    a, b = frames
    expect(a["decode"]["data_text_size"] == 1500 and a["AirpInfo"]["DataTextSize"] == 1500, a["decode"])
    expect(a["MessageInfo"]["TotalBytes"] == 1530 and a["MessageInfo"]["DataBytes"] == 1530, a["MessageInfo"])
    expect(a["MessageInfo"]["BroadcastBytes"] == 1530, "receiver counters count the original frame (DA broadcast)")
    expect(b["decode"]["data_text_size"] == 0 and b["MessageInfo"]["TotalBytes"] == len(DATA), b["MessageInfo"])
    r, text = xml_text(path)
    expect("<DataTextSize>1500</DataTextSize>" in text and "<DataTextSize>0</DataTextSize>" in text, text)
    stats = json.loads(run("stats", "--json", path).stdout)
    expect(stats["bytes"] == 1530 + len(DATA), stats)


def case_frames_longer_than_the_library_takes():
    big = DATA + bytes(30000)
    path = pcap(os.path.join(TMP, "big.pcap"), RAW, [big])
    r, frames = frames_json(path)
    expect_status(r, 0, "30 KB data frame")
    d = frames[0]["decode"]
    expect(d["length"] == 20480 and d["data_text_size"] == len(big) - 20476, d)
    expect(frames[0]["MessageInfo"]["TotalBytes"] == len(big), frames[0]["MessageInfo"])


def case_raw_kind_and_trailer_mode():
    path = pcap(os.path.join(TMP, "raw-data.pcap"), RAW, [DATA])
    r, frames = frames_json("--kind", "4", "--trailer-mode", "3", path)
    expect_status(r, 0, "--kind 4 --trailer-mode 3")
    d = frames[0]["decode"]
    expect((d["kind"], d["trailer_mode"], d["length"], d["data_text_size"]) == (4, 3, len(DATA), None), d)
    # Unchanged bytes: the last four payload bytes are the library's
    # DataTextSize (00 00 08 00 little-endian).
    r, text = xml_text("--kind", "4", path)
    expect("<DataTextSize>524288</DataTextSize>" in text, text)


# ---- bad input ---------------------------------------------------------------

def case_garbage_files():
    # Random bytes, a pcap magic followed by garbage, text: clear errors, no
    # crash, status 2 (nothing readable) or 1 (a header, then damage).
    import random
    rng = random.Random(80211)
    for name, data in (("random", bytes(rng.getrandbits(8) for _ in range(65536))),
                       ("text", b"this is not a capture\n" * 100),
                       ("magic-then-garbage",
                        struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 65535, RAW) +
                        bytes(rng.getrandbits(8) for _ in range(4096)))):
        path = os.path.join(TMP, name)
        open(path, "wb").write(data)
        for command in ("xml", "json", "stats"):
            r = run(command, "-q", "-o", os.path.join(TMP, "out"), path)
            expect(r.returncode in (1, 2), f"{name} {command}: exit status {r.returncode}")
            expect(r.returncode >= 0, f"{name} {command}: killed by signal {-r.returncode}")
            expect(len(r.stderr) > 0, f"{name} {command}: no error message")


def case_truncated_pcapng():
    # The two-interface pcapng cut inside its last block: the frames before
    # the cut are decoded and the damage reported.
    data = open(os.path.join(CORPUS, "wiki-win10-radiotap.pcapng"), "rb").read()
    whole, frames_whole = frames_json(os.path.join(CORPUS, "wiki-win10-radiotap.pcapng"))
    expect_status(whole, 0, "whole pcapng")
    # Find the last Enhanced Packet Block and cut it in half.
    at, last_packet = 0, None
    while at + 12 <= len(data):
        block_type, block_length = struct.unpack("<II", data[at:at + 8])
        if block_type == 6:
            last_packet = (at, block_length)
        at += block_length
    expect(last_packet is not None, "no packet block in the pcapng sample")
    path = os.path.join(TMP, "cut.pcapng")
    open(path, "wb").write(data[:last_packet[0] + last_packet[1] // 2])
    r, frames = frames_json(path)
    expect(r.returncode in (1, 2), f"cut pcapng: exit status {r.returncode}")
    expect(len(frames) == len(frames_whole) - 1, f"cut pcapng: {len(frames)} of {len(frames_whole)} frames")
    expect(len(r.stderr) > 0, "cut pcapng: no damage reported")


def case_zero_length_and_cut_packets():
    # Packets of no bytes at all, of one byte, and cut to a few bytes of a
    # long original: decoded (or reported) one by one, none crashes the tool.
    packets = [(b"", 0), (b"", 120), (b"\x80", 120), (BEACON[:7], len(BEACON)), (DATA[:3], 1500), BEACON]
    for linktype, wrap in ((RAW, lambda b: b), (RADIOTAP, lambda b: radiotap_minimal() + b)):
        path = pcap(os.path.join(TMP, f"short-{linktype}.pcap"),
                    linktype, [(wrap(d), o + (len(wrap(d)) - len(d))) for d, o in packets[:-1]] + [wrap(BEACON)])
        r, frames = frames_json(path)
        expect(r.returncode in (0, 1), f"short packets, link type {linktype}: exit status {r.returncode}")
        expect(len(frames) == len(packets), f"link type {linktype}: {len(frames)} frames of {len(packets)}")
        expect(frames[-1]["AirpInfo"]["Ssid"] == "test", frames[-1]["AirpInfo"])
        out = os.path.join(TMP, "short.xml")
        r = run("xml", "-q", "-o", out, path)
        expect(r.returncode in (0, 1), f"xml of short packets: exit status {r.returncode}")
        well_formed(out)


def peak_rss_kb(*args):
    """Peak resident memory of one run of the tool, in KiB."""
    r = subprocess.run(["/usr/bin/env", "python3", "-c",
                        "import resource, subprocess, sys;"
                        "p = subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL);"
                        "print(p.returncode, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)",
                        TOOL, *args], stdout=subprocess.PIPE, check=True)
    status, rss = r.stdout.split()
    expect(int(status) == 0, f"{args}: exit status {status}")
    return int(rss)


def big_capture(path, megabytes):
    # Beacons and data frames of 1.5 KB each, up to the size asked for.
    frame = BEACON + bytes(1500 - len(BEACON))
    record = struct.pack("<IIII", 1, 0, len(frame), len(frame)) + frame
    block = record * 1024
    with open(path, "wb") as f:
        f.write(struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 65535, RAW))
        for _ in range(megabytes * 1024 * 1024 // len(block)):
            f.write(block)


def raw_pcap(path, records, magic=0xA1B2C3D4, byte_order="<", version=(2, 4), snaplen=65535, tail=b""):
    """records: (seconds, fraction, captured bytes, original length)."""
    with open(path, "wb") as f:
        f.write(struct.pack(byte_order + "IHHiIII", magic, version[0], version[1], 0, 0, snaplen, RAW))
        for seconds, fraction, data, original in records:
            f.write(struct.pack(byte_order + "IIII", seconds, fraction, len(data), original))
            f.write(data)
        f.write(tail)
    return path


def case_block_reading_matches_libpcap():
    # Plain pcap records are read in blocks, and libpcap takes over at the
    # first record a block read leaves to it: every such file decodes exactly
    # as it does when libpcap reads all of it.
    frames = [BEACON, DATA, fcs(BEACON)]
    many = [(1000 + i, i % 1000000, frames[i % 3], len(frames[i % 3])) for i in range(5000)]
    big = DATA + bytes(range(256)) * 400  # 100 KB: more than the first block read
    files = {
        "plain": raw_pcap(os.path.join(TMP, "plain.pcap"), many),
        "big-endian": raw_pcap(os.path.join(TMP, "be.pcap"), many[:700], byte_order=">"),
        "nanoseconds": raw_pcap(os.path.join(TMP, "ns.pcap"), [(5, 999999999, BEACON, len(BEACON))] * 600,
                                magic=0xA1B23C4D),
        "fraction of a second or more": raw_pcap(
            os.path.join(TMP, "frac.pcap"), many[:300] + [(7, 2500000, BEACON, len(BEACON))] + many[:300]),
        "captured beyond the snapshot length": raw_pcap(
            os.path.join(TMP, "snap.pcap"), many[:300] + [(7, 0, big[:300], 300)] + many[:300], snaplen=200),
        "captured more than the original": raw_pcap(
            os.path.join(TMP, "orig.pcap"), many[:300] + [(7, 0, BEACON, 10)] + many[:300]),
        "negative seconds": raw_pcap(os.path.join(TMP, "neg.pcap"), many[:300] + [(0x90000000, 0, DATA, 40)]),
        "a record larger than the first read": raw_pcap(
            os.path.join(TMP, "big.pcap"), [(1, 0, big, len(big))] + many[:2000] + [(2, 0, big, len(big))]),
        "cut inside a record": raw_pcap(os.path.join(TMP, "cut.pcap"), many[:1500],
                                        tail=struct.pack("<IIII", 9, 0, 64, 64) + DATA[:10]),
        "cut inside a record header": raw_pcap(os.path.join(TMP, "cuthdr.pcap"), many[:1500], tail=b"\x01\x02\x03"),
        "version 2.2": raw_pcap(os.path.join(TMP, "v22.pcap"), many[:500], version=(2, 2)),
    }
    for what, path in files.items():
        for command in (["xml"], ["json"], ["stats", "--json"]):
            for jobs in ("1", "4"):
                block = run(*command, "-q", "-j", jobs, path)
                libpcap = run(*command, "-q", "-j", jobs, "--libpcap", path)
                expect(block.returncode == libpcap.returncode and block.stderr == libpcap.stderr,
                       f"{what}, {command[0]} -j {jobs}: status {block.returncode} against {libpcap.returncode}, "
                       f"stderr {block.stderr.decode()!r} against {libpcap.stderr.decode()!r}")
                expect(block.stdout == libpcap.stdout, f"{what}, {command[0]} -j {jobs}: the outputs differ")
                expect(block.stdout, f"{what}, {command[0]} -j {jobs}: no output")
    r, objects = frames_json(files["plain"])
    expect([o["frame"] for o in objects] == list(range(1, 5001)), "plain: frames out of order or missing")
    r = run("json", "-q", files["cut inside a record"])
    expect_status(r, 1, "cut inside a record")
    expect(b"damaged after frame 1500" in r.stderr, r.stderr.decode())


def case_frame_ranges_deep_in_the_file():
    # Ranges far behind the first batches, past megabytes of frames that are
    # read and left out, both ways of reading.
    records = [(1000 + i, 0, BEACON, len(BEACON)) for i in range(40000)]
    path = raw_pcap(os.path.join(TMP, "deep.pcap"), records)
    for ranges, want in (("30000-30004,39999-", [30000, 30001, 30002, 30003, 30004, 39999, 40000]),
                         ("25000", [25000]), ("40001-", [])):
        for extra in ([], ["--libpcap"]):
            for jobs in ("1", "4"):
                r, objects = frames_json("-j", jobs, "--frames", ranges, *extra, path)
                expect_status(r, 0, f"--frames {ranges} {extra} -j {jobs}")
                got = [o["frame"] for o in objects]
                expect(got == want, f"--frames {ranges} {extra} -j {jobs}: frames {got}, expected {want}")


def case_file_cut_while_read():
    # The capture is cut while the tool reads it (it waits for its output to
    # be taken, its reading no more than a few batches ahead): the frames
    # before the cut are written, then the damage with its reason, exit
    # status 1; no bus error.
    path = pcap(os.path.join(TMP, "cut.pcap"), RAW, [BEACON.ljust(200, b"\0")] * 60000)
    p = subprocess.Popen([TOOL, "json", "-q", "-j", "2", path], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    first = p.stdout.readline()
    os.truncate(path, 100000)
    # Through the reader that holds the rest of the first read (stderr is one line).
    rest = p.stdout.read()
    err = p.stderr.read()
    p.wait()
    lines = (first + rest).splitlines()
    expect(p.returncode == 1, f"exit status {p.returncode}: {err.decode()}")
    expect(err.count(b"\n") == 1 and b"the file shrank while it was read" in err, err)
    expect(f"damaged after frame {len(lines)} (everything before it decoded)".encode() in err, (len(lines), err))
    expect([json.loads(line)["frame"] for line in lines] == list(range(1, len(lines) + 1)), "frames missing")
    expect(0 < len(lines) < 60000, len(lines))


def case_memory_does_not_grow_with_the_capture():
    # The tool streams: its peak memory stays under a fixed ceiling, far below
    # the capture's size, and does not follow the capture when it doubles
    # (both sizes are long past the point where the worker queue is full).
    # WLANDEC_BIG_CAPTURE_MB sets the larger size (the default keeps CI's disk
    # use small; 3000 makes a multi-gigabyte run).
    large_mb = int(os.environ.get("WLANDEC_BIG_CAPTURE_MB", "256"))
    small, large = os.path.join(TMP, "small.pcap"), os.path.join(TMP, "large.pcap")
    big_capture(small, max(1, large_mb // 2))
    big_capture(large, large_mb)
    ceiling_kb = 96 * 1024
    for command in ("xml", "json", "stats"):
        for jobs in ("1", "4"):
            a = peak_rss_kb(command, "-q", "-j", jobs, "-o", "/dev/null", small)
            b = peak_rss_kb(command, "-q", "-j", jobs, "-o", "/dev/null", large)
            print(f"{command} -j {jobs}: peak {a} KiB for {large_mb // 2} MB, {b} KiB for {large_mb} MB")
            expect(b < ceiling_kb, f"{command} -j {jobs}: peak {b} KiB for a {large_mb} MB capture")
            expect(b < a * 1.5 + 16384, f"{command} -j {jobs}: {a} KiB grew to {b} KiB")
    os.remove(large)



# --- Captures an analyst may meet: each case failed on the tool before. ---

def qos_data(payload=b"\xaa\xaa\x03\x00\x00\x00\x08\x00" + bytes(20)):
    # QoS data, ToDS, 26-byte MAC header.
    return bytes.fromhex("88010000" "001122334455" "66778899aabb" "001122334455" "3000" "0000") + payload


def case_output_is_never_the_capture():
    src = pcap(os.path.join(TMP, "x.pcap"), RAW, [BEACON] * 3)
    original = open(src, "rb").read()
    link = os.path.join(TMP, "link.pcap")
    hard = os.path.join(TMP, "hard.pcap")
    os.symlink(src, link)
    os.link(src, hard)
    for out in (src, link, hard, os.path.join(TMP, ".", "x.pcap")):
        for command in ("json", "xml", "stats"):
            r = run(command, "-q", src, "-o", out)
            expect_status(r, 2, f"{command} -o {out}")
            expect(b"is the capture being read" in r.stderr, r.stderr)
            expect(open(src, "rb").read() == original, f"{command} -o {out} changed the capture")
    # Read from standard input, the same file is refused too.
    with open(src, "rb") as f:
        r = subprocess.run([TOOL, "json", "-q", "-", "-o", hard], stdin=f, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE)
    expect_status(r, 2, "stdin is the output")
    expect(open(src, "rb").read() == original, "stdin run changed the capture")


def case_output_replaced_only_when_complete():
    src = pcap(os.path.join(TMP, "x.pcap"), RAW, [BEACON] * 3)
    out = os.path.join(TMP, "out.json")
    open(out, "w").write("earlier results\n")
    os.chmod(out, 0o640)
    # A run that cannot read its capture leaves the file alone.
    r = run("json", "-q", os.path.join(TMP, "missing.pcap"), "-o", out)
    expect_status(r, 2, "missing capture")
    expect(open(out).read() == "earlier results\n", "a failed run emptied the output")
    # A run interrupted half way leaves it alone too, and no temporary file.
    # (The capture comes through a pipe that stays open: the run is still
    # going when it is stopped.)
    p = subprocess.Popen([TOOL, "xml", "-q", "-j", "1", "-", "-o", out], stdin=subprocess.PIPE,
                         stderr=subprocess.PIPE)
    p.stdin.write(open(src, "rb").read())
    p.stdin.flush()
    import time
    time.sleep(0.3)
    p.terminate()
    p.wait()
    p.stdin.close()
    expect(p.returncode != 0, "the run was not interrupted")
    expect(open(out).read() == "earlier results\n", "an interrupted run changed the output")
    expect([f for f in os.listdir(TMP) if "wlandec-" in f] == [], os.listdir(TMP))
    # A whole run replaces it, keeping its permissions; a symbolic link to it
    # stays a link.
    link = os.path.join(TMP, "out-link.json")
    os.symlink(out, link)
    r = run("json", "-q", src, "-o", link)
    expect_status(r, 0, "json -o link")
    expect(os.path.islink(link) and len(open(out).read().splitlines()) == 3, "the link's target was not written")
    expect(os.stat(out).st_mode & 0o777 == 0o640, oct(os.stat(out).st_mode))
    # Devices are written in place.
    expect_status(run("json", "-q", src, "-o", "/dev/null"), 0, "-o /dev/null")


def case_file_output_equals_pipe():
    # Into a regular file the parts are copied into place by the decoding
    # threads (one writer thread at -j 1): the file holds what a pipe gets,
    # byte for byte, cut at the text's end, with the same exit status; a
    # capture cut part way (damage ends the run early) included. The built
    # capture makes tens of parts and grows the file many times.
    many = pcap(os.path.join(TMP, "many.pcap"), RAW, [BEACON, DATA] * 15000)
    data = open(many, "rb").read()
    cut = os.path.join(TMP, "many-cut.pcap")
    open(cut, "wb").write(data[:len(data) * 2 // 3 + 5])
    captures = sorted(os.path.join(CORPUS, n) for n in os.listdir(CORPUS) if n.endswith((".pcap", ".pcapng")))
    # Written in order on most file systems, copied into a mapping on tmpfs.
    shm = tmpfs_folder()
    try:
        for folder in [TMP] + ([shm] if shm else []):
            out = os.path.join(folder, "out")
            checked = 0
            for path in captures + [many, cut]:
                for command in ("xml", "json", "csv"):
                    for jobs in ("1", "4"):
                        piped = run(command, "-q", "-j", jobs, path)
                        filed = run(command, "-q", "-j", jobs, "-o", out, path)
                        what = f"{command} -j {jobs} {os.path.basename(path)} into {folder}"
                        expect(filed.returncode == piped.returncode,
                               f"{what}: exit {filed.returncode}, {piped.returncode}")
                        if piped.returncode not in (0, 1):
                            continue
                        expect(open(out, "rb").read() == piped.stdout, f"{what}: the file differs from the pipe")
                        checked += 1
            expect(checked > 100, f"only {checked} outputs compared")
            r = run("xml", "-q", "-j", "4", "-o", out, cut)
            expect_status(r, 1, "the cut capture")
            expect(os.path.getsize(out) > 1 << 20, f"the cut capture's output: {os.path.getsize(out)} bytes")
            well_formed(out)
    finally:
        if shm:
            shutil.rmtree(shm)


def case_times_are_unsigned():
    # 2100-01-01 in both byte orders, microseconds and nanoseconds: never
    # negative, the same from every file.
    seconds = 4102444800
    for magic, order, fraction, text in ((0xA1B2C3D4, "<", 250000, "4102444800.250000000"),
                                         (0xA1B2C3D4, ">", 250000, "4102444800.250000000"),
                                         (0xA1B23C4D, "<", 250000000, "4102444800.250000000"),
                                         (0xA1B2C3D4, "<", 0, "4294967280.000000000")):
        secs = 0xFFFFFFF0 if text.startswith("4294967280") else seconds
        path = raw_pcap(os.path.join(TMP, "t.pcap"), [(secs, fraction, BEACON, len(BEACON))], magic, order)
        for extra in ([], ["--libpcap"]):
            r, frames = frames_json(*extra, path)
            expect_status(r, 0, f"time {text} {extra}")
            expect(f'"time":{text}' in r.stdout.decode(), f"{order} {magic:x} {extra}: {r.stdout[:120]}")
            r, xml = xml_text(*extra, path)
            expect(f'time="{text}"' in xml, xml[:300])
        stats = json.loads(run("stats", "--json", path).stdout)
        expect(all(ap["first_seen"] > 0 for ap in stats["access_points"]), stats["access_points"])


def case_carried_fraction_is_a_warning():
    # 1,500,000 microseconds: the fraction carried into the seconds (not read
    # as a negative number), the frame decoded, the time kept whole: one
    # warning line with the count, exit status 0.
    path = raw_pcap(os.path.join(TMP, "f.pcap"), [(1000, 0x80000000, BEACON, len(BEACON)),
                                                 (1000, 1500000, BEACON, len(BEACON)),
                                                 (1000, 999999, BEACON, len(BEACON))])
    def warning(count, first):
        return (f"wlandec: {path}: {count} records give a fraction of a second that is a whole second or more "
                f"(the first is frame {first}); carried into the seconds\n").encode()
    for command in (["json"], ["csv"], ["xml"], ["stats"], ["stats", "--json"], ["report"]):
        r = run(*command, "-q", path)
        expect_status(r, 0, f"{command}: carried fractions")
        expect(r.stderr == warning(2, 1), r.stderr)
    r, frames = frames_json(path)
    # Read in blocks, even a fraction of 2^31 microseconds is carried.
    expect([f["time"] for f in frames] == [1000 + 2147.483648, 1001.5, 1000.999999], frames)
    # libpcap reads 2^31 microseconds as a negative fraction, which it loses:
    # only the second record is left to carry.
    r, frames = frames_json("--libpcap", path)
    expect_status(r, 0, "--libpcap: carried fractions")
    expect(r.stderr == warning(1, 2), r.stderr)
    expect([f["time"] for f in frames][1:] == [1001.5, 1000.999999], frames)
    # The corpus's WEP capture: frame 3851 holds 1,000,046 microseconds
    # (tshark: 1177961534.1000046000), the others none; every frame decoded.
    wep = os.path.join(CORPUS, "ac-wep-64-ptw-01.pcap")
    if os.path.exists(wep):
        r, frames = frames_json(wep)
        expect_status(r, 0, "ac-wep-64-ptw-01.pcap")
        expect(r.stderr == (f"wlandec: {wep}: 1 records give a fraction of a second that is a whole second or more "
                            "(the first is frame 3851); carried into the seconds\n").encode(), r.stderr)
        expect(len(frames) == 5100 and '"time":1177961535.000046000,' in run("json", "-q", "--frames", "3851",
                                                                           wep).stdout.decode(), frames[3850])
    # A record that cannot be read still fails the run.
    cut = raw_pcap(os.path.join(TMP, "fc.pcap"), [(1000, 1500000, BEACON, len(BEACON))],
                   tail=struct.pack("<IIII", 9, 0, 64, 64) + BEACON[:10])
    r = run("json", "-q", cut)
    expect_status(r, 1, "carried fraction, then a cut record")
    expect(warning(1, 1).replace(path.encode(), cut.encode()) in r.stderr and b"damaged after frame 1" in r.stderr,
           r.stderr)


def case_implausible_original_length():
    # A data frame of 72 bytes captured whose record gives an original length
    # of 2^32 - 1: the records count what their 32-bit signed fields hold,
    # as tshark's frame.len does (2147483647); one line says the length is
    # implausible, for the records beyond 262,144 bytes.
    frame = DATA + bytes(72 - len(DATA))
    originals = [0xFFFFFFFF, 262144, 262145, 0x80000000, 72]
    path = raw_pcap(os.path.join(TMP, "long.pcap"), [(1000, 0, frame, n) for n in originals])
    want_total = [2147483647, 262144, 262145, 2147483647, 72]
    if tshark_fields.available():
        t = tshark_fields.lines(path, ["frame.len"])
        expect([int(x) for x in t] == want_total, f"tshark frame.len {t}")
    line = (f"wlandec: {path}: 3 records give an implausible original length, beyond 262144 bytes (the first is "
            "frame 1); the records count at most 2147483647 bytes of a frame\n").encode()
    for extra in ([], ["--libpcap"]):
        r, frames = frames_json(*extra, path)
        expect_status(r, 0, f"implausible original length {extra}")
        expect(r.stderr == line, r.stderr)
        expect([f["length"] for f in frames] == originals, [f["length"] for f in frames])
        expect([f["MessageInfo"]["TotalBytes"] for f in frames] == want_total, frames)
        expect([f["MessageInfo"]["DataBytes"] for f in frames] == want_total, frames)
        expect([f["decode"]["data_text_size"] for f in frames] == [2147483575, 262072, 262073, 2147483575, 0], frames)
        expect([f["AirpInfo"]["DataTextSize"] for f in frames] == [2147483575, 262072, 262073, 2147483575, 0],
               frames)
    for command in (["stats"], ["csv"], ["xml"], ["report"]):
        r = run(*command, "-q", path)
        expect_status(r, 0, f"{command}: implausible original length")
        expect(r.stderr == line, r.stderr)


def case_original_below_captured():
    path = raw_pcap(os.path.join(TMP, "o.pcap"), [(1, 0, DATA, 2), (2, 0, DATA, 1), (3, 0, BEACON, len(BEACON))])
    for extra in ([], ["--libpcap"]):
        r, frames = frames_json(*extra, path)
        expect_status(r, 0, f"original below captured {extra}")
        expect(r.stderr.count(b"original length below") == 1, r.stderr)
        for f in frames[:2]:
            expect(f["length"] == len(DATA) and f["MessageInfo"]["TotalBytes"] > 0, f)
            expect(f["decode"]["data_text_size"] == 0, f["decode"])
    # A record of no bytes read through libpcap (standard input).
    empty = raw_pcap(os.path.join(TMP, "e.pcap"), [(1, 0, b"", 0), (2, 0, BEACON, len(BEACON))])
    with open(empty, "rb") as f:
        r = subprocess.run([TOOL, "json", "-q", "-"], stdin=f, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    expect(r.returncode in (0, 1) and len(r.stdout.splitlines()) == 2, (r.returncode, r.stdout, r.stderr))


def case_file_names_are_escaped():
    name = os.path.join(TMP.encode(), b"caf\xe9 <&\">\x01.pcap")
    data = open(pcap(os.path.join(TMP, "n.pcap"), RAW, [BEACON]), "rb").read()
    open(name, "wb").write(data)
    r = subprocess.run([TOOL.encode(), b"xml", b"-q", name], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    expect_status(r, 0, "non-UTF-8 file name")
    well_formed(r.stdout.decode("utf-8"))
    expect(b"caf\\xE9 &lt;&amp;&quot;&gt;\\x01.pcap" in r.stdout, r.stdout[:200])
    r = subprocess.run([TOOL.encode(), b"stats", b"--json", b"-q", name], stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE)
    expect(json.loads(r.stdout.decode("utf-8"))["file"].endswith("caf\\xE9 <&\">\\x01.pcap"), r.stdout[:200])


def case_exit_statuses_and_write_errors():
    src = pcap(os.path.join(TMP, "x.pcap"), RAW, [BEACON] * 3)
    for kind in ("0", "5", "15"):
        expect_status(run("json", "--kind", kind, src), 2, f"--kind {kind}")
    # Nothing the library decodes: said, and exit status 1.
    ext = pcap(os.path.join(TMP, "ext.pcap"), RAW, [bytes.fromhex("0c00") + bytes(30)] * 2)
    for command in ("json", "xml", "stats"):
        r = run(command, "-q", ext)
        expect_status(r, 1, f"{command} of frames the library does not decode")
        expect(b"no frame could be decoded" in r.stderr, r.stderr)
    # A failed write names its error and stops the run: a damaged frame at
    # the end of a long capture is never reached.
    frames = [BEACON + bytes(1400)] * 20000 + [radiotap_minimal()[:4]]
    long_path = pcap(os.path.join(TMP, "long.pcap"), RADIOTAP, [radiotap_minimal() + f for f in frames[:-1]] +
                     [frames[-1]])
    for jobs in ("1", "8"):
        with open("/dev/full", "wb") as full:
            r = subprocess.run([TOOL, "xml", "-q", "-j", jobs, long_path], stdout=full, stderr=subprocess.PIPE)
        expect_status(r, 2, f"xml -j {jobs} > /dev/full")
        expect(b"No space left on device" in r.stderr and b"Success" not in r.stderr, r.stderr)
        expect(b"damaged" not in r.stderr, f"-j {jobs}: decoding went on after the failed write: {r.stderr[-300:]}")


def case_fcs_verdict_is_the_files():
    # 300 short frames that cannot carry an FCS, then beacons that do: the
    # verdict comes from the same leading frames whatever the command, the
    # frame range and the thread count.
    ack = bytes.fromhex("d4000000" "001122334455")
    path = pcap(os.path.join(TMP, "v.pcap"), RAW, [ack] * 300 + [fcs(BEACON)] * 1500)
    verdicts = set()
    for args in ([], ["--frames", "1001-"], ["--frames", "400-410"], ["-j", "1"], ["-j", "7"]):
        r, frames = frames_json(*args, path)
        verdicts.add(tuple(f["decode"]["fcs"] for f in frames if f["frame"] in (1001, 1002)))
        st = json.loads(run("stats", "--json", "-q", *args, path).stdout)
        verdicts.add(("stats", st["fcs_errors"]["frames"]))
    expect(len([v for v in verdicts if v and v[0] != "stats"]) == 1, verdicts)
    expect(len([v for v in verdicts if v and v[0] == "stats"]) == 1, verdicts)


def case_radiotap_data_pad():
    # Radiotap Flags 0x30: FCS at the end, and 2 pad bytes behind the 26-byte
    # QoS data header. The FCS covers the frame without them.
    frame = qos_data()
    padded = frame[:26] + b"\x00\x00" + frame[26:]
    crc = struct.pack("<I", zlib.crc32(frame))
    path = pcap(os.path.join(TMP, "pad.pcap"), RADIOTAP, [radiotap_minimal(0x30) + padded + crc,
                                                          radiotap_minimal(0x10) + frame + crc])
    r, frames = frames_json(path)
    expect_status(r, 0, "data pad")
    padded_frame, plain = frames
    expect(padded_frame["decode"]["data_pad"] == 2 and not padded_frame["decode"]["fcs_invalid"], padded_frame["decode"])
    for key in ("TotalBytes", "DataBytes"):
        expect(padded_frame["MessageInfo"][key] == plain["MessageInfo"][key], (key, padded_frame, plain))
    r, text = xml_text(path)
    one, two = text.split('<Frame number="2"')
    strip = lambda t: t[t.index("<FrameControl>"):t.index("</Message>")]
    expect(strip(one) == strip(two), "the padded frame decodes differently")


def case_other_link_types_inside_ppi():
    # PPI whose link type field names Ethernet: skipped and counted like any
    # other link type, frame numbers still counting it.
    ppi_ether = struct.pack("<BBHI", 0, 0, 8, 1) + bytes(60)
    ppi_wlan = struct.pack("<BBHI", 0, 0, 8, RAW) + BEACON
    path = pcap(os.path.join(TMP, "ppi.pcap"), 192, [ppi_wlan, ppi_ether, ppi_wlan])
    r, frames = frames_json(path)
    expect_status(r, 0, "PPI holding Ethernet")
    expect([f["frame"] for f in frames] == [1, 3], [f["frame"] for f in frames])
    expect(b"1 of link type 1 (EN10MB) inside PPI" in r.stderr, r.stderr)


def beacon_full_of_elements(size):
    body = BEACON
    while len(body) + 2 <= size:
        body += b"\xfa\x00"  # unknown elements of no bytes: the most text a byte can give
    return body


def case_memory_follows_output_not_frames():
    # 20 KB beacons whose text the library cuts at its capacity (about 100 KB
    # each): peak memory stays under a fixed ceiling on many threads.
    frame = beacon_full_of_elements(20000)
    path = pcap(os.path.join(TMP, "fat.pcap"), RAW, [frame] * 3000)
    rss = peak_rss_kb("xml", "-q", "-j", "15", "-o", "/dev/null", path)
    print(f"xml -j 15 of 3000 20 KB beacons: peak {rss} KiB")
    expect(rss < 256 * 1024, f"peak {rss} KiB")


def beacon_with_ssid(ssid, bssid="001122334455"):
    return bytes.fromhex("80000000" "ffffffffffff" + bssid + bssid + "1000" "0000000000000000" "6400" "0104") + \
        bytes([0, len(ssid)]) + ssid + bytes.fromhex("010482848b96" "030106")


def case_ssids_are_not_lossy():
    # The library's text stays; the SSID's own bytes and a text that keeps
    # them apart come beside it, in json and stats alike.
    cases = [(b"caf\xe9", "caf\\xE9"), ("caf\u00e9".encode(), "caf\u00e9"), (b"a\x00b", "a\\x00b"),
             (b"", ""), (b"q\"uo\\te", 'q"uo\\\\te'), (b"x" * 32, "x" * 32),
             (b"\\xB2", "\\\\xB2"), (b"\xb2", "\\xB2")]
    frames = [beacon_with_ssid(ssid, "0011223344%02x" % i) for i, (ssid, _) in enumerate(cases)]
    path = pcap(os.path.join(TMP, "ssids.pcap"), RAW, frames)
    r, objects = frames_json(path)
    expect_status(r, 0, "SSIDs")
    for (ssid, text), o in zip(cases, objects):
        mi = o["MessageInfo"]
        expect(mi["SsidBytes"] == ssid.hex().upper() and mi["SsidText"] == text, (ssid, mi["SsidBytes"], mi["SsidText"]))
    # The library's own texts are unchanged: markers for the lengths 0 and 32.
    expect(objects[3]["MessageInfo"]["Ssid"] == "wildcard SSID", objects[3]["MessageInfo"]["Ssid"])
    expect(objects[5]["MessageInfo"]["Ssid"] == "Unknowned SSID", objects[5]["MessageInfo"]["Ssid"])
    # No signal in a raw 802.11 capture: null, not 0 dBm.
    expect(all(o["MessageInfo"]["SignalDbm"] is None for o in objects), [o["MessageInfo"]["SignalDbm"] for o in objects])
    stats = json.loads(run("stats", "--json", path).stdout)
    by_bssid = {ap["bssid"]: ap for ap in stats["access_points"]}
    for i, (ssid, text) in enumerate(cases):
        ap = by_bssid["00:11:22:33:44:%02x" % i]
        expect(ap["ssid_bytes"] == ssid.hex().upper() and ap["ssid_text"] == text, (ssid, ap))
        expect(ap["signal_dbm"] is None, ap)
    table = run("stats", path).stdout.decode()
    expect('"q\\"uo\\\\te"' in table, table)


CASES = {name[5:]: fn for name, fn in globals().items() if name.startswith("case_")}


def main():
    # Without the oracles there is nothing to compare with: skipped (CTest 77).
    for program in ("xmllint",) + (("tshark",) if "corpus" in __file__ else ()):
        if shutil.which(program) is None:
            print(f"{program} is not installed (scripts/install-deps installs it)")
            sys.exit(77)
    global TOOL, CORPUS
    TOOL, CORPUS = sys.argv[1], sys.argv[2]
    run_cases(CASES, sys.argv[3], use_folder)


def use_folder(tmp):
    global TMP
    TMP = tmp


if __name__ == "__main__":
    main()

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
import tempfile
import zlib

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

def case_radiotap_26_bytes_as_is():
    path = pcap(os.path.join(TMP, "rt26.pcap"), RADIOTAP, [radiotap26() + BEACON, radiotap26(0x10) + fcs(BEACON)])
    r, frames = frames_json(path)
    expect_status(r, 0, "26-byte Radiotap")
    plain, with_fcs = frames
    # Without an FCS the header goes to the library as it is ...
    expect(plain["decode"]["kind"] == 3 and plain["decode"]["library_header"] == 26, plain["decode"])
    expect(plain["AirpInfo"]["Ssid"] == "test", plain["AirpInfo"])
    # ... with one, behind the PPI form, which carries the FCS flags and the
    # radio figures into the records.
    expect(with_fcs["decode"]["kind"] == 1 and with_fcs["decode"]["fcs"], with_fcs["decode"])
    mi = with_fcs["MessageInfo"]
    expect((mi["CaptureChannelFrequency"], mi["CaptureRate"], mi["SignalDbm"], mi["NoiseDbm"], mi["CaptureTimestamp"])
           == (2437, 11, -42, -90, 123456789), mi)
    r, text = xml_text(path)
    first, second = text.split('<Frame number="2"')
    expect("<Radiotap>" in first and "<MACTimeStamp>123456789</MACTimeStamp>" in first, first[:600])
    expect("<PPIHeader>" in second and "<FCSPresent>Present</FCSPresent>" in second, second[:1200])
    expect("<FCS>" in second and "<SSID>test</SSID>" in second, second)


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



CASES = {name[5:]: fn for name, fn in globals().items() if name.startswith("case_")}


def main():
    # Without the oracles there is nothing to compare with: skipped (CTest 77).
    for program in ("xmllint",) + (("tshark",) if "corpus" in __file__ else ()):
        if shutil.which(program) is None:
            print(f"{program} is not installed (scripts/install-deps installs it)")
            sys.exit(77)
    global TOOL, CORPUS, TMP
    TOOL, CORPUS, case = sys.argv[1], sys.argv[2], sys.argv[3]
    with tempfile.TemporaryDirectory() as tmp:
        TMP = tmp
        if case == "all":
            for fn in CASES.values():
                fn()
        else:
            CASES[case]()
    print(f"{case}: ok")


if __name__ == "__main__":
    main()

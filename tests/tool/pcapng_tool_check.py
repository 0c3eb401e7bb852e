#!/usr/bin/env python3
"""The wlandec tool on pcapng files beside tshark, one case per run:

    pcapng_tool_check.py TOOL CORPUS_DIR CASE

The files are built here (pcapng_build.py, mergecap, editcap): interfaces of
several link types, nanosecond and binary timestamp units, big-endian
sections. The tool decodes every frame of an 802.11 interface with that
interface's link type and time unit; frames of other interfaces are skipped
and counted, their numbers still counting as tshark counts them.
"""
import calendar
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pcapng_build as pb  # noqa: E402
import tshark_fields  # noqa: E402

TOOL = CORPUS = TMP = None
ETHERNET, RAW, RADIOTAP = 1, 105, 127

BEACON = bytes.fromhex(
    "80000000" "ffffffffffff" "001122334455" "001122334455" "1000"
    "0000000000000000" "6400" "0104" "000474657374" "010482848b96" "030106")
ETHER_FRAME = bytes.fromhex("ffffffffffff" "020000000001" "0800") + bytes(46)


def radiotap(frame):
    # Rate and dBm signal: 8 + 1 + 1 bytes.
    return struct.pack("<BBHIBb", 0, 0, 10, (1 << 2) | (1 << 5), 22, -50) + frame


def run(*args):
    return subprocess.run([TOOL, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def frames_json(*args):
    r = run("json", "-q", *args)
    return r, [json.loads(line) for line in r.stdout.decode().splitlines()]


def expect(condition, message):
    if not condition:
        raise AssertionError(message)


def tshark(path):
    """frame number -> (time, len, cap_len, interface, type_subtype, bssid) as tshark reads them."""
    fields = ["frame.number", "frame.time_epoch", "frame.len", "frame.cap_len", "frame.interface_id",
              "wlan.fc.type_subtype", "wlan.bssid", "wlan.ssid"]
    rows = {}
    for line in tshark_fields.lines(path, fields, options=["-o", "wlan.check_fcs:FALSE"], check=True):
        cells = line.split("\t")
        rows[int(cells[0])] = cells[1:]
    return rows


def ssid_text(hex_or_text):
    # tshark 4.0 shows wlan.ssid as text; older ones as hex.
    try:
        return bytes.fromhex(hex_or_text).decode("utf-8", "replace")
    except ValueError:
        return hex_or_text


def check_against_tshark(path, frames):
    """Every 802.11 frame the tool writes agrees with tshark: number, time,
    lengths, type and subtype, BSSID and SSID of beacons."""
    t = tshark(path)
    for f in frames:
        n = f["frame"]
        expect(n in t, f"{path}: frame {n} unknown to tshark")
        time, length, cap_len, _iface, type_subtype, bssid, ssid = (t[n] + [""] * 7)[:7]
        expect(json_time(path, n) == time, f"frame {n}: time {json_time(path, n)} against tshark's {time}")
        expect((f["length"], f["captured"]) == (int(length), int(cap_len)), f"frame {n}: lengths {f} {t[n]}")
        code = int(f["MessageInfo"]["TypeSubtypeCode"], 16) >> 16
        ts = int(type_subtype, 16) if type_subtype.startswith("0x") else int(type_subtype)
        expect((((code >> 8) & 3) << 4 | (code & 0xF)) == ts, f"frame {n}: type/subtype {code:x} against {ts:x}")
        if ts == 8:
            expect(f["MessageInfo"]["Bssid"] == bssid, f"frame {n}: BSSID {f['MessageInfo']['Bssid']} {bssid}")
            expect(f["MessageInfo"]["Ssid"] == ssid_text(ssid), f"frame {n}: SSID {f['MessageInfo']['Ssid']} {ssid}")
    return t


_json_lines = {}


def json_time(path, n):
    """The time exactly as the tool wrote it (JSON numbers lose digits in floats)."""
    if path not in _json_lines:
        out = run("json", "-q", path).stdout.decode()
        _json_lines[path] = {}
        for line in out.splitlines():
            number = int(line.split('"frame":', 1)[1].split(",", 1)[0])
            _json_lines[path][number] = line.split('"time":', 1)[1].split(",", 1)[0]
    return _json_lines[path][n]


def case_mergecap_of_different_link_types():
    # A raw 802.11 capture and a Radiotap one merged: libpcap refuses the
    # second interface; the tool reads both.
    a, b = os.path.join(CORPUS, "wiki-nokia-join.pcap"), os.path.join(CORPUS, "wiki-wpa2-linkup-5ghz.pcap")
    merged = os.path.join(TMP, "merged.pcapng")
    subprocess.run(["mergecap", "-F", "pcapng", "-w", merged, a, b], check=True)
    r, frames = frames_json(merged)
    expect(r.returncode == 0, f"exit status {r.returncode}: {r.stderr.decode()}")
    t = check_against_tshark(merged, frames)
    expect([f["frame"] for f in frames] == sorted(t), "frames missing")
    kinds = {f["decode"]["kind"] for f in frames}
    expect(kinds >= {1, 4}, f"both link types decoded: kinds {kinds}")
    for command in (["xml"], ["stats", "--json"]):
        one = run(*command, "-q", "-j", "1", merged)
        many = run(*command, "-q", "-j", "6", merged)
        expect(one.returncode == 0 and one.stdout == many.stdout, f"{command}: -j 1 and -j 6 differ")
    stats = json.loads(run("stats", "--json", "-q", merged).stdout)
    expect(stats["frames"] == len(t), stats["frames"])


def case_ethernet_between_radiotap_interfaces():
    s = pb.Section()
    first = s.interface(RADIOTAP)
    ether = s.interface(ETHERNET)
    second = s.interface(RADIOTAP, tsresol=9)
    s.packet(first, pb.timestamp(1700000000, 250000000), radiotap(BEACON))
    s.packet(ether, pb.timestamp(1700000001), ETHER_FRAME)
    s.packet(second, pb.timestamp(1700000002, 123456789, tsresol=9), radiotap(BEACON))
    s.packet(ether, pb.timestamp(1700000003), ETHER_FRAME)
    s.packet(first, pb.timestamp(1700000004), radiotap(BEACON))
    path = os.path.join(TMP, "mixed.pcapng")
    pb.write(path, [s])
    for extra in ([], ["-j", "1"]):
        r, frames = frames_json(*extra, path)
        expect(r.returncode == 0, f"exit status {r.returncode}: {r.stderr.decode()}")
        expect([f["frame"] for f in frames] == [1, 3, 5], [f["frame"] for f in frames])
        expect(r.stderr.decode().count("\n") == 1 and "2 of link type 1 (EN10MB)" in r.stderr.decode(), r.stderr)
        check_against_tshark(path, frames)
    expect(json_time(path, 3) == "1700000002.123456789", json_time(path, 3))
    # Statistics count the 802.11 frames; XML stays well-formed.
    stats = json.loads(run("stats", "--json", "-q", path).stdout)
    expect(sum(t["frames"] for t in stats["by_type"]) == 3, stats["by_type"])
    xml = run("xml", "-q", path)
    expect(xml.returncode == 0 and xml.stdout.count(b"<Frame ") == 3, xml.stderr)


def case_no_80211_interface():
    s = pb.Section()
    ether = s.interface(ETHERNET)
    s.packet(ether, 1, ETHER_FRAME)
    path = os.path.join(TMP, "ether.pcapng")
    pb.write(path, [s])
    r = run("json", path)
    expect(r.returncode == 2 and b"link type 1 (EN10MB)" in r.stderr, (r.returncode, r.stderr))


def case_time_units_and_byte_orders():
    # Microseconds, nanoseconds, milliseconds and 2^-20 s; a little-endian
    # and a big-endian section one after the other.
    sections = []
    for big in (False, True):
        s = pb.Section(big_endian=big)
        for tsresol in (6, 9, 3, pb.TSRESOL_BINARY | 20):
            i = s.interface(RAW, tsresol=tsresol)
            s.packet(i, pb.timestamp(4102444800 + tsresol, 987654321, tsresol=tsresol), BEACON)
        sections.append(s)
    path = os.path.join(TMP, "units.pcapng")
    pb.write(path, sections)
    r, frames = frames_json(path)
    expect(r.returncode == 0, f"exit status {r.returncode}: {r.stderr.decode()}")
    expect(len(frames) == 8, len(frames))
    check_against_tshark(path, frames)
    expect(json_time(path, 2) == "4102444809.987654321", json_time(path, 2))
    expect(json_time(path, 6) == json_time(path, 2), (json_time(path, 6), json_time(path, 2)))


def case_pcapng_equals_pcap():
    # The same frames written as pcap and as pcapng decode alike.
    for name in ("wiki-nokia-join.pcap", "ac-test1-radiotap-fcs.pcap", "wiki-http-ppi.pcap"):
        pcap = os.path.join(CORPUS, name)
        ng = os.path.join(TMP, name + "ng")
        subprocess.run(["editcap", "-F", "pcapng", pcap, ng], check=True)
        for command in (["json"], ["xml"], ["stats", "--json"]):
            a = run(*command, "-q", pcap)
            b = run(*command, "-q", ng)
            out_a = a.stdout.replace(pcap.encode(), b"FILE")
            out_b = b.stdout.replace(ng.encode(), b"FILE")
            expect(a.returncode == b.returncode and out_a == out_b, f"{name} {command}: pcap and pcapng differ")


def case_damaged_blocks():
    # A cut last block and a block of a bad length: the frames before are
    # decoded, the damage named, exit status 1.
    s = pb.Section()
    i = s.interface(RAW)
    for k in range(3):
        s.packet(i, k, BEACON)
    whole = pb.file_bytes([s])
    for name, data in (("cut", whole[:-7]), ("bad-length", whole + pb.block(6, bytes(20), length=30))):
        path = os.path.join(TMP, name + ".pcapng")
        open(path, "wb").write(data)
        r, frames = frames_json(path)
        expect(r.returncode == 1 and b"damaged after frame" in r.stderr, (name, r.returncode, r.stderr))
        expect(len(frames) == (2 if name == "cut" else 3), (name, len(frames)))


def case_times_far_in_the_future():
    # 64-bit pcapng times: year 3000 and beyond 9999; unsigned everywhere,
    # the table shows a year of five digits as seconds since the epoch.
    s = pb.Section()
    i = s.interface(RAW, tsresol=6)
    s.packet(i, pb.timestamp(32503680000, 5000, tsresol=6), BEACON)  # 3000-01-01
    s.packet(i, pb.timestamp(300000000000, 0, tsresol=6), BEACON)  # year 11476
    path = os.path.join(TMP, "future.pcapng")
    pb.write(path, [s])
    r, frames = frames_json(path)
    expect(r.returncode == 0, r.stderr)
    expect(json_time(path, 1) == "32503680000.000005000" and json_time(path, 2) == "300000000000.000000000",
           (json_time(path, 1), json_time(path, 2)))
    table = run("stats", "-q", path)
    expect(table.returncode == 0, table.stderr)
    text = table.stdout.decode()
    expect("3000-01-01 00:00:00.000" in text and "300000000000.000" in text and "-" + "2147" not in text, text)
    stats = json.loads(run("stats", "--json", "-q", path).stdout)
    expect(stats["access_points"][0]["last_seen"] == 300000000000.0, stats["access_points"])


def case_fcs_verdict_per_interface():
    # Two raw 802.11 interfaces, one whose frames end in their FCS and one
    # whose do not: each interface's own first frames settle its verdict.
    import zlib
    s = pb.Section()
    with_fcs = s.interface(RAW)
    without = s.interface(RAW)
    for k in range(40):
        s.packet(with_fcs, 2 * k, BEACON + struct.pack("<I", zlib.crc32(BEACON)))
        s.packet(without, 2 * k + 1, BEACON)
    path = os.path.join(TMP, "verdicts.pcapng")
    pb.write(path, [s])
    for extra in ([], ["-j", "1"], ["--frames", "30-"]):
        r, frames = frames_json(*extra, path)
        expect(r.returncode == 0, r.stderr)
        for f in frames:
            want = f["frame"] % 2 == 1  # odd frames are the first interface's
            expect(f["decode"]["fcs"] == want and not f["decode"]["fcs_invalid"], (extra, f["frame"], f["decode"]))


def case_long_runs_of_packets():
    # Thousands of packets, so that the reader walks runs of enhanced packet
    # blocks as whole spans after the FCS verdicts: an interface described
    # in the middle of a section, a block of an unknown type, a big-endian
    # section with other time units, and damage
    # after them all. Every frame as tshark reads it, whatever the threads
    # or the frame ranges.
    import zlib
    first = pb.Section()
    raw = first.interface(RAW, tsresol=9)
    for k in range(3000):
        first.packet(raw, pb.timestamp(1700000000 + k, 123456789, tsresol=9), BEACON)
    rt = first.interface(RADIOTAP)
    first.raw(pb.block(0x80000001, b"skipped"))  # a local-use block type: no frame to either reader
    for k in range(2000):
        frame = BEACON + struct.pack("<I", zlib.crc32(BEACON)) if k % 2 else radiotap(BEACON)
        first.packet(raw if k % 2 else rt, pb.timestamp(1700004000 + k, 5, tsresol=9 if k % 2 else 6), frame)
    second = pb.Section(big_endian=True)
    other = second.interface(RAW, tsresol=pb.TSRESOL_BINARY | 20)
    for k in range(3000):
        second.packet(other, pb.timestamp(1700008000 + k, 999999, tsresol=pb.TSRESOL_BINARY | 20), BEACON)
    whole = pb.file_bytes([first, second])
    path = os.path.join(TMP, "long.pcapng")
    open(path, "wb").write(whole)
    r, frames = frames_json(path)
    expect(r.returncode == 0, f"exit status {r.returncode}: {r.stderr.decode()}")
    expect([f["frame"] for f in frames] == list(range(1, 8001)), (len(frames), frames[-1]["frame"]))
    check_against_tshark(path, frames)
    one = run("json", "-q", "-j", "1", path)
    many = run("json", "-q", "-j", "4", path)
    expect(one.stdout == many.stdout == r.stdout, "1 and 4 threads, or the default, write different frames")
    _, ranged = frames_json("--frames", "2990-3010,7999-", path)
    expect([f["frame"] for f in ranged] == list(range(2990, 3011)) + [7999, 8000],
           [f["frame"] for f in ranged])
    lines = {f["frame"]: f for f in frames}
    expect(all(f == lines[f["frame"]] for f in ranged), "a frame range changes what a frame shows")
    damaged = os.path.join(TMP, "long-damaged.pcapng")
    open(damaged, "wb").write(whole + pb.block(6, bytes(20), length=30))
    r, frames = frames_json("-j", "4", damaged)
    expect(r.returncode == 1 and b"damaged after frame 8000" in r.stderr, (r.returncode, r.stderr))
    expect(len(frames) == 8000, len(frames))


def case_standard_input_reads_as_the_file():
    # A pcapng file from a pipe, from standard input redirected from the
    # file and under --libpcap is read by the same walker as the file: the
    # same frames, FCS verdicts, skips, damage and exit status. Files of an
    # if_fcslen, of Ethernet between 802.11 interfaces, of two sections in
    # different byte orders, one longer than the reader's pieces with
    # damage at its end, and the corpus's pcapng files.
    import zlib
    fcs = BEACON + struct.pack("<I", zlib.crc32(BEACON))
    bad_fcs = BEACON + struct.pack("<I", zlib.crc32(BEACON) ^ 1)
    files = {}
    s = pb.Section()
    with_fcs = s.interface(RAW, fcslen=4)
    for k in range(6):
        s.packet(with_fcs, pb.timestamp(1700000000 + k), bad_fcs if k == 3 else fcs)
    files["fcslen"] = pb.file_bytes([s])
    s = pb.Section()
    ether = s.interface(ETHERNET)
    rt = s.interface(RADIOTAP)
    s.packet(ether, 1, ETHER_FRAME)
    s.packet(rt, 2, radiotap(BEACON))
    s.packet(ether, 3, ETHER_FRAME)
    s.packet(rt, 4, radiotap(BEACON))
    files["mixed_link_types"] = pb.file_bytes([s])
    sections = []
    for big in (False, True):
        s = pb.Section(big_endian=big)
        i = s.interface(RAW, tsresol=9 if big else 6)
        for k in range(2):
            s.packet(i, pb.timestamp(1700000100 + k, 5000, tsresol=9 if big else 6), BEACON)
        sections.append(s)
    files["two_byte_orders"] = pb.file_bytes(sections)
    s = pb.Section()
    i = s.interface(RADIOTAP)
    for k in range(30000):
        s.packet(i, pb.timestamp(1700001000 + k), radiotap(BEACON + bytes(k % 300)))
    files["long_then_damaged"] = pb.file_bytes([s]) + pb.block(6, bytes(20), length=30)
    paths = []
    for name, data in files.items():
        path = os.path.join(TMP, name + ".pcapng")
        open(path, "wb").write(data)
        paths.append(path)
    paths += sorted(os.path.join(CORPUS, f) for f in os.listdir(CORPUS) if f.endswith(".pcapng"))
    expect(len(paths) >= 6, paths)
    for path in paths:
        for command in (["json"], ["xml"], ["csv"], ["stats", "--json"]):
            ways = {}
            ways["file"] = run(*command, "-q", path)
            ways["--libpcap"] = run(*command, "-q", "--libpcap", path)
            with open(path, "rb") as f:
                ways["redirected"] = subprocess.run([TOOL, *command, "-q", "-"], stdin=f, stdout=subprocess.PIPE,
                                                    stderr=subprocess.PIPE)
            cat = subprocess.Popen(["cat", path], stdout=subprocess.PIPE)
            ways["pipe"] = subprocess.run([TOOL, *command, "-q", "-"], stdin=cat.stdout, stdout=subprocess.PIPE,
                                          stderr=subprocess.PIPE)
            cat.stdout.close()
            cat.wait()

            def seen(r, name):
                # The input's name, where the outputs and messages show it.
                out, err = r.stdout, r.stderr
                for form in (b'file="%s"', b'"file":"%s"'):
                    out = out.replace(form % name.encode(), form % b"FILE")
                return r.returncode, out, err.replace(b"wlandec: %s:" % name.encode(), b"wlandec: FILE:")

            want = seen(ways["file"], path)
            expect(want[0] in (0, 1) and want[1], (path, command, want[0], want[2]))
            for way, r in ways.items():
                got = seen(r, path if way in ("file", "--libpcap") else "-")
                expect(got == want, f"{os.path.basename(path)} {command[0]}: {way} reads differently from the file: "
                                    f"status {got[0]} against {want[0]}, stderr {got[2][:300]!r} against "
                                    f"{want[2][:300]!r}")
    # What the fixtures show, beside tshark: the FCS checked per if_fcslen,
    # the Ethernet frames skipped, both sections' frames.
    _, frames = frames_json(paths[0])
    expect([f["decode"]["fcs"] for f in frames] == [True] * 6, [f["decode"] for f in frames])
    expect([f["decode"]["fcs_invalid"] for f in frames] == [k == 3 for k in range(6)], [f["decode"] for f in frames])
    _, frames = frames_json(paths[1])
    expect([f["frame"] for f in frames] == [2, 4], [f["frame"] for f in frames])
    _, frames = frames_json(paths[2])
    expect(len(frames) == 4, len(frames))
    check_against_tshark(paths[2], frames)
    r = run("json", "-q", paths[3])
    expect(r.returncode == 1 and b"damaged after frame 30000" in r.stderr, (r.returncode, r.stderr))


def tshark_column(path, field, *prefs):
    """frame number -> the field's text, as tshark reads the file (every frame it numbers)."""
    options = [o for p in prefs for o in ("-o", p)]
    out = tshark_fields.lines(path, ["frame.number", field], options=options, check=True)
    return {int(line.split("\t")[0]): line.split("\t")[1] for line in out}


def custom_block(copied=True, data=b"vendor bytes"):
    # Private Enterprise Number 32473 (the one for examples), then its data.
    return pb.block(0x00000BAD if copied else 0x40000BAD, struct.pack("<I", 32473) + data)


def case_later_80211_interfaces():
    # Files whose first interface is not 802.11: an Ethernet section before
    # an 802.11 one, an 802.11 interface described after an Ethernet packet,
    # and Bluetooth, USB and Ethernet interfaces before a Radiotap one. Only
    # the 802.11 frames are written, numbered as tshark numbers them.
    ether_first = pb.Section()
    ether_first.packet(ether_first.interface(ETHERNET), pb.timestamp(1700000000), ETHER_FRAME)
    radio = pb.Section()
    radio.packet(radio.interface(RAW), pb.timestamp(1700000001), BEACON)
    late = pb.Section()
    e = late.interface(ETHERNET)
    late.packet(e, pb.timestamp(1700000000), ETHER_FRAME)
    w = late.interface(RAW, tsresol=9)
    late.packet(w, pb.timestamp(1700000001, 5, tsresol=9), BEACON)
    late.packet(e, pb.timestamp(1700000002), ETHER_FRAME)
    late.packet(w, pb.timestamp(1700000003, 7, tsresol=9), BEACON)
    mixed = pb.Section()
    bluetooth, usb, ether, radiotap_if = (mixed.interface(t) for t in (201, 220, ETHERNET, RADIOTAP))
    for k, i in enumerate([bluetooth, usb, ether, radiotap_if, ether, radiotap_if]):
        mixed.packet(i, pb.timestamp(1700000000 + k), radiotap(BEACON) if i == radiotap_if else bytes(16))
    for name, sections, skipped in (("sections", [ether_first, radio], "1 of link type 1 (EN10MB)"),
                                    ("late", [late], "2 of link type 1 (EN10MB)"),
                                    ("mixed", [mixed], "2 of link type 1 (EN10MB)")):
        path = os.path.join(TMP, name + ".pcapng")
        pb.write(path, sections)
        wlan = [n for n, p in tshark_column(path, "frame.protocols").items() if p.startswith("wlan")
                or p.startswith("radiotap")]
        for extra in ([], ["-j", "1"]):
            r, frames = frames_json(*extra, path)
            expect(r.returncode == 0, (name, r.returncode, r.stderr))
            expect([f["frame"] for f in frames] == wlan, (name, [f["frame"] for f in frames], wlan))
            expect(skipped in r.stderr.decode(), (name, r.stderr))
            check_against_tshark(path, frames)
        stats = run("stats", "--json", "-q", path)
        expect(stats.returncode == 0, (name, stats.stderr))
        expect(json.loads(stats.stdout)["linktype"] in (RAW, RADIOTAP), (name, stats.stdout[:200]))


def case_custom_blocks_numbered_as_tshark():
    # Custom blocks of both kinds, before the first interface, between
    # packets and at the end: tshark numbers each as a frame. The tool writes
    # nothing for them, and frame numbers, --frames and the CSV's frame
    # column stay tshark's.
    s = pb.Section()
    s.raw(custom_block())
    i = s.interface(RAW)
    s.packet(i, pb.timestamp(1700000000), BEACON)
    s.raw(custom_block(copied=False))
    s.raw(custom_block(data=b""))
    for k in range(1, 4):
        s.packet(i, pb.timestamp(1700000000 + k), BEACON)
        s.raw(custom_block(copied=k % 2 == 0))
    path = os.path.join(TMP, "custom.pcapng")
    pb.write(path, [s])
    wlan = [n for n, p in tshark_column(path, "frame.protocols").items() if p.startswith("wlan")]
    expect(len(tshark_column(path, "frame.len")) == 10 and wlan == [2, 5, 7, 9], wlan)
    for extra in ([], ["-j", "1"]):
        r, frames = frames_json(*extra, path)
        expect(r.returncode == 0 and r.stderr == b"", (r.returncode, r.stderr))
        expect([f["frame"] for f in frames] == wlan, [f["frame"] for f in frames])
        check_against_tshark(path, frames)
    _, ranged = frames_json("--frames", "3-7", path)
    expect([f["frame"] for f in ranged] == [5, 7], [f["frame"] for f in ranged])
    csv = run("csv", "-q", "--fields", "frame,time", path).stdout.decode().splitlines()
    expect(csv[1:] == [f"{n},{json_time(path, n)}" for n in wlan], csv)
    xml = run("xml", "-q", path)
    expect(xml.returncode == 0 and xml.stdout.count(b"<Frame ") == 4, xml.stderr)
    stats = json.loads(run("stats", "--json", "-q", path).stdout)
    expect(sum(t["frames"] for t in stats["by_type"]) == 4, stats["by_type"])


def case_packet_fcs_length():
    # epb_flags with an FCS length of 4 (bits 5..8, tshark's "FCS length: 4")
    # on a raw 802.11 interface that says nothing of an FCS: those packets
    # end in their FCS, checked (good and bad), the others do not. tshark
    # assuming an FCS on every frame checks the flagged ones alike.
    import zlib
    s = pb.Section()
    i = s.interface(RAW)
    fcs = struct.pack("<I", zlib.crc32(BEACON))
    s.packet(i, pb.timestamp(1700000000), BEACON)
    s.packet(i, pb.timestamp(1700000001), BEACON + fcs, flags=4 << 5)
    s.packet(i, pb.timestamp(1700000002), BEACON + b"\0\0\0\0", flags=4 << 5)
    s.packet(i, pb.timestamp(1700000003), BEACON, flags=1)  # inbound, FCS length not known
    s.obsolete(i, pb.timestamp(1700000004), BEACON + fcs, flags=4 << 5)
    path = os.path.join(TMP, "fcs-flags.pcapng")
    pb.write(path, [s])
    checked = tshark_column(path, "wlan.fcs.status", "wlan.check_fcs:TRUE", "wlan.check_checksum:TRUE")
    plain = tshark_column(path, "wlan.fcs", "wlan.check_fcs:FALSE")
    status_text = {"1": "good", "0": "bad"}
    want = {n: status_text[checked[n]] if n in (2, 3, 5) else ("none" if plain[n] == "" else "?")
            for n in checked}
    expect(want == {1: "none", 2: "good", 3: "bad", 4: "none", 5: "good"}, want)
    for extra in ([], ["-j", "1"]):
        r = run("csv", "-q", "--fields", "frame,fcs_status,length", *extra, path)
        expect(r.returncode == 0, r.stderr)
        rows = [line.split(",") for line in r.stdout.decode().splitlines()[1:]]
        expect({int(n): status for n, status, _ in rows} == want, rows)
    _, frames = frames_json(path)
    expect([(f["decode"]["fcs"], f["decode"]["fcs_invalid"]) for f in frames] ==
           [(False, False), (True, False), (True, True), (False, False), (True, False)], frames)
    # --fcs no is the user's word over the packets'.
    r = run("csv", "-q", "--fcs", "no", "--fields", "fcs_status", path)
    expect(r.stdout.decode().split() == ["fcs_status"] + ["none"] * 5, r.stdout)


def case_simple_packets_without_time():
    # Simple packet blocks carry no time: JSON null, CSV empty, XML empty;
    # the report's first and last frame and the statistics' first and last
    # seen are the enhanced packets' times (tshark shows no time for them).
    s = pb.Section()
    i = s.interface(RAW)
    s.simple(BEACON)
    s.packet(i, pb.timestamp(1700000000, 250000000, tsresol=6), BEACON)
    s.simple(BEACON)
    s.packet(i, pb.timestamp(1700000060), BEACON)
    s.simple(BEACON)
    path = os.path.join(TMP, "simple.pcapng")
    pb.write(path, [s])
    times = tshark_column(path, "frame.time_epoch")
    expect([times[n] for n in (1, 3, 5)] == ["", "", ""], times)
    r, frames = frames_json(path)
    expect(r.returncode == 0 and len(frames) == 5, (r.returncode, r.stderr))
    for f in frames:
        n = f["frame"]
        expect((f["time"] is None) == (times[n] == ""), (n, f["time"], times[n]))
        expect(f["time"] is None or json_time(path, n) == times[n], (n, json_time(path, n), times[n]))
    csv = run("csv", "-q", "--fields", "frame,time", path).stdout.decode().splitlines()
    expect(csv[1:] == ["1,", "2,1700000000.250000000", "3,", "4,1700000060.000000000", "5,"], csv)
    xml = run("xml", "-q", path).stdout.decode()
    expect('<Frame number="1" time="" ' in xml and 'number="2" time="1700000000.250000000"' in xml, xml[:300])
    stats = json.loads(run("stats", "--json", "-q", path).stdout)
    ap = stats["access_points"][0]
    expect((ap["first_seen"], ap["last_seen"]) == (1700000000.25, 1700000060.0), ap)
    page = os.path.join(TMP, "simple.html")
    r = run("report", "-q", "-o", page, path)
    expect(r.returncode == 0, r.stderr)
    html = open(page, encoding="utf-8").read()
    expect("2023-11-14 22:13:20.250" in html and "1970-01-01" not in html and "59.8 s" in html, html[:2000])


def time_text(seconds, nanoseconds):
    """An instant (whole seconds floored, nanoseconds after them) as the tool writes it."""
    if seconds < 0 and nanoseconds:
        return f"-{-seconds - 1}.{10**9 - nanoseconds:09d}"
    return f"{seconds}.{nanoseconds:09d}"


def case_negative_tsoffset():
    # if_tsoffset is signed: -3600 s takes times of the first hour before
    # 1970, as tshark shows them (-3600.000000000, -3599.750000000).
    s = pb.Section()
    i = s.interface(RAW, tsoffset=-3600)
    for count in (0, 250000, 3600 * 10**6 + 5):
        s.packet(i, count, BEACON)
    j = s.interface(RAW, tsresol=9, tsoffset=-86400)
    s.packet(j, pb.timestamp(1700000000, 123456789, tsresol=9), BEACON)
    path = os.path.join(TMP, "tsoffset.pcapng")
    pb.write(path, [s])
    r, frames = frames_json(path)
    expect(r.returncode == 0 and len(frames) == 4, (r.returncode, r.stderr))
    # tshark's frame.time_epoch writes a negative second and its fraction
    # side by side (-3600.250000000 for 23:00:00.25 on 1969-12-31); its
    # frame.time is the instant, which the tool's time is.
    for n, text in tshark_column(path, "frame.time").items():
        day, fraction = text.replace(" UTC", "").split(".")
        whole = calendar.timegm(time.strptime(day, "%b %d, %Y %H:%M:%S"))
        expect(json_time(path, n) == time_text(whole, int(fraction)), (n, json_time(path, n), text))
    expect([json_time(path, n) for n in (1, 2, 3, 4)] ==
           ["-3600.000000000", "-3599.750000000", "0.000005000", "1699913600.123456789"],
           [json_time(path, n) for n in (1, 2, 3, 4)])
    csv = run("csv", "-q", "--fields", "frame,time", path).stdout.decode().splitlines()
    expect(csv[1:3] == ["1,-3600.000000000", "2,-3599.750000000"], csv)


def case_tsresol_beyond_64_bits():
    # An if_tsresol of 10^25 or 2^70 units per second: the interface's frames
    # are read and decoded without a time, one line on standard error says
    # so, exit status 0; the other interface's frames keep theirs.
    s = pb.Section()
    good = s.interface(RAW)
    tens = s.interface(RAW, tsresol=25)
    twos = s.interface(RAW, tsresol=pb.TSRESOL_BINARY | 70)
    s.packet(good, pb.timestamp(1700000000), BEACON)
    s.packet(tens, 12345, BEACON)
    s.packet(twos, 1, BEACON)
    s.packet(good, pb.timestamp(1700000001), BEACON)
    path = os.path.join(TMP, "tsresol.pcapng")
    pb.write(path, [s])
    t = tshark_column(path, "frame.time_epoch")
    for extra in ([], ["-j", "1"]):
        r, frames = frames_json(*extra, path)
        expect(r.returncode == 0 and len(frames) == 4, (r.returncode, r.stderr))
        expect([f["time"] is None for f in frames] == [False, True, True, False], frames)
        expect(json_time(path, 1) == t[1] and json_time(path, 4) == t[4], (t, json_time(path, 1)))
        lines = r.stderr.decode().splitlines()
        expect(len(lines) == 1 and "2 frames" in lines[0] and "if_tsresol" in lines[0] and "frame 2" in lines[0],
               lines)
    stats = run("stats", "-q", path)
    expect(stats.returncode == 0 and stats.stderr.decode().count("\n") == 1, stats.stderr)


CASES = {name[5:]: fn for name, fn in globals().items() if name.startswith("case_")}


def main():
    for program in ("tshark", "mergecap", "editcap"):
        if shutil.which(program) is None:
            print(f"{program} is not installed (scripts/install-deps installs it)")
            sys.exit(77)
    global TOOL, CORPUS, TMP
    TOOL, CORPUS, case = sys.argv[1], sys.argv[2], sys.argv[3]
    with tempfile.TemporaryDirectory() as tmp:
        TMP = tmp
        CASES[case]()
    print(f"{case}: ok")


if __name__ == "__main__":
    main()

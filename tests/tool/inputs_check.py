#!/usr/bin/env python3
"""Several captures in one run of csv, json, xml and stats, one case per run:

    inputs_check.py TOOL CORPUS_DIR CASE

Frame counts come from tshark; a capture that is missing, no capture or
damaged among others fails the run as it fails alone, and an output file is
replaced only by a whole output.
"""
import csv
import io
import json
import os
import shutil
import subprocess
import xml.etree.ElementTree as ElementTree

from tool_files import check_main

TOOL = CORPUS = TMP = None
# Two captures of different link types (raw 802.11 and Radiotap).
FIRST, SECOND = "wiki-nokia-join.pcap", "ac-wpa3-sae.pcap"


def run(*args, stdin=None):
    return subprocess.run([TOOL, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, input=stdin)


def expect(condition, message):
    if not condition:
        raise AssertionError(message)


def expect_status(r, status, what):
    expect(r.returncode == status, f"{what}: exit status {r.returncode}, expected {status}; stderr: {r.stderr.decode()}")


def corpus(name):
    return os.path.join(CORPUS, name)


def tshark_frames(path):
    out = subprocess.run(["tshark", "-r", path, "-T", "fields", "-e", "frame.number"], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, check=True).stdout.decode()
    return len(out.split())


def case_csv_file_column():
    a, b = corpus(FIRST), corpus(SECOND)
    r = run("csv", "-q", a, b)
    expect_status(r, 0, "csv of two captures")
    rows = list(csv.reader(io.StringIO(r.stdout.decode())))
    header = rows[0]
    expect(header[:3] == ["file", "frame", "time"], header)
    # The other columns are one capture's.
    alone = run("csv", "-q", a).stdout.decode().splitlines()[0]
    expect(",".join(header[1:]) == alone, f"{header} / {alone}")
    files = [row[0] for row in rows[1:]]
    expect(files == [a] * tshark_frames(a) + [b] * tshark_frames(b), "rows not in file order, or counts differ")
    # Each file numbers its frames from 1, as tshark does.
    numbers = [int(row[1]) for row in rows[1:]]
    expect(numbers == list(range(1, tshark_frames(a) + 1)) + list(range(1, tshark_frames(b) + 1)), "frame numbers")
    # A file name that needs quoting is quoted; one capture keeps its
    # columns as they were.
    odd = os.path.join(TMP, 'a, "b".pcap')
    shutil.copy(a, odd)
    rows = list(csv.reader(io.StringIO(run("csv", "-q", odd, b).stdout.decode())))
    expect(rows[1][0] == odd and rows[-1][0] == b, rows[1][:2])
    expect(run("csv", "-q", a).stdout.decode().startswith("frame,"), "one capture got a file column")


def case_json_file_member():
    a, b = corpus(FIRST), corpus(SECOND)
    r = run("json", "-q", a, b)
    expect_status(r, 0, "json of two captures")
    lines = r.stdout.decode().splitlines()
    objects = [json.loads(line) for line in lines]
    expect([o["file"] for o in objects] == [a] * tshark_frames(a) + [b] * tshark_frames(b), "files of the frames")
    expect(all(line.startswith('{"file":') for line in lines), "file is not the first member")
    # Without its file member each line is the one a run of its capture
    # alone writes.
    alone = run("json", "-q", a).stdout.decode().splitlines() + run("json", "-q", b).stdout.decode().splitlines()
    expect(len(alone) == len(objects), "frame counts")
    for line, one in zip(objects, alone):
        del line["file"]
        expect(line == json.loads(one), f"frame {line.get('frame')} differs from its capture alone")
    expect('"file"' not in run("json", "-q", a).stdout.decode()[:200], "one capture got a file member")


def case_events_of_each_file():
    # Events of several captures: each capture's rows as it alone gives them,
    # behind its file (a first CSV column, a first JSON member).
    a, b = corpus("wifite-handshake-1234.pcap"), corpus("wiki-wpa2-linkup-5ghz.pcap")
    rows = list(csv.reader(io.StringIO(run("events", "-q", a, b).stdout.decode())))
    alone = [list(csv.reader(io.StringIO(run("events", "-q", f).stdout.decode()))) for f in (a, b)]
    expect(rows[0] == ["file"] + alone[0][0], rows[0])
    expect(rows[1:] == [[a] + row for row in alone[0][1:]] + [[b] + row for row in alone[1][1:]], "csv rows")
    expect(len(alone[0]) > 1 and len(alone[1]) > 1, "both captures have events")
    lines = run("events", "-q", "--json", a, b).stdout.decode().splitlines()
    objects = [json.loads(line) for line in lines]
    expect(all(line.startswith('{"file":') for line in lines), "file is not the first member")
    expect([o.pop("file") for o in objects] == [a] * (len(alone[0]) - 1) + [b] * (len(alone[1]) - 1), "files")
    each = [json.loads(line) for f in (a, b) for line in run("events", "-q", "--json", f).stdout.decode().splitlines()]
    expect(objects == each, "json lines")


def case_xml_capture_per_file():
    a, b = corpus(FIRST), corpus(SECOND)
    out = os.path.join(TMP, "two.xml")
    expect_status(run("xml", "-q", "-o", out, a, b), 0, "xml of two captures")
    root = ElementTree.parse(out).getroot()
    expect(root.tag == "Captures", root.tag)
    captures = list(root)
    expect([c.get("file") for c in captures] == [a, b], [c.attrib for c in captures])
    expect([c.get("linktype") for c in captures] == ["105", "127"], [c.attrib for c in captures])
    expect([len(c.findall("Frame")) for c in captures] == [tshark_frames(a), tshark_frames(b)], "frames per file")
    # One capture keeps its Capture root.
    expect(run("xml", "-q", a).stdout.startswith(b"<Capture file="), "one capture's root changed")


def case_stats_merged():
    a, b = corpus(FIRST), corpus(SECOND)
    r = run("stats", "--json", "-q", a, b)
    expect_status(r, 0, "stats of two captures")
    merged = json.loads(r.stdout)
    expect(merged["frames"] == tshark_frames(a) + tshark_frames(b), merged["frames"])
    one, two = json.loads(run("stats", "--json", "-q", a).stdout), json.loads(run("stats", "--json", "-q", b).stdout)
    expect(merged["bytes"] == one["bytes"] + two["bytes"], "bytes are not the sum")
    bssids = {ap["bssid"] for ap in one["access_points"]} | {ap["bssid"] for ap in two["access_points"]}
    expect({ap["bssid"] for ap in merged["access_points"]} == bssids, "access points are not the union")
    # The same capture twice: every count doubles.
    twice = json.loads(run("stats", "--json", "-q", a, a).stdout)
    expect(twice["frames"] == 2 * one["frames"] and twice["bytes"] == 2 * one["bytes"], "twice")
    # Standard input among the files reads as the file.
    piped = run("stats", "--json", "-q", a, "-", stdin=open(b, "rb").read())
    expect(json.loads(piped.stdout)["frames"] == merged["frames"], "standard input among the files")


def case_missing_or_bad_file_among_them():
    a, b = corpus(FIRST), corpus(SECOND)
    missing = os.path.join(TMP, "no-such.pcap")
    junk = os.path.join(TMP, "junk.pcap")
    open(junk, "wb").write(b"not a capture at all, but long enough to be read as one" * 4)
    for bad in (missing, junk):
        alone = run("json", bad)
        for command in ("csv", "json", "xml", "stats"):
            out = os.path.join(TMP, f"out.{command}")
            open(out, "w").write("earlier results\n")
            # Checked before anything is read or written, wherever it stands.
            for inputs in ((bad, a, b), (a, bad, b), (a, b, bad)):
                r = run(command, "-q", "-o", out, *inputs)
                expect_status(r, alone.returncode, f"{command} with {os.path.basename(bad)} among the files")
                expect(r.stderr == alone.stderr, f"{r.stderr} / {alone.stderr}")
                expect(open(out).read() == "earlier results\n", f"{command}: the output was replaced")
            expect([f for f in os.listdir(TMP) if "wlandec-" in f] == [], os.listdir(TMP))
    # No output may be one of the captures.
    copy = os.path.join(TMP, "copy.pcap")
    shutil.copy(b, copy)
    r = run("csv", "-q", "-o", copy, a, copy)
    expect_status(r, 2, "an output that is the second capture")
    expect(b"is the capture being read" in r.stderr, r.stderr)
    expect(open(copy, "rb").read() == open(b, "rb").read(), "the capture was overwritten")


def case_damaged_file_among_them():
    # wiki-nokia-join.pcap cut inside a record: its frames before the cut,
    # then the next capture whole; exit status 1, said once.
    data = open(corpus(FIRST), "rb").read()
    cut = os.path.join(TMP, "cut.pcap")
    open(cut, "wb").write(data[:len(data) // 2])
    alone = run("csv", "-q", cut)
    expect_status(alone, 1, "a cut capture alone")
    b = corpus(SECOND)
    r = run("csv", "-q", cut, b)
    expect_status(r, 1, "a cut capture and another")
    rows = list(csv.reader(io.StringIO(r.stdout.decode())))[1:]
    expect(len(rows) == len(alone.stdout.decode().splitlines()) - 1 + tshark_frames(b), "rows of both")
    expect(r.stderr.count(b"damaged") == alone.stderr.count(b"damaged"), r.stderr)
    out = os.path.join(TMP, "cut.xml")
    expect_status(run("xml", "-q", "-o", out, cut, b), 1, "xml of a cut capture and another")
    expect(len(ElementTree.parse(out).getroot()) == 2, "a Capture per file")


if __name__ == "__main__":
    check_main(globals())

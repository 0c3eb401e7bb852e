#!/usr/bin/env python3
"""The HTML report of the wlandec tool, as a browser shows it:

    report_check.py TOOL CORPUS_DIR CASE
    report_check.py TOOL CORPUS_DIR screenshot OUT.png [CAPTURE]

Cases:
  corpus_pages      two corpus captures, and both in one report: headless
                    Chromium's screenshots at 1280 and 400 px are not blank,
                    and its DOM holds every chart and table with the counts
                    `stats --json` gives (tshark's for EAPOL);
  hostile_ssids     SSIDs and a file name that try to inject markup or run a
                    script show as text; nothing they try exists in the DOM
                    and document.title stays the page's; a script injected
                    into the page itself is stopped by its
                    Content-Security-Policy;
  million_frames    a capture of a million frames (a thousand corpus frames
                    a thousand times over) gives a page of the same size and a
                    peak memory of the same order as the thousand frames alone;
  sample_screenshot the screenshot docs/report.png is made of: the whole page
                    at 1280 px, not blank.

The screenshot mode writes that image (by default of
samples/ac-test1-radiotap-fcs.pcap) to OUT.png:
    report_check.py build/tools/wlandec tests/data/captures screenshot docs/report.png
"""
import base64
import datetime
import hashlib
import html.parser
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unicodedata
import zlib

import tshark_fields

TOOL = CORPUS = TMP = None
CHROMIUM = shutil.which("chromium") or "/usr/bin/chromium"
TSHARK = shutil.which(tshark_fields.TSHARK)
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SAMPLE = os.path.join(SOURCE, "samples", "ac-test1-radiotap-fcs.pcap")
CORPUS_PAGES = ["ac-test1-radiotap-fcs.pcap", "wifite-handshake-1234.pcap"]
CHARTS = ["chart-rate", "chart-channels", "chart-signal", "chart-quality", "chart-subtypes", "chart-events",
          "chart-phy", "chart-station-signal"]
SIGNAL_LINES = 6
NNBSP = "\u202f"  # the summary's digit groups


def expect(condition, message):
    if not condition:
        raise AssertionError(message)


def run(*args):
    return subprocess.run([TOOL, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE)


# ---- text -------------------------------------------------------------------------------------

def xml_char_length(data, i):
    """Length of the shortest-form UTF-8 sequence of an XML character at i, 0 when none."""
    b = data[i]
    for length, lead_mask, lead, low in ((2, 0xE0, 0xC0, 0x80), (3, 0xF0, 0xE0, 0x800), (4, 0xF8, 0xF0, 0x10000)):
        if b & lead_mask != lead:
            continue
        if i + length > len(data) or any(c & 0xC0 != 0x80 for c in data[i + 1:i + length]):
            return 0
        cp = b & (0xFF >> (length + 1))
        for c in data[i + 1:i + length]:
            cp = (cp << 6) | (c & 0x3F)
        ok = cp >= low and (cp <= 0xD7FF or 0xE000 <= cp <= 0xFFFD or 0x10000 <= cp <= 0x10FFFF)
        return length if ok else 0
    return 0


def shown(data):
    """The text the tool shows for bytes from outside: printable ASCII and
    UTF-8 characters as they are, every other byte as \\xHH; and the format
    characters (Unicode category Cf: bidirectional overrides, zero-width
    spaces ...) as the \\xHH of their bytes, since a page is read by people."""
    if isinstance(data, str):
        data = data.encode()
    out, i = [], 0
    while i < len(data):
        b = data[i]
        if 0x20 <= b <= 0x7E:
            out.append(chr(b))
            i += 1
            continue
        n = xml_char_length(data, i) if b >= 0x80 else 0
        if n and unicodedata.category(data[i:i + n].decode()) == "Cf":
            out.extend("\\x%02X" % c for c in data[i:i + n])
            i += n
        elif n:
            out.append(data[i:i + n].decode())
            i += n
        else:
            out.append("\\x%02X" % b)
            i += 1
    return "".join(out)


# ---- the DOM Chromium dumps -------------------------------------------------------------------

VOID = {"meta", "br", "link", "img", "input", "hr", "area", "base", "col", "embed", "source", "track", "wbr"}


class Node:
    def __init__(self, tag, attrs, parent):
        self.tag, self.attrs, self.parent, self.children = tag, dict(attrs), parent, []

    def text(self):
        return "".join(c if isinstance(c, str) else c.text() for c in self.children)

    def walk(self):
        yield self
        for c in self.children:
            if isinstance(c, Node):
                yield from c.walk()

    def find_all(self, tag=None, cls=None, **attrs):
        for n in self.walk():
            if tag is not None and n.tag != tag:
                continue
            if cls is not None and cls not in n.attrs.get("class", "").split():
                continue
            if any(n.attrs.get(k.replace("_", "-")) != v for k, v in attrs.items()):
                continue
            yield n

    def find(self, tag=None, cls=None, **attrs):
        return next(self.find_all(tag, cls, **attrs), None)

    def elements(self):
        return [c for c in self.children if isinstance(c, Node)]


class DomBuilder(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.root = Node("#document", [], None)
        self.at = self.root

    def handle_starttag(self, tag, attrs):
        node = Node(tag, attrs, self.at)
        self.at.children.append(node)
        if tag not in VOID:
            self.at = node

    def handle_startendtag(self, tag, attrs):
        self.at.children.append(Node(tag, attrs, self.at))

    def handle_endtag(self, tag):
        n = self.at
        while n is not None and n.tag != tag:
            n = n.parent
        if n is not None and n.parent is not None:
            self.at = n.parent

    def handle_data(self, data):
        self.at.children.append(data)


def parse_dom(text):
    b = DomBuilder()
    b.feed(text)
    b.close()
    return b.root


# ---- Chromium ---------------------------------------------------------------------------------

def chromium(*args):
    profile = tempfile.mkdtemp(dir=TMP, prefix="chromium-")
    cmd = [CHROMIUM, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
           "--disable-background-networking", "--disable-component-update", "--disable-sync",
           "--user-data-dir=" + profile, "--hide-scrollbars", "--force-device-scale-factor=1"]
    if os.geteuid() == 0:
        cmd.append("--no-sandbox")
    r = subprocess.run(cmd + list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=180)
    shutil.rmtree(profile, ignore_errors=True)
    return r


def url(path):
    return "file://" + os.path.abspath(path)


def dump_dom(page):
    r = chromium("--dump-dom", url(page))
    expect(r.returncode == 0 and r.stdout, f"chromium --dump-dom {page}: status {r.returncode}: {r.stderr[-500:]!r}")
    return parse_dom(r.stdout.decode("utf-8"))


def screenshot(page, width, height, out):
    if os.path.exists(out):
        os.remove(out)
    r = chromium(f"--window-size={width},{height}", "--screenshot=" + out, url(page))
    expect(r.returncode == 0 and os.path.exists(out), f"chromium --screenshot {page}: {r.stderr[-500:]!r}")
    return out


def with_probe(page, script):
    """The DOM of a copy of the page whose policy also lets script run, as
    a DOMContentLoaded listener (after the page's own script), which leaves
    what it finds in the body's data-probe attribute."""
    text = open(page, encoding="utf-8").read()
    body = ("document.addEventListener('DOMContentLoaded',function(){document.body.setAttribute('data-probe',"
            "JSON.stringify((function(){" + script + "})()));});")
    digest = base64.b64encode(hashlib.sha256(body.encode()).digest()).decode()
    expect("script-src 'sha256-" in text, "the page allows no script by hash")
    text = text.replace("script-src ", f"script-src 'sha256-{digest}' ", 1)
    text = text.replace("</head>", "<script>" + body + "</script></head>", 1)
    copy = os.path.join(TMP, "probe.html")
    open(copy, "w", encoding="utf-8").write(text)
    r = chromium("--window-size=1280,800", "--dump-dom", url(copy))
    found = parse_dom(r.stdout.decode()).find("body")
    expect(found is not None and "data-probe" in found.attrs, f"the probe did not run: {r.stderr[-300:]!r}")
    return json.loads(found.attrs["data-probe"])


def page_height(page):
    """The page's full height at 1280 px."""
    return int(with_probe(page, "return document.documentElement.scrollHeight;"))


def check_sorting(page, table_id, number_column, text_column):
    """Clicks on the headers sort the rows: numbers both ways with empty
    cells last, text by its letters."""
    got = with_probe(page, f"""
        var t=document.getElementById('{table_id}'),th=t.tHead.rows[0].cells,out={{}};
        function col(c){{return Array.prototype.map.call(t.tBodies[0].rows,function(r){{return r.cells[c].textContent;}});}}
        th[{number_column}].querySelector('button').click(); out.up=col({number_column});
        out.up_sort=th[{number_column}].getAttribute('aria-sort');
        th[{number_column}].querySelector('button').click(); out.down=col({number_column});
        out.down_sort=th[{number_column}].getAttribute('aria-sort');
        th[{text_column}].querySelector('button').click(); out.text=col({text_column});
        return out;""")
    numbers = [int(v) for v in got["up"] if v != "-"]
    blanks = len(got["up"]) - len(numbers)
    expect(got["up"] == [str(v) for v in sorted(numbers)] + ["-"] * blanks, f"{table_id}: ascending {got['up']}")
    expect(got["down"] == [str(v) for v in sorted(numbers, reverse=True)] + ["-"] * blanks,
           f"{table_id}: descending {got['down']}")
    expect((got["up_sort"], got["down_sort"]) == ("ascending", "descending"), f"{table_id}: aria-sort {got}")
    expect(got["text"] == sorted(got["text"]), f"{table_id}: by text {got['text']}")
    return got


def png_pixels(path):
    """(width, height, rows of bytes, bytes per pixel) of an 8-bit RGB or RGBA PNG."""
    data = open(path, "rb").read()
    expect(data[:8] == b"\x89PNG\r\n\x1a\n", f"{path}: not a PNG")
    pos, idat, width = 8, [], None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            expect(depth == 8 and colour in (2, 6) and interlace == 0, f"{path}: an unexpected PNG format")
            bpp = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat.append(body)
        pos += 12 + length
    raw = zlib.decompress(b"".join(idat))
    stride = width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        if f == 1:
            for i in range(bpp, stride):
                line[i] = (line[i] + line[i - bpp]) & 0xFF
        elif f == 2:
            line = bytearray((a + b) & 0xFF for a, b in zip(line, prev))
        elif f == 3:
            for i in range(stride):
                left = line[i - bpp] if i >= bpp else 0
                line[i] = (line[i] + ((left + prev[i]) >> 1)) & 0xFF
        elif f == 4:
            for i in range(stride):
                a = line[i - bpp] if i >= bpp else 0
                b, c = prev[i], prev[i - bpp] if i >= bpp else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append(bytes(line))
        prev = line
    return width, height, rows, bpp


def colours(path):
    """The image's size and how many distinct colours it holds."""
    try:
        from PIL import Image  # Debian's python3-pil, when installed: faster
        with Image.open(path) as im:
            im = im.convert("RGB")
            return im.size, len(set(im.getdata()))
    except ImportError:
        width, height, rows, bpp = png_pixels(path)
        seen = set()
        for row in rows:
            for x in range(0, len(row), bpp):
                seen.add(row[x:x + 3])
        return (width, height), len(seen)


def expect_not_blank(path, width):
    size, count = colours(path)
    print(f"{os.path.basename(path)}: {size[0]}x{size[1]}, {count} colours")
    expect(size[0] == width, f"{path}: {size[0]} px wide, expected {width}")
    # Text, charts and the palette give hundreds; a blank or failed page a few.
    expect(count > 64, f"{path}: only {count} colours: blank?")


# ---- what the DOM holds ---------------------------------------------------------------------

def figure_of(dom, chart):
    svg = dom.find("svg", cls="chart", id=chart)
    expect(svg is not None, f"chart {chart} missing")
    return svg


def table_rows(dom, table_id):
    table = dom.find("table", id=table_id)
    expect(table is not None, f"table {table_id} missing")
    body = table.find("tbody")
    return table, [[td for td in tr.elements() if td.tag == "td"] for tr in body.elements() if tr.tag == "tr"]


def named_rows(dom, table_id):
    """The rows of a table, each cell by its column's header text."""
    table, rows = table_rows(dom, table_id)
    heads = [th.text() for th in table.find("thead").find_all("th")]
    return [dict(zip(heads, r)) for r in rows]


def stats_of(path):
    r = run("stats", "--json", "-q", path)
    return json.loads(r.stdout)


def tshark_count(path, display_filter):
    if TSHARK is None:
        return None
    return len([n for n in tshark_fields.lines(path, ["frame.number"], display_filter, ["-n"]) if n])


def rounded_mean(values):
    """The mean to the nearest integer, halves away from zero: -48.9 is -49."""
    total, n = sum(values), len(values)
    return (2 * total + n) // (2 * n) if total >= 0 else -((-2 * total + n) // (2 * n))


def radio_of(path):
    """tshark's radio cells of the tables: per BSSID of the beacons and probe
    responses, the channel (the last captured one, else the one announced
    most often, the lowest of a tie) and their signals; per transmitter its
    frames' signals. Frames whose FCS tshark finds bad name no one. Signals
    are the first antenna's (the capture header's dBm signal)."""
    if TSHARK is None:
        return None
    fields = ["frame.number", "wlan.fc.type_subtype", "wlan.bssid", "wlan.ta", "wlan_radio.channel",
              "wlan.ds.current_channel", "radiotap.dbm_antsignal", "wlan_radio.signal_dbm"]
    aps, senders = {}, {}
    for line in tshark_fields.lines(path, fields, "!(wlan.fcs.status == 0)",
                                    ["-n", "-o", "wlan.check_checksum:TRUE", "-E", "occurrence=f"]):
        cols = line.split("\t")
        if len(cols) != len(fields):
            continue
        _, subtype, bssid, ta, channel, announced, antenna, signal = cols
        signal = antenna or signal
        if ta and signal:
            senders.setdefault(ta, []).append(int(signal))
        if subtype not in ("0x0008", "0x0005", "8", "5") or not bssid:
            continue
        ap = aps.setdefault(bssid, {"captured": None, "announced": {}, "signals": []})
        if channel:
            ap["captured"] = int(channel)
        if announced and int(announced) != 0:
            ap["announced"][int(announced)] = ap["announced"].get(int(announced), 0) + 1
        if signal:
            ap["signals"].append(int(signal))
    for ap in aps.values():
        most = min(ap["announced"], key=lambda c: (-ap["announced"][c], c)) if ap["announced"] else None
        ap["channel"] = ap["captured"] if ap["captured"] is not None else most
    return {"aps": aps, "senders": senders}


def spread(values):
    """Minimum, lower median and maximum as the tables write them."""
    if not values:
        return ("-", "-", "-")
    v = sorted(values)
    return (str(v[0]), str(v[(len(v) + 1) // 2 - 1]), str(v[-1]))


def stats_signals(radio):
    """The signal minimum, median and maximum of a radio block of `stats --json`, as spread writes them."""
    return tuple("-" if radio[k] is None else str(radio[k])
                 for k in ("signal_min_dbm", "signal_median_dbm", "signal_max_dbm"))


def subtype_frames(stats, pairs):
    return sum(s["frames"] for s in stats["by_subtype"] if (s["type"], s["subtype"]) in pairs)


def expected_of(paths):
    """What the report of paths must show, from `stats --json` of each."""
    each = [stats_of(p) for p in paths]
    e = {"frames": sum(s["frames"] for s in each)}
    for t in range(4):
        e[("type", t)] = sum(b["frames"] for s in each for b in s["by_type"] if b["type"] == t)
    e["other"] = e[("type", 3)] + sum(s["damaged"]["frames"] + s["not_decoded"]["frames"] for s in each)
    subtypes = {}
    for s in each:
        for b in s["by_subtype"]:
            subtypes[f'{b["type"]}.{b["subtype"]}'] = subtypes.get(f'{b["type"]}.{b["subtype"]}', 0) + b["frames"]
    e["subtypes"] = subtypes
    e["retries"] = sum(s["retries"]["frames"] for s in each)
    e["fcs_errors"] = sum(s["fcs_errors"]["frames"] for s in each)
    e["events"] = {
        "Deauthentication": sum(subtype_frames(s, {(0, 12)}) for s in each),
        "Disassociation": sum(subtype_frames(s, {(0, 10)}) for s in each),
        "Authentication": sum(subtype_frames(s, {(0, 11)}) for s in each),
        "Association and reassociation": sum(subtype_frames(s, {(0, 0), (0, 1), (0, 2), (0, 3)}) for s in each),
    }
    eapol = [tshark_count(p, "eapol") for p in paths]
    if None not in eapol:
        e["events"]["EAPOL (key exchange)"] = sum(eapol)
    # Access points in the order first seen, the later files' after.
    aps = {}
    for s in each:
        for ap in s["access_points"]:
            aps.setdefault(ap["bssid"], ap)
    e["aps"] = aps
    stations = {}
    for s in each:
        for st in s["stations"]:
            if st["address"] not in aps:
                stations.setdefault(st["address"], st)
    e["stations"] = stations
    e["single"] = each[0] if len(each) == 1 else None
    e["radio"] = radio_of(paths[0]) if len(paths) == 1 else None
    return e


def check_page(page, paths):
    e = expected_of(paths)
    dom = dump_dom(page)
    name = os.path.basename(page)
    # The sorting script ran (the page's policy allowed it): its buttons.
    for table_id in ("ap-table", "station-table"):
        table = dom.find("table", id=table_id)
        expect(table is not None, f"{name}: {table_id} missing")
        heads = list(table.find("thead").find_all("th"))
        expect(heads and all(h.find("button") is not None for h in heads), f"{name}: {table_id} is not sortable")
    for chart in CHARTS:
        figure_of(dom, chart)
    expect(len(list(dom.find_all("svg", cls="chart"))) == len(CHARTS), f"{name}: charts other than {CHARTS}")

    # Summary.
    figures = {dt.text(): dd.text() for div in dom.find("dl", cls="figures").elements()
               for dt, dd in [div.elements()]}
    expect(figures["Frames"].replace(NNBSP, "") == str(e["frames"]), f"{name}: frames {figures['Frames']!r}")
    expect(figures["Access points"].replace(NNBSP, "") == str(len(e["aps"])), f"{name}: {figures['Access points']}")
    expect(figures["Stations"].replace(NNBSP, "") == str(len(e["stations"])), f"{name}: {figures['Stations']}")
    _, files = table_rows(dom, "file-table")
    expect([r[0].text() for r in files] == [shown(os.fsencode(p)) for p in paths], f"{name}: file rows")

    # Frames per second: a layer per type, their frames the statistics'.
    layers = {p.attrs["data-series"]: int(p.attrs["data-frames"]) for p in figure_of(dom, "chart-rate").find_all(
        "path", cls="layer")}
    want = {"Management": e[("type", 0)], "Control": e[("type", 1)], "Data": e[("type", 2)],
            "Other (extension, not decoded)": e["other"]}
    expect(layers == want, f"{name}: rate layers {layers}, expected {want}")

    # Channels: every frame on one row; shares add up.
    rows = list(figure_of(dom, "chart-channels").find_all("g", cls="row"))
    on_rows = sum(int(r.find("rect", data_value="frames").attrs["data-count"]) for r in rows)
    expect(on_rows == e["frames"], f"{name}: {on_rows} frames on the channel rows, expected {e['frames']}")

    # Frame mix: one bar per subtype, the statistics' frames.
    bars = {r.attrs["data-key"]: int(r.find("rect", cls="bar").attrs["data-count"])
            for r in figure_of(dom, "chart-subtypes").find_all("g", cls="row")}
    expect(bars == e["subtypes"], f"{name}: subtype bars {bars}, expected {e['subtypes']}")

    # Signal: the strongest access points with a signal, each one's frames.
    with_signal = [b for b, ap in e["aps"].items() if ap["signal_dbm"] is not None]
    lines = list(figure_of(dom, "chart-signal").find_all("g", cls="series"))
    if e["single"] is not None:
        expect(len(lines) == min(SIGNAL_LINES, len(with_signal)),
               f"{name}: {len(lines)} signal lines for {len(with_signal)} access points with a signal")
    for line in lines:
        expect(any(b in line.attrs["data-series"] for b in with_signal), f"{name}: {line.attrs['data-series']!r}")
        expect(int(line.attrs["data-frames"]) > 0, f"{name}: a signal line of no frames")
    legend = [li.text() for li in dom.find("figure", id="fig-signal").find_all("li")]
    expect(legend == [line.attrs["data-series"] for line in lines], f"{name}: signal legend {legend}")

    # Retries and FCS errors.
    quality = {g.attrs["data-series"]: int(g.attrs["data-frames"])
               for g in figure_of(dom, "chart-quality").find_all("g", cls="series")}
    expect(quality == {"Retries (of decoded frames)": e["retries"], "FCS errors (of all frames)": e["fcs_errors"]},
           f"{name}: quality {quality}")

    # Events: a lane per kind; the same frames as the statistics and tshark.
    lanes = {g.attrs["data-kind"]: int(g.attrs["data-frames"])
             for g in figure_of(dom, "chart-events").find_all("g", cls="lane")}
    for kind, frames in e["events"].items():
        expect(lanes.get(kind) == frames, f"{name}: {kind} lane {lanes.get(kind)}, expected {frames}")
    for g in figure_of(dom, "chart-events").find_all("g", cls="lane"):
        in_bars = sum(int(r.attrs["data-count"]) for r in g.find_all("rect", cls="event"))
        expect(in_bars == int(g.attrs["data-frames"]), f"{name}: {g.attrs['data-kind']} bars hold {in_bars}")

    # Access points: the statistics' list and figures.
    aps = named_rows(dom, "ap-table")
    expect([r["BSSID"].text() for r in aps] == list(e["aps"]),
           f"{name}: access points {[r['BSSID'].text() for r in aps]}")
    clients = {}
    for st in e["stations"].values():
        if st["bssid"] is not None:
            clients[st["bssid"]] = clients.get(st["bssid"], 0) + 1
    for r in aps:
        bssid = r["BSSID"].text()
        ap = e["aps"][bssid]
        if e["single"] is not None:
            ssids = [b.text() for b in r["SSID"].find_all("bdi")]
            want = []
            for library, raw, text in zip(ap["ssids"], ap["ssids_bytes"], ap["ssids_text"]):
                if raw is not None:
                    want.append("hidden" if raw == "" else text)
                else:
                    want.append("none" if library == "" else shown(library))
            expect(ssids == (want or ["none seen"]), f"{name}: {bssid} SSIDs {ssids}, expected {want}")
            expect(r["Beacons"].text() == str(ap["beacons"]) and
                   r["Probe responses"].text() == str(ap["probe_responses"]), f"{name}: {bssid} beacons")
            expect(r["Security"].text() == (ap["security"] or ""), f"{name}: {bssid} security {r['Security'].text()!r}")
            expect(r["Kind"].text() == (ap["kind"] or ""), f"{name}: {bssid} kind")
            expect(r["Manufacturer"].text() == (ap["manufacturer"] or ""), f"{name}: {bssid} manufacturer")
            expect(r["Clients"].text() == str(clients.get(bssid, 0)), f"{name}: {bssid} clients {r['Clients'].text()}")
            # What tshark cannot say (the elements' generation, width and
            # streams, the band's name) as the statistics' radio block has it.
            radio = ap["radio"]
            for head, key in (("Band", "band"), ("Width (MHz)", "width_mhz"), ("Streams", "streams")):
                want = "-" if radio[key] is None else str(radio[key])
                expect(r[head].text() == want, f"{name}: {bssid} {head} {r[head].text()!r}, expected {want!r}")
            generation = "-" if radio["generation"] is None else f"Wi-Fi {radio['generation']}"
            expect(r["Generation"].text() == generation, f"{name}: {bssid} generation {r['Generation'].text()!r}")
        if e["radio"] is not None:
            seen = e["radio"]["aps"].get(bssid, {"channel": None, "signals": []})
            channel = "-" if seen["channel"] is None else str(seen["channel"])
            expect(r["Channel"].text() == channel, f"{name}: {bssid} channel {r['Channel'].text()}, tshark {channel}")
            cells = tuple(r[h].text() for h in ("Signal min (dBm)", "Median", "Max"))
            want = spread(seen["signals"])
            expect(cells == want, f"{name}: {bssid} signal {cells}, tshark {want}")
            if e["single"] is not None:
                levels = stats_signals(e["aps"][bssid]["radio"])
                expect(levels == want, f"{name}: {bssid} stats --json signal {levels}, tshark {want}")
            mean = str(rounded_mean(seen["signals"])) if seen["signals"] else "-"
            expect(r["Mean"].text() == mean, f"{name}: {bssid} mean signal {r['Mean'].text()}, tshark {mean}")

    # Stations: busiest first, what each sent and received.
    stations = named_rows(dom, "station-table")
    got = [r["Address"].text() for r in stations]
    expect(sorted(got) == sorted(e["stations"]), f"{name}: stations {got}")
    if e["single"] is not None:
        expect(got == list(e["stations"]), f"{name}: stations out of order")
        heads = ["TX frames", "TX bytes", "RX frames", "RX bytes", "Retries"]
        for r in stations:
            address = r["Address"].text()
            st = e["stations"][address]
            figures = [int(r[h].text()) for h in heads]
            want = [st["tx_frames"], st["tx_bytes"], st["rx_frames"], st["rx_bytes"], st["retries"]]
            expect(figures == want, f"{name}: {address}: {figures}, expected {want}")
            expect(r["BSSID"].text() == (st["bssid"] or ""), f"{name}: {address} BSSID")
            expect([b.text() for b in r["Probed SSIDs"].find_all("bdi")] == st["probed_ssids"],
                   f"{name}: probed SSIDs")
            radio = st["radio"]
            for head, key in (("Width (MHz)", "width_mhz"), ("Streams", "streams")):
                want = "-" if radio[key] is None else str(radio[key])
                expect(r[head].text() == want, f"{name}: {address} {head} {r[head].text()!r}, expected {want!r}")
            generation = "-" if radio["generation"] is None else f"Wi-Fi {radio['generation']}"
            expect(r["Generation"].text() == generation, f"{name}: {address} generation {r['Generation'].text()!r}")
            # To the millisecond the page shows, of the statistics' seconds.
            last = r["Last seen (UTC)"].text()
            when = datetime.datetime.strptime(last, "%Y-%m-%d %H:%M:%S.%f").replace(tzinfo=datetime.timezone.utc)
            expect(0 <= st["last_seen"] - when.timestamp() < 0.0011, f"{name}: {address} last seen {last}")
            if e["radio"] is not None:
                cells = tuple(r[h].text() for h in ("Signal min (dBm)", "Median", "Max"))
                want = spread(e["radio"]["senders"].get(address, []))
                expect(cells == want, f"{name}: {address} signal {cells}, tshark {want}")
                levels = stats_signals(radio)
                expect(levels == want, f"{name}: {address} stats --json signal {levels}, tshark {want}")
    return dom


def report(paths, page, status=(0, 1)):
    r = run("report", "-q", "-o", page, *paths)
    expect(r.returncode in status, f"report {paths}: status {r.returncode}: {r.stderr.decode()}")
    return page


def case_corpus_pages():
    paths = [os.path.join(CORPUS, n) for n in CORPUS_PAGES]
    for p in paths:
        if not os.path.exists(p):
            print(f"{p} is not in the corpus")
            sys.exit(77)
    sets = [[p] for p in paths] + [paths]
    for i, capture_set in enumerate(sets):
        page = report(capture_set, os.path.join(TMP, f"page{i}.html"))
        check_page(page, capture_set)
        if i == 0:
            # Signal min (some without one), BSSID; TX frames, address.
            check_sorting(page, "ap-table", 13, 1)
            check_sorting(page, "station-table", 3, 0)
        for width in (1280, 400):
            expect_not_blank(screenshot(page, width, 1400, os.path.join(TMP, f"page{i}-{width}.png")), width)
        print(f"{[os.path.basename(p) for p in capture_set]}: ok")


# ---- captures built here ----------------------------------------------------------------------

def pcap_bytes(linktype, records):
    """records: (seconds, microseconds, bytes)."""
    out = [struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 65535, linktype)]
    for seconds, micro, data in records:
        out.append(struct.pack("<IIII", seconds, micro, len(data), len(data)) + data)
    return b"".join(out)


def radiotap(signal, mhz=2437, rate=2):
    # Flags (no FCS), Rate, Channel, dBm antenna signal.
    return struct.pack("<BBHIBBHHb", 0, 0, 15, 0x2E, 0, rate, mhz, 0x00A0, signal)


def mac(last, group=0xA0):
    return bytes([0x00, 0x1B, 0x63, 0x00, group, last])


def beacon(bssid, ssid):
    body = bytes(8) + struct.pack("<HH", 100, 0x0011) + bytes([0, len(ssid)]) + ssid + bytes.fromhex("010482848b96030106")
    return b"\x80\x00\x00\x00" + b"\xff" * 6 + bssid + bssid + b"\x10\x00" + body


def probe_request(sta, ssid):
    return (b"\x40\x00\x00\x00" + b"\xff" * 6 + sta + b"\xff" * 6 + b"\x20\x00" + bytes([0, len(ssid)]) + ssid +
            bytes.fromhex("010482848b96"))


HOSTILE = [
    b"<script>document.title='owned1'</script>",
    b"\"><img src=x onerror=\"document.title='owned2'\">",
    b"'><svg onload=document.title='owned3'>",
    b"</svg><script>document.title='owned4'</script>",
    b"javascript:document.title='owned5'",
    b"</title></style><b id=injected>bold",
    b"nul\x00byte",
    b"bad\xff\xfeutf8\xc0\x80",
    b"&amp;&lt;entity",
    "\u202eevil".encode(),
    "zero\u200bwidth\u00adsoft\U000e0041tag".encode(),
]


def case_hostile_ssids():
    records = []
    for i, ssid in enumerate(HOSTILE):
        # The ones that try to leave the SVG the strongest, so that they are
        # among the signal chart's lines and legend.
        signal = -20 - i if i < 6 else -70 - i
        for k in range(3):
            records.append((1700000000 + k * 10 + i, 0, radiotap(signal) + beacon(mac(i), ssid)))
    sta = mac(0x42, 0x01)
    for i in (0, 4, 6, 7):
        records.append((1700000040, i, radiotap(-50) + probe_request(sta, HOSTILE[i])))
    name = os.fsencode(os.path.join(TMP, "x\"><img src=x onerror=document.title='owned6'>")) + b"\xff\xe2\x80\xaecod.pcap"
    with open(name, "wb") as f:
        f.write(pcap_bytes(127, records))
    page = os.path.join(TMP, "hostile.html")
    r = subprocess.run([os.fsencode(TOOL), b"report", b"-q", b"-o", os.fsencode(page), name],
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    expect(r.returncode == 0, f"report: {r.returncode} {r.stderr.decode(errors='replace')}")
    dom = dump_dom(page)
    title = dom.find("title").text()
    expect(title == "wlandec report: " + shown(name), f"document title {title!r}")
    expect(len(list(dom.find_all("script"))) == 1, "a script element besides the page's")
    for tag in ("img", "b", "iframe", "object", "embed", "a", "form", "input", "base", "link", "textarea"):
        expect(dom.find(tag) is None, f"an injected <{tag}>")
    svgs = list(dom.find_all("svg"))
    expect(all(set(s.attrs.get("class", "").split()) & {"chart", "key"} for s in svgs), "an injected <svg>")
    for n in dom.walk():
        for a in n.attrs:
            expect(not a.startswith("on"), f"an event handler attribute {a} on <{n.tag}>")
            expect(a not in ("src", "href", "style", "srcdoc", "formaction"), f"an attribute {a} on <{n.tag}>")
        expect(n.attrs.get("id") != "injected", "an injected element")
    # Each SSID as its text, where the tables and the legend show it.
    _, aps = table_rows(dom, "ap-table")
    cells = {r[1].text(): [b.text() for b in r[0].find_all("bdi")] for r in aps}
    for i, ssid in enumerate(HOSTILE):
        expect(cells.get(mac(i).hex(":")) == [shown(ssid)], f"SSID {ssid!r} shows as {cells.get(mac(i).hex(':'))}")
    legend = [li.text() for li in dom.find("figure", id="fig-signal").find_all("li")]
    for i in range(SIGNAL_LINES):
        expect(shown(HOSTILE[i]) + " " + mac(i).hex(":") in legend, f"legend {legend} lacks SSID {HOSTILE[i]!r}")
    probed = [b.text() for r in named_rows(dom, "station-table") for b in r["Probed SSIDs"].find_all("bdi")]
    expect(probed == [shown(HOSTILE[i]) for i in (0, 4, 6, 7)], f"probed SSIDs {probed}")

    # Were the escaping to fail, the policy would still stop what got in: a
    # copy with a script, an inline handler and an image of its own.
    text = open(page, encoding="utf-8").read()
    injected = text.replace("<main>", "<main><script>document.title='csp failed'</script>"
                            "<img src=x onerror=\"document.title='handler ran'\">"
                            "<svg onload=\"document.title='svg handler ran'\"></svg>", 1)
    copy = os.path.join(TMP, "injected.html")
    open(copy, "w", encoding="utf-8").write(injected)
    title = dump_dom(copy).find("title").text()
    expect(title == "wlandec report: " + shown(name), f"a script ran despite the policy: title {title!r}")
    print("hostile SSIDs and file name: text, and nothing ran")


# ---- a million frames ---------------------------------------------------------------------------

def pcap_records(path, count):
    data = open(path, "rb").read()
    expect(struct.unpack("<I", data[:4])[0] == 0xA1B2C3D4, f"{path}: not a little-endian microsecond pcap")
    linktype = struct.unpack("<I", data[20:24])[0]
    pos, records = 24, []
    while pos + 16 <= len(data) and len(records) < count:
        seconds, micro, captured, original = struct.unpack("<IIII", data[pos:pos + 16])
        records.append((seconds, micro, original, data[pos + 16:pos + 16 + captured]))
        pos += 16 + captured
    return linktype, records


def write_repeated(path, linktype, records, times):
    """The records times over, each round shifted past the one before."""
    span = max(r[0] for r in records) - min(r[0] for r in records) + 1
    with open(path, "wb") as f:
        f.write(struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 65535, linktype))
        for k in range(times):
            shift = k * span
            f.write(b"".join(struct.pack("<IIII", s + shift, us, len(d), o) + d for s, us, o, d in records))


def peak_run(*args):
    """Exit status and peak resident memory (KiB) of one run of the tool."""
    p = subprocess.Popen([TOOL, *args], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(p.pid, 0)
    p.returncode = os.waitstatus_to_exitcode(status)
    return p.returncode, usage.ru_maxrss


def case_million_frames():
    source = os.path.join(CORPUS, "ac-pmkid-big-truncated.pcap")
    if not os.path.exists(source):
        print(f"{source} is not in the corpus")
        sys.exit(77)
    linktype, records = pcap_records(source, 1000)
    expect(len(records) == 1000, "fewer than a thousand frames")
    small, middle, big = (os.path.join(TMP, n) for n in ("thousand.pcap", "hundred-thousand.pcap", "million.pcap"))
    results = {}
    for path, times in ((small, 1), (middle, 100), (big, 1000)):
        write_repeated(path, linktype, records, times)
        for jobs in ("1", "4"):
            page = path + f".{jobs}.html"
            status, rss = peak_run("report", "-q", "-j", jobs, "-o", page, path)
            expect(status == 0, f"report {os.path.basename(path)} -j {jobs}: status {status}")
            results[(path, jobs)] = (os.path.getsize(page), rss)
            print(f"{os.path.basename(path)} ({os.path.getsize(path) >> 20} MB) -j {jobs}: page "
                  f"{os.path.getsize(page)} bytes, peak {rss} KiB")
        one, four = (open(path + f".{jobs}.html", "rb").read() for jobs in ("1", "4"))
        expect(one == four, f"{os.path.basename(path)}: the pages of -j 1 and -j 4 differ")
        if path != small:
            os.remove(path)
    for jobs in ("1", "4"):
        (small_size, small_rss), (middle_size, _), (big_size, big_rss) = (
            results[(p, jobs)] for p in (small, middle, big))
        # A thousand frames fill fewer buckets than a million; once they are
        # all in use the page stops growing.
        expect(big_size < small_size * 4, f"-j {jobs}: the page grew from {small_size} to {big_size} bytes")
        expect(big_size < middle_size * 1.2,
               f"-j {jobs}: the page grew from {middle_size} bytes for 100 000 frames to {big_size} for 1 000 000")
        expect(big_rss < small_rss * 1.5 + 16384, f"-j {jobs}: peak memory grew from {small_rss} to {big_rss} KiB")
    # Both pages show the same access points and stations: only the
    # counts differ.
    dom = dump_dom(big + ".1.html")
    _, stations = table_rows(dom, "station-table")
    expect(len(stations) == len(stats_of(small)["stations"]), "the million frames' stations")
    rate = figure_of(dom, "chart-rate")
    total = sum(int(p.attrs["data-frames"]) for p in rate.find_all("path", cls="layer"))
    expect(total == 1000000, f"the rate chart holds {total} frames")


def render_sample(capture, out):
    # Named as from the top of the source tree, as the README shows it.
    page = os.path.join(TMP, "sample.html")
    capture = os.path.abspath(capture)
    name = os.path.relpath(capture, SOURCE) if capture.startswith(SOURCE + os.sep) else capture
    r = subprocess.run([TOOL, "report", "-q", "-o", page, name], cwd=SOURCE, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE)
    expect(r.returncode == 0, f"report {name}: status {r.returncode}: {r.stderr.decode()}")
    height = page_height(page)
    expect(400 < height < 20000, f"page height {height}")
    screenshot(page, 1280, height, out)
    expect_not_blank(out, 1280)
    return out


def case_sample_screenshot():
    render_sample(SAMPLE, os.path.join(TMP, "report.png"))


CASES = {name[5:]: fn for name, fn in globals().items() if name.startswith("case_")}


def main():
    global TOOL, CORPUS, TMP
    if not os.path.exists(CHROMIUM):
        print("chromium is not installed (Debian's chromium package)")
        sys.exit(77)
    TOOL, CORPUS, case = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3]
    with tempfile.TemporaryDirectory() as tmp:
        TMP = tmp
        if case == "screenshot":
            out = os.path.abspath(sys.argv[4])
            render_sample(sys.argv[5] if len(sys.argv) > 5 else SAMPLE, out)
            print(f"wrote {out}")
            return
        CASES[case]()
    print(f"{case}: ok")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""The tool's files and limits: where -o writes, what a signal leaves
behind, how many captures a report holds open. One case per run:

    output_check.py TOOL CORPUS_DIR CASE
"""
import os
import resource
import shutil
import signal
import struct
import subprocess
import sys
import time
import unicodedata

from tool_files import run_cases, tmpfs_folder

TOOL = CORPUS = TMP = None
RAW = 105

# A beacon of "test" (SSID element 00 04 74657374), from 00:11:22:33:44:55.
BEACON = bytes.fromhex(
    "80000000" "ffffffffffff" "001122334455" "001122334455" "1000"
    "0000000000000000" "6400" "0104" "000474657374" "010482848b96" "030106")


def pcap(path, packets, linktype=RAW):
    with open(path, "wb") as f:
        f.write(struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 65535, linktype))
        for i, p in enumerate(packets):
            f.write(struct.pack("<IIII", 1000 + i, 0, len(p), len(p)) + p)
    return path


def run(*args, stdin=None, preexec_fn=None):
    return subprocess.run([TOOL, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, input=stdin,
                          preexec_fn=preexec_fn)


def expect(condition, message):
    if not condition:
        raise AssertionError(message)


def expect_status(r, status, what):
    expect(r.returncode == status, f"{what}: exit status {r.returncode}, expected {status}; stderr: {r.stderr!r}")


def temporaries(folder):
    return [n for n in os.listdir(folder) if ".wlandec-" in n]


def limit_open_files(count):
    def limit():
        resource.setrlimit(resource.RLIMIT_NOFILE, (count, count))
    return limit


# --- report: one capture open at a time -------------------------------------

def case_report_holds_one_capture_open_at_a_time():
    # 200 captures under a limit of 32 open files (the tool needs a few for
    # itself): each capture is closed after its statistics. Before, every
    # capture stayed open until the page was written ("Too many open files"
    # at the 29th here, at the 836th of 1,200 under `ulimit -n 1024`).
    folder = os.path.join(TMP, "many")
    os.mkdir(folder)
    names = []
    for i in range(200):
        names.append(pcap(os.path.join(folder, f"c{i:03d}.pcap"), [BEACON] * (1 + i % 3)))
    out = os.path.join(TMP, "many.html")
    r = run("report", "-q", "-o", out, *names, preexec_fn=limit_open_files(32))
    expect_status(r, 0, "report of 200 captures, 32 open files")
    expect(r.stderr == b"", r.stderr)
    page = open(out, encoding="utf-8").read()
    expect(all(os.path.basename(n) in page for n in names), "a capture is missing from the page")
    # The same page as without the limit.
    unlimited = run("report", "-q", *names)
    expect_status(unlimited, 0, "report of 200 captures")
    expect(unlimited.stdout.decode("utf-8") == page, "the page differs under the limit")
    # Streams, which cannot be opened twice, are read once: standard input
    # among files.
    with open(names[1], "rb") as f:
        r = subprocess.run([TOOL, "report", "-q", names[0], "-", names[2]], stdin=f, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, preexec_fn=limit_open_files(32))
    expect_status(r, 0, "report with standard input")
    expect(r.stdout.count(b"Frames") >= 1 and b"c002.pcap" in r.stdout, r.stdout[:200])


# --- -o: standard output, symbolic links --------------------------------------

def case_dash_is_standard_output():
    src = pcap(os.path.join(TMP, "x.pcap"), [BEACON] * 3)
    os.chdir(TMP)
    for command in (["json"], ["xml"], ["csv"], ["stats"], ["stats", "--json"], ["report"]):
        plain = run(*command, "-q", src)
        dash = run(*command, "-q", "-o", "-", src)
        expect_status(dash, 0, f"{command} -o -")
        expect(dash.stdout == plain.stdout and dash.stdout, f"{command} -o -: not the standard output")
        expect(not os.path.exists(os.path.join(TMP, "-")), f"{command} -o -: wrote a file named -")
    # A table to standard output when -o takes the statistics elsewhere;
    # both on standard output is a usage error.
    table = os.path.join(TMP, "table.txt")
    for option in ("--csv-aps", "--csv-stations"):
        r = run("stats", "-q", option, "-", "-o", table, src)
        expect_status(r, 0, f"{option} - -o FILE")
        expect(r.stdout.splitlines()[0].startswith((b"bssid,", b"address,")), r.stdout[:100])
        expect(open(table).read().startswith("Capture: "), "the statistics are not in -o FILE")
        r = run("stats", "-q", option, "-", src)
        expect_status(r, 2, f"{option} - without -o")
        expect(f"wlandec: {option} -: standard output holds the statistics; give -o FILE for them".encode()
               in r.stderr, r.stderr)
    r = run("stats", "-q", "--csv-aps", "-", "--csv-stations", "-", "-o", table, src)
    expect_status(r, 2, "both tables to standard output")
    # A file named "-" is written as ./-, and read as ./- it is not taken
    # for standard output (nor standard output for it).
    r = run("json", "-q", "-o", "./-", src)
    expect_status(r, 0, "-o ./-")
    expect(len(open(os.path.join(TMP, "-")).read().splitlines()) == 3, "./- was not written")
    shutil.copy(src, os.path.join(TMP, "-"))
    r = run("stats", "-q", "--csv-aps", "-", "-o", table, "./-")
    expect_status(r, 0, "--csv-aps - of the capture ./-")
    expect(r.stdout.startswith(b"bssid,"), r.stdout[:100])
    r = run("stats", "-q", "--csv-aps", "./-", "-o", table, "./-")
    expect_status(r, 2, "--csv-aps ./- of the capture ./-")
    expect(b"is the capture being read" in r.stderr, r.stderr)
    # Standard output that cannot be written fails as before.
    with open("/dev/full", "wb") as full:
        r = subprocess.run([TOOL, "json", "-q", "-o", "-", src], stdout=full, stderr=subprocess.PIPE)
    expect_status(r, 2, "-o - > /dev/full")
    expect(b"standard output: writing failed: No space left on device" in r.stderr, r.stderr)


def case_dangling_symlink_is_followed():
    # As a shell's redirection does: the file the link names is made, the
    # link stays a link. A live link's target is replaced, as before.
    src = pcap(os.path.join(TMP, "x.pcap"), [BEACON] * 3)
    os.mkdir(os.path.join(TMP, "results"))
    cases = {
        "relative": ("out.json", "results/out.json"),
        "absolute": ("abs.json", os.path.join(TMP, "results", "abs.json")),
        "chain": ("chain.json", "hop.json"),
    }
    os.symlink("results/chained.json", os.path.join(TMP, "hop.json"))
    for what, (link, points_to) in cases.items():
        path = os.path.join(TMP, link)
        os.symlink(points_to, path)
        for command in (["json"], ["stats"], ["report"]):
            r = run(*command, "-q", "-o", path, src)
            expect_status(r, 0, f"{what}: {command} -o dangling link")
            expect(os.path.islink(path) and os.readlink(path) == points_to, f"{what}: the link was replaced")
            expect(os.path.isfile(path), f"{what}: nothing written where the link points")
            os.unlink(os.path.realpath(path))
        r = run("json", "-q", "-o", path, src)
        expect(len(open(path).read().splitlines()) == 3, f"{what}: not the output")
        expect(temporaries(TMP) == [] and temporaries(os.path.join(TMP, "results")) == [], os.listdir(TMP))
    expect(os.path.isfile(os.path.join(TMP, "results", "chained.json")), "the chain's last file")
    # The stats tables through links too.
    aps = os.path.join(TMP, "aps.csv")
    os.symlink("results/aps-file.csv", aps)
    r = run("stats", "-q", "--csv-aps", aps, "-o", "/dev/null", src)
    expect_status(r, 0, "--csv-aps through a dangling link")
    expect(os.path.islink(aps) and open(aps).read().startswith("bssid,"), "the table went elsewhere")
    # A link into a folder that does not exist, or a loop: refused, nothing made.
    for what, target in (("missing folder", "no-such-folder/x.json"), ("loop", "loop.json")):
        path = os.path.join(TMP, "loop.json" if what == "loop" else "nowhere.json")
        os.symlink(target, path)
        before = sorted(os.listdir(TMP))
        r = run("json", "-q", "-o", path, src)
        expect_status(r, 2, what)
        want = b"No such file or directory" if what == "missing folder" else b"Too many levels of symbolic links"
        expect(want in r.stderr, r.stderr)
        expect(sorted(os.listdir(TMP)) == before and os.path.islink(path), f"{what}: {os.listdir(TMP)}")


# --- signals: no temporary output left behind ----------------------------------

def no_core_files():
    # Several of the signals dump core by default.
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def start_held_run(out, preexec_fn=no_core_files):
    """An xml run from a pipe that stays open: still going when signalled,
    its temporary output already made."""
    p = subprocess.Popen([TOOL, "xml", "-q", "-j", "1", "-", "-o", out], stdin=subprocess.PIPE,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, preexec_fn=preexec_fn)
    p.stdin.write(open(pcap(os.path.join(TMP, "held.pcap"), [BEACON] * 50), "rb").read())
    p.stdin.flush()
    folder = os.path.dirname(out)
    for _ in range(200):
        if temporaries(folder):
            break
        time.sleep(0.01)
    expect(temporaries(folder), "no temporary output while running")
    return p


def case_temporary_outputs_removed_on_every_ending_signal():
    out = os.path.join(TMP, "out.xml")
    open(out, "w").write("earlier results\n")
    ending = ["SIGHUP", "SIGINT", "SIGQUIT", "SIGTERM", "SIGUSR1", "SIGUSR2", "SIGALRM", "SIGVTALRM", "SIGPROF",
              "SIGXCPU", "SIGXFSZ", "SIGIO", "SIGPWR", "SIGSYS", "SIGTRAP", "SIGABRT", "SIGPIPE"]
    numbers = [getattr(signal, n) for n in ending if hasattr(signal, n)]
    numbers += [signal.SIGRTMIN, signal.SIGRTMIN + 5, signal.SIGRTMAX]
    for number in numbers:
        p = start_held_run(out)
        p.send_signal(number)
        p.wait(timeout=10)
        p.stdin.close()
        p.stderr.close()
        expect(p.returncode == -number, f"signal {number}: exit status {p.returncode}")
        expect(temporaries(TMP) == [], f"signal {number}: left {temporaries(TMP)}")
        expect(open(out).read() == "earlier results\n", f"signal {number}: the output changed")
    # A file size limit (ulimit -f) reached while writing: SIGXFSZ from the
    # kernel, the partial temporary file removed.
    big = pcap(os.path.join(TMP, "big.pcap"), [BEACON] * 4000)

    def small_files():
        no_core_files()
        resource.setrlimit(resource.RLIMIT_FSIZE, (65536, 65536))
    r = run("xml", "-q", "-o", out, big, preexec_fn=small_files)
    expect(r.returncode == -signal.SIGXFSZ, f"ulimit -f: exit status {r.returncode}, {r.stderr!r}")
    expect(temporaries(TMP) == [], f"ulimit -f: left {temporaries(TMP)}")
    expect(open(out).read() == "earlier results\n", "ulimit -f: the output changed")
    # A limit above the first growth of a file the parts are copied into
    # (MiBs of XML, one writer thread at -j 1, the mapping at -j 4): the text
    # meets it as a write would, and nothing is left either.
    bigger = pcap(os.path.join(TMP, "bigger.pcap"), [BEACON] * 40000)

    def limited_files():
        no_core_files()
        resource.setrlimit(resource.RLIMIT_FSIZE, (4 << 20, 4 << 20))
    shm = tmpfs_folder()
    try:
        for folder in [TMP] + ([shm] if shm else []):
            out = os.path.join(folder, "out.xml")
            open(out, "w").write("earlier results\n")
            for jobs in ("1", "4"):
                r = run("xml", "-q", "-j", jobs, "-o", out, bigger, preexec_fn=limited_files)
                what = f"ulimit -f -j {jobs} into {folder}"
                expect(r.returncode == -signal.SIGXFSZ, f"{what}: exit status {r.returncode}, {r.stderr!r}")
                expect(temporaries(folder) == [], f"{what}: left {temporaries(folder)}")
                expect(open(out).read() == "earlier results\n", f"{what}: the output changed")
    finally:
        if shm:
            shutil.rmtree(shm)


def case_unnamed_on_tmpfs_until_complete():
    # On tmpfs, where the text is copied into a mapping of the output, the
    # temporary file has no name while the run goes (no other process can
    # open it and cut it short under the mapping): the folder holds only the
    # earlier output, and a run ended by SIGKILL, which no handler sees,
    # leaves nothing behind. A whole run replaces the output, keeping its
    # permissions, at -j 1 and -j 4, with what a pipe gets.
    shm = tmpfs_folder()
    if not shm:
        print("unnamed_on_tmpfs_until_complete: skipped (no tmpfs)")
        sys.exit(77)
    try:
        out = os.path.join(shm, "out.xml")
        open(out, "w").write("earlier results\n")
        os.chmod(out, 0o640)
        p = subprocess.Popen([TOOL, "xml", "-q", "-j", "1", "-", "-o", out], stdin=subprocess.PIPE,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, preexec_fn=no_core_files)
        p.stdin.write(open(pcap(os.path.join(TMP, "held.pcap"), [BEACON] * 50), "rb").read())
        p.stdin.flush()
        fds = f"/proc/{p.pid}/fd"

        def unnamed_output():
            for fd in os.listdir(fds):
                try:
                    target = os.readlink(os.path.join(fds, fd))
                except OSError:
                    continue
                if target.startswith(shm + "/") and target.endswith("(deleted)"):
                    return target
            return None
        for _ in range(200):
            if unnamed_output():
                break
            time.sleep(0.01)
        expect(unnamed_output(), f"no unnamed output open while running: {os.listdir(fds)}")
        expect(os.listdir(shm) == ["out.xml"], f"named while running: {os.listdir(shm)}")
        p.kill()
        p.wait(timeout=10)
        p.stdin.close()
        p.stderr.close()
        expect(os.listdir(shm) == ["out.xml"], f"SIGKILL left {os.listdir(shm)}")
        expect(open(out).read() == "earlier results\n", "SIGKILL: the output changed")
        # Two captures: the second's text placed behind the first's.
        few = [pcap(os.path.join(TMP, "few.pcap"), [BEACON] * 300), pcap(os.path.join(TMP, "more.pcap"), [BEACON] * 9000)]
        for jobs in ("1", "4"):
            r = run("xml", "-q", "-j", jobs, "-o", out, *few)
            expect_status(r, 0, f"xml -j {jobs} into tmpfs")
            expect(open(out, "rb").read() == run("xml", "-q", *few).stdout, f"-j {jobs}: the output differs")
            expect(os.stat(out).st_mode & 0o777 == 0o640, f"-j {jobs}: mode {oct(os.stat(out).st_mode)}")
            expect(os.listdir(shm) == ["out.xml"], f"-j {jobs}: left {os.listdir(shm)}")
    finally:
        shutil.rmtree(shm)


def case_large_page_tmpfs_written_in_order():
    # A tmpfs of large pages (huge=within_size, where the tests may mount
    # one) is written in order, not copied into a mapping: the output is
    # what a pipe gets at any -j, and nothing but it is left in the folder.
    mounted = os.path.join(TMP, "huge")
    os.mkdir(mounted)
    if os.geteuid() != 0 or subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64m,huge=within_size", "tmpfs",
                                            mounted], stderr=subprocess.DEVNULL).returncode != 0:
        print("large_page_tmpfs_written_in_order: skipped (no tmpfs can be mounted here)")
        sys.exit(77)
    try:
        captures = [pcap(os.path.join(TMP, "a.pcap"), [BEACON] * 3000), pcap(os.path.join(TMP, "b.pcap"), [BEACON] * 7)]
        out = os.path.join(mounted, "out.xml")
        for jobs in ("1", "4", "15"):
            r = run("xml", "-q", "-j", jobs, "-o", out, *captures)
            expect_status(r, 0, f"xml -j {jobs} into a tmpfs of large pages")
            expect(open(out, "rb").read() == run("xml", "-q", *captures).stdout, f"-j {jobs}: the output differs")
            expect(os.listdir(mounted) == ["out.xml"], f"-j {jobs}: left {os.listdir(mounted)}")
    finally:
        subprocess.run(["umount", mounted])


def case_full_disk_fails_cleanly():
    # A file system too small for the output (a tmpfs of 512 KiB, where the
    # tests may mount one): "No space left on device" and exit status 2 at
    # any -j, never a signal from a page of a mapping, no file left under
    # the final name nor a temporary; an output that fits is whole.
    small = os.path.join(TMP, "small")
    os.mkdir(small)
    if os.geteuid() != 0 or subprocess.run(["mount", "-t", "tmpfs", "-o", "size=512k", "tmpfs", small],
                                           stderr=subprocess.DEVNULL).returncode != 0:
        print("full_disk_fails_cleanly: skipped (no tmpfs can be mounted here)")
        sys.exit(77)
    try:
        bigger = pcap(os.path.join(TMP, "bigger.pcap"), [BEACON] * 40000)
        few = pcap(os.path.join(TMP, "few.pcap"), [BEACON] * 100)
        out = os.path.join(small, "out.xml")
        for jobs in ("1", "4", "15"):
            r = run("xml", "-q", "-j", jobs, "-o", out, bigger)
            expect_status(r, 2, f"full disk -j {jobs}")
            expect(b"No space left on device" in r.stderr, r.stderr)
            expect(os.listdir(small) == [], f"full disk -j {jobs}: left {os.listdir(small)}")
            r = run("xml", "-q", "-j", jobs, "-o", out, few)
            expect_status(r, 0, f"a small output -j {jobs}")
            expect(open(out, "rb").read() == run("xml", "-q", few).stdout, f"a small output -j {jobs} differs")
            os.unlink(out)
    finally:
        subprocess.run(["umount", small])


def case_ignored_signals_stay_ignored():
    # Started ignoring SIGHUP (nohup) and SIGUSR1, the run goes on through
    # them and puts its output in place.
    out = os.path.join(TMP, "out.xml")

    def ignore():
        signal.signal(signal.SIGHUP, signal.SIG_IGN)
        signal.signal(signal.SIGUSR1, signal.SIG_IGN)
    p = start_held_run(out, preexec_fn=ignore)
    for number in (signal.SIGHUP, signal.SIGUSR1):
        p.send_signal(number)
    time.sleep(0.2)
    expect(p.poll() is None, f"an ignored signal ended the run: {p.returncode}")
    p.stdin.close()
    p.wait(timeout=10)
    expect(p.returncode == 0, f"exit status {p.returncode}: {p.stderr.read()!r}")
    p.stderr.close()
    expect(open(out).read().count("<Frame ") == 50, "the output is not complete")
    expect(temporaries(TMP) == [], os.listdir(TMP))


# --- format characters: visible in text for people, kept in data -----------------

def format_characters():
    """Each range of Unicode category Cf (by Python's own database): its
    first and last code point."""
    ranges, start = [], None
    for cp in range(0x110001):
        cf = cp <= 0x10FFFF and unicodedata.category(chr(cp)) == "Cf"
        if cf and start is None:
            start = cp
        elif not cf and start is not None:
            ranges.append((start, cp - 1))
            start = None
    return sorted({c for r in ranges for c in r})


def visible(text):
    """Format characters as the \\xHH of their UTF-8 bytes, the rest as it is."""
    return "".join("".join("\\x%02X" % b for b in ch.encode()) if unicodedata.category(ch) == "Cf" else ch
                   for ch in text)


def beacon(bssid, ssid):
    return (bytes.fromhex("80000000ffffffffffff") + bssid + bssid + bytes.fromhex("1000") + bytes(8) +
            bytes.fromhex("64000104") + bytes([0, len(ssid)]) + ssid + bytes.fromhex("010482848b96030106"))


def case_format_characters_shown_in_table_and_report():
    # SSIDs holding every range end of category Cf between letters, and a
    # file name with U+202E and U+200B: the stats table and the report show
    # them as escapes (no Cf character left in either), CSV and JSON keep
    # their bytes, and the characters around them are left alone.
    chars = format_characters()
    ssids = []
    for i in range(0, len(chars), 6):
        ssids.append("".join("a" + chr(c) for c in chars[i:i + 6]) + "z")
    expect(all(len(s.encode()) <= 32 for s in ssids), "an SSID too long")
    # Letters and symbols that are not format characters stay as they are.
    ssids.append("\u2010\u202f\u00e9\u0301\u4e2d\U0001f600")
    packets = [beacon(bytes([0, 0x11, 0x22, 0x33, 0x44, i]), s.encode()) for i, s in enumerate(ssids)]
    name = os.path.join(TMP, "rlo\u202elmth.exe\u200b.pcap")
    pcap(name, packets)
    shown_name = visible(os.path.basename(name))
    expect(shown_name == "rlo\\xE2\\x80\\xAElmth.exe\\xE2\\x80\\x8B.pcap", shown_name)

    table = run("stats", "-q", name)
    expect_status(table, 0, "stats")
    text = table.stdout.decode("utf-8")
    expect(text.startswith(f"Capture: {TMP}/{shown_name} (link type 105"), text[:200])
    for ssid in ssids:
        expect(f'"{visible(ssid)}"' in text, f"table lacks {visible(ssid)!r}")
    expect(not any(unicodedata.category(ch) == "Cf" for ch in text), "a format character in the table")

    page = run("report", "-q", name)
    expect_status(page, 0, "report")
    html = page.stdout.decode("utf-8")
    expect(not any(unicodedata.category(ch) == "Cf" for ch in html), "a format character in the report")
    expect(f"<title>wlandec report: {TMP}/{shown_name}</title>" in html, "the title")
    for ssid in ssids:
        expect(visible(ssid) in html, f"report lacks {visible(ssid)!r}")

    # The data formats keep the bytes.
    js = run("json", "-q", name).stdout.decode("utf-8")
    csv = run("csv", "-q", "--fields", "ssid", name).stdout.decode("utf-8")
    st = run("stats", "--json", "-q", name).stdout.decode("utf-8")
    for ssid in ssids:
        expect(ssid in js and ssid in csv and ssid in st, f"{ssid!r} changed in the data formats")
    expect(os.path.basename(name) in st, "the file name changed in stats --json")


CASES = {name[5:]: fn for name, fn in globals().items() if name.startswith("case_")}


def main():
    global TOOL, CORPUS
    TOOL, CORPUS = os.path.abspath(sys.argv[1]), sys.argv[2]
    run_cases(CASES, sys.argv[3], use_folder)


def use_folder(tmp):
    global TMP
    TMP = tmp


if __name__ == "__main__":
    main()

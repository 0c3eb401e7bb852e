"""tshark as the tool's checks run it, the one place they call it: its field
lines of a capture (lines), and the first occurrence of each field of every
frame, with tshark's FCS rule for frames whose capture header does not say
(raw 802.11, AVS) set as the tool found it, so that tshark then checks each
such FCS itself (frames). tshark is found on PATH."""
import shutil
import subprocess

TSHARK = shutil.which("tshark") or "tshark"


def available():
    """Whether tshark is installed: the checks beside it skip without it."""
    return shutil.which(TSHARK) is not None


def lines(path, fields, display_filter=None, options=(), check=False):
    """tshark's lines of the fields of every frame of path (of the frames the
    display filter shows), tab-separated, as tshark prints them; options go in
    front (-n, -o PREF, -E occurrence=f). A file cut in its last record makes
    tshark exit 2 with the frames before it printed: those count, unless
    check asks for a clean exit."""
    args = [TSHARK, "-r", path, *options]
    if display_filter is not None:
        args += ["-Y", display_filter]
    args += ["-T", "fields", "-E", "separator=\t"]
    for f in fields:
        args += ["-e", f]
    done = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if check and done.returncode != 0:
        raise RuntimeError(f"tshark failed on {path}: {done.stderr.decode('utf-8', 'replace').strip()}")
    return done.stdout.decode("utf-8", "replace").splitlines()


def frames(path, fields, assume_fcs=False):
    """frame number -> {field: value} (values as tshark prints them)."""
    options = ["-n", "-o", "wlan.check_checksum:TRUE", "-o", "wlan.check_fcs:" + ("TRUE" if assume_fcs else "FALSE"),
               "-E", "occurrence=f"]
    rows = {}
    for line in lines(path, fields, options=options):
        cols = line.split("\t")
        if len(cols) == len(fields):
            rows[int(cols[0])] = dict(zip(fields, cols))
    return rows


def tally():
    """What a check beside tshark gathers: its failures, how many values of
    each kind it compared (or left out by which rule), and the two functions
    that add to them: count(what, n=1) and fail(message)."""
    failures = []
    checked = {}

    def count(what, n=1):
        checked[what] = checked.get(what, 0) + n

    def fail(message):
        failures.append(message)

    return failures, checked, count, fail


def print_summary(failures, checked, last_line):
    """The end of a check beside tshark: the first 60 failures, how many
    values of each kind were compared, then last_line. The exit status."""
    for f in failures[:60]:
        print(f)
    if len(failures) > 60:
        print(f"... {len(failures)} failures in all")
    for what in sorted(checked):
        print(f"  {checked[what]:7d} {what}")
    print(last_line)
    return 1 if failures else 0

"""tshark as the tool's checks run it: the first occurrence of each field of
every frame, with tshark's FCS rule for frames whose capture header does not
say (raw 802.11, AVS) set as the tool found it, so that tshark then checks
each such FCS itself. tshark is found on PATH."""
import shutil
import subprocess

TSHARK = shutil.which("tshark") or "tshark"


def frames(path, fields, assume_fcs=False):
    """frame number -> {field: value} (values as tshark prints them)."""
    args = [TSHARK, "-r", path, "-n", "-o", "wlan.check_checksum:TRUE", "-o",
            "wlan.check_fcs:" + ("TRUE" if assume_fcs else "FALSE"), "-T", "fields",
            "-E", "occurrence=f", "-E", "separator=\t"]
    for f in fields:
        args += ["-e", f]
    out = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE).stdout.decode("utf-8", "replace")
    rows = {}
    for line in out.splitlines():
        cols = line.split("\t")
        if len(cols) == len(fields):
            rows[int(cols[0])] = dict(zip(fields, cols))
    return rows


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

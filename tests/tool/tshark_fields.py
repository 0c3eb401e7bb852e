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

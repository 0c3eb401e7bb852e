"""Places the tool's checks write outputs to."""
import os
import shutil
import subprocess
import sys
import tempfile


def tmpfs_folder():
    """A folder on tmpfs (where the tool copies parts into a mapped output),
    or None."""
    if not os.path.isdir("/dev/shm"):
        return None
    kind = subprocess.run(["stat", "-f", "-c", "%T", "/dev/shm"], stdout=subprocess.PIPE, text=True).stdout.strip()
    if kind != "tmpfs":
        return None
    return tempfile.mkdtemp(dir="/dev/shm", prefix="wlandec-test-")


def run_cases(cases, case, use_folder):
    """One case of a check script by its name, or every case ("all"), inside
    a temporary folder that use_folder(path) is told of first; then the
    line that says it passed."""
    with tempfile.TemporaryDirectory() as tmp:
        use_folder(tmp)
        for fn in cases.values() if case == "all" else [cases[case]]:
            fn()
    print(f"{case}: ok")


def check_main(script, programs=("tshark",)):
    """The main of a check script of TOOL CORPUS CASE: its case_ functions
    by name, skipped (CTest's 77) without the programs it compares with,
    TOOL, CORPUS and TMP (the case's folder) set in its globals."""
    for program in programs:
        if shutil.which(program) is None:
            print(f"{program} is not installed (scripts/install-deps installs it)")
            sys.exit(77)
    script["TOOL"], script["CORPUS"] = sys.argv[1], sys.argv[2]
    cases = {name[5:]: fn for name, fn in script.items() if name.startswith("case_")}
    run_cases(cases, sys.argv[3], lambda tmp: script.__setitem__("TMP", tmp))

"""Places the tool's checks write outputs to."""
import os
import subprocess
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

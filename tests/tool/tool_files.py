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

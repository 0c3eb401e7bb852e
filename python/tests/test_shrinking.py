"""A capture that shrinks while it is read is an error of its capture only:
DamagedCaptureError after the frames read before, the process going on, and
no signal handler of the library's left behind."""

from __future__ import annotations

import os
import signal
import struct
import subprocess
import sys

import pytest

import wlandec
from conftest import CLEAN, PYTHON_DIR, needs_capture

pytestmark = needs_capture

# A raw 802.11 beacon (link type 105): header, fixed fields, SSID "test".
BEACON = bytes.fromhex("80000000" "ffffffffffff" "001122334455" "001122334455" "1000"
                       "0000000000000000" "6400" "0104" "000474657374")
FRAMES = 4000


def length(i):
    return 60 + (i * 977) % 2941


def big_pcap(path):
    """About 6 MB of beacons padded to lengths from 60 to 3,000 bytes: more
    than the library reads at its opening."""
    out = [struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 262144, 105)]
    for i in range(FRAMES):
        frame = BEACON.ljust(length(i), b"\0")
        out.append(struct.pack("<IIII", 1600000000 + i, i, len(frame), len(frame)) + frame)
    with open(path, "wb") as f:
        f.write(b"".join(out))


@pytest.mark.parametrize("cut_to", [0, 3 << 20])
@pytest.mark.parametrize("threads", [1, 4])
def test_a_file_cut_while_open_raises_after_the_frames_before(tmp_path, cut_to, threads):
    path = tmp_path / "shrinking.pcap"
    big_pcap(path)
    numbers = []
    lengths = []
    with wlandec.open(path, threads=threads) as capture:
        os.truncate(path, cut_to)
        with pytest.raises(wlandec.DamagedCaptureError) as raised:
            for rows in capture.batches():
                numbers.extend(int(n) for n in rows["number"])
                lengths.extend(int(n) for n in rows["captured_length"])
        assert "the file shrank while it was read" in str(raised.value)
        assert f"damaged after frame {len(numbers)}" in str(raised.value)
        assert capture.damage is not None and "shrank" in capture.damage
    # The frames read before the cut, each as written.
    assert 0 < len(numbers) < FRAMES
    assert numbers == list(range(1, len(numbers) + 1))
    assert lengths == [length(i) for i in range(len(numbers))]
    # The process reads on: the same file, whole again.
    big_pcap(path)
    assert sum(len(rows) for rows in wlandec.open(path).batches()) == FRAMES


def test_the_library_leaves_bus_errors_to_their_default(tmp_path):
    # After a capture was read and closed, a NumPy memmap of a file that
    # shrank raises SIGBUS as it would without the library: nothing of the
    # library's answers it (no message, no exit status of its own).
    data = tmp_path / "data.bin"
    data.write_bytes(bytes(1 << 16))
    script = f"""
import os, numpy as np, wlandec
rows = sum(len(r) for r in wlandec.open({str(CLEAN)!r}).batches())
m = np.memmap({str(data)!r}, dtype=np.uint8, mode="r")
os.truncate({str(data)!r}, 0)
print(rows, flush=True)
print(int(m[-1]))
"""
    env = dict(os.environ, PYTHONPATH=PYTHON_DIR)
    r = subprocess.run([sys.executable, "-c", script], stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    assert r.returncode == -signal.SIGBUS, (r.returncode, r.stderr)
    assert int(r.stdout.split()[0]) > 0
    assert b"wlandec" not in r.stderr

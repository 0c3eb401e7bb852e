"""A live capture read from a named pipe: batches come soon after their frames."""

from __future__ import annotations

import os
import struct
import tempfile
import threading
import time

import pytest

import wlandec
from conftest import needs_capture

pytestmark = needs_capture

FRAMES = 400
INTERVAL = 0.02  # seconds between frames: 8 s in all
LATENESS = 0.5  # seconds a frame may reach Python after its write

# A Radiotap header of no fields in front of an ACK to 02:00:00:00:00:01.
RADIOTAP_ACK = bytes.fromhex("00000800" "00000000" "d4000000" "020000000001")


def _write_live(path: str, written: dict) -> None:
    with open(path, "wb", buffering=0) as pipe:
        pipe.write(struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 65535, 127))
        start = time.monotonic()
        for i in range(FRAMES):
            delay = start + i * INTERVAL - time.monotonic()
            if delay > 0:
                time.sleep(delay)
            pipe.write(struct.pack("<IIII", 1700000000 + i, 0, len(RADIOTAP_ACK), len(RADIOTAP_ACK)) + RADIOTAP_ACK)
            written[i + 1] = time.monotonic()


@pytest.mark.parametrize("threads", [1, 4])
def test_batches_of_a_pipe_come_as_its_frames_do(threads):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "live")
        os.mkfifo(path)
        written: dict = {}
        writer = threading.Thread(target=_write_live, args=(path, written))
        writer.start()
        arrived = []  # (monotonic time, frame number)
        try:
            with wlandec.open(path, threads=threads) as capture:
                for rows in capture.batches():
                    now = time.monotonic()
                    arrived.extend((now, int(n)) for n in rows["number"])
        finally:
            writer.join(timeout=60)
    assert [n for _, n in arrived] == list(range(1, FRAMES + 1))
    # The opening is not timed: only frames written once the first batch was in.
    first = arrived[0][0]
    late = [(t - written[n], n) for t, n in arrived if written[n] >= first]
    assert len(late) >= FRAMES // 2
    worst, frame = max(late)
    assert worst <= LATENESS, f"frame {frame} reached Python {worst:.3f} s after its write"

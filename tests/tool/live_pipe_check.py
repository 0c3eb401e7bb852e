"""A live capture through a pipe: each row shows soon after its frame.

A writer puts 400 frames into the tool's standard input over 8 seconds (one
every 20 ms, never pausing long, as a busy monitor interface does), pcap or
pcapng; a reader notes when each row comes out. Every frame written once
the first row is out (the tool's start-up is not timed) must show within
0.5 s of its write, and every frame must show once, in order.

    live_pipe_check.py TOOL CORPUS CASE   (CASE: a name below, or "all")
"""
import os
import struct
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pcapng_build  # noqa: E402
from tool_files import run_cases  # noqa: E402

FRAMES = 400
INTERVAL = 0.02  # seconds between frames: 8 s in all
LATENESS = 0.5  # seconds a row may come after its frame's write

# A Radiotap header of no fields (version 0, length 8, no present bits) in
# front of an ACK to 02:00:00:00:00:01 (frame control d4 00, duration 0).
RADIOTAP_ACK = bytes.fromhex("00000800" "00000000" "d4000000" "020000000001")
LINKTYPE_RADIOTAP = 127


def pcap_pieces():
    """The file header, then each frame's record."""
    header = struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 65535, LINKTYPE_RADIOTAP)
    records = [struct.pack("<IIII", 1700000000 + i, 0, len(RADIOTAP_ACK), len(RADIOTAP_ACK)) + RADIOTAP_ACK
               for i in range(FRAMES)]
    return header, records


def pcapng_pieces():
    """The section header and interface description, then each frame's
    enhanced packet block."""
    start = pcapng_build.Section()
    radio = start.interface(LINKTYPE_RADIOTAP, tsresol=9)
    front = pcapng_build.file_bytes([start])
    records = []
    for i in range(FRAMES):
        s = pcapng_build.Section()
        s.interface(LINKTYPE_RADIOTAP, tsresol=9)
        s.packet(radio, pcapng_build.timestamp(1700000000 + i, 0, tsresol=9), RADIOTAP_ACK)
        records.append(pcapng_build.file_bytes([s])[len(front):])
    return front, records


def frame_number(line, command):
    """The frame a row shows, or None for a line of no frame."""
    text = line.decode("utf-8", "replace")
    if command == "csv":
        head = text.split(",", 1)[0]
    else:
        prefix = '{"frame":'
        if not text.startswith(prefix):
            return None
        head = text[len(prefix):].split(",", 1)[0]
    return int(head) if head.isdigit() else None


def run_live(tool, command, pieces, jobs):
    front, records = pieces()
    proc = subprocess.Popen([tool, command, f"-j{jobs}", "-"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, bufsize=0)
    shown = []  # (monotonic time, frame number)

    def read_rows():
        rest = b""
        while True:
            data = os.read(proc.stdout.fileno(), 65536)
            if not data:
                return
            now = time.monotonic()
            rest += data
            *lines, rest = rest.split(b"\n")
            for line in lines:
                number = frame_number(line, command)
                if number is not None:
                    shown.append((now, number))

    reader = threading.Thread(target=read_rows)
    reader.start()
    written = {}
    fd = proc.stdin.fileno()
    try:
        os.write(fd, front)
        start = time.monotonic()
        for i, record in enumerate(records):
            delay = start + i * INTERVAL - time.monotonic()
            if delay > 0:
                time.sleep(delay)
            os.write(fd, record)
            written[i + 1] = time.monotonic()
    finally:
        proc.stdin.close()
    reader.join(timeout=60)
    proc.wait(timeout=60)
    errors = proc.stderr.read().decode("utf-8", "replace")
    assert proc.returncode == 0, f"{command} -j{jobs}: exit {proc.returncode}: {errors}"
    numbers = [n for _, n in shown]
    assert numbers == list(range(1, FRAMES + 1)), f"{command} -j{jobs}: rows {numbers[:10]}... of {len(numbers)}"
    first_out = shown[0][0]
    late = [(t - written[n], n) for t, n in shown if written[n] >= first_out]
    assert len(late) >= FRAMES // 2, f"{command} -j{jobs}: only {len(late)} frames written after the first row"
    worst, frame = max(late)
    print(f"{command} -j{jobs} {pieces.__name__}: {len(late)} rows timed, latest {worst:.3f} s after its write "
          f"(frame {frame})")
    assert worst <= LATENESS, f"{command} -j{jobs}: frame {frame} showed {worst:.3f} s after its write"


def main():
    tool, _corpus, case = sys.argv[1:4]
    cases = {
        "pcap_csv_one_thread": lambda: run_live(tool, "csv", pcap_pieces, 1),
        "pcap_json_threads": lambda: run_live(tool, "json", pcap_pieces, 4),
        "pcapng_json_one_thread": lambda: run_live(tool, "json", pcapng_pieces, 1),
        "pcapng_csv_threads": lambda: run_live(tool, "csv", pcapng_pieces, 4),
    }
    run_cases(cases, case, lambda _: None)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Speed of the Python package on one capture, beside the C reader, the
tool's json command and a loop of scapy's PcapReader over the same file.

    bench_frames.py CAPTURE [--tool build/tools/wlandec] [--reader build/bench/capture_read]
                            [--threads N] [--scapy-frames N] [--repeat R]

Prints, for one thread and for all cores: frames/s of
``wlandec.open(...).batches()`` (every batch taken, one column summed), of
``wlandec.frames_table`` (every column), of ``open(...).records(...)``
(dicts and named tuples of a few columns) and of ``Frame.to_dict()``, the C reader's and the tool's
``json -o /dev/null`` times when their programs are given (the reader is
looked for beside the tool's build), scapy's PcapReader over the first
``--scapy-frames`` frames (each packet dissected, as a loop over it does),
and the ratios. Each figure is the best of ``--repeat`` runs: a shared
machine's speed drifts from run to run.
"""

from __future__ import annotations

import argparse
import gc
import os
import subprocess
import sys
import time
from typing import Callable, List, Optional, Tuple

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))

import wlandec  # noqa: E402


def best(repeat: int, run: Callable[[], int]) -> Tuple[float, int]:
    """The shortest wall time of repeat runs, and the frames the run counted."""
    times: List[float] = []
    frames = 0
    for _ in range(repeat):
        gc.collect()
        start = time.perf_counter()
        frames = run()
        times.append(time.perf_counter() - start)
    return min(times), frames


def batches_run(path: str, threads: int) -> Callable[[], int]:
    def run() -> int:
        frames = 0
        with wlandec.open(path, threads=threads, damaged="ignore") as capture:
            for rows in capture.batches():
                frames += len(rows)
                rows["info"]["TotalBytes"].sum()
        return frames
    return run


def table_run(path: str, threads: int, columns: Optional[List[str]] = None) -> Callable[[], int]:
    def run() -> int:
        return len(wlandec.frames_table(path, columns=columns, threads=threads, damaged="ignore"))
    return run


RECORD_COLUMNS = ["frame", "time", "message", "MessageInfo.Bssid", "MessageInfo.SignalDbm"]


def records_run(path: str, threads: int, named: bool) -> Callable[[], int]:
    def run() -> int:
        frames = 0
        with wlandec.open(path, threads=threads, damaged="ignore") as capture:
            for _ in capture.records(RECORD_COLUMNS, named=named):
                frames += 1
        return frames
    return run


def to_dict_run(path: str, threads: int, limit: int) -> Callable[[], int]:
    def run() -> int:
        frames = 0
        with wlandec.open(path, threads=threads, damaged="ignore") as capture:
            for frame in capture:
                frame.to_dict()
                frames += 1
                if frames >= limit:
                    break
        return frames
    return run


def program_seconds(repeat: int, command: List[str]) -> Optional[float]:
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=False)
        times.append(time.perf_counter() - start)
        if done.returncode not in (0, 1):
            print(f"bench: {' '.join(command)} failed: {done.stderr.decode(errors='replace')}", file=sys.stderr)
            return None
    return min(times)


def reader_seconds(repeat: int, reader: str, path: str, threads: int) -> Optional[float]:
    """The C reader's own clock (it prints "N frames T s")."""
    times = []
    for _ in range(repeat):
        done = subprocess.run([reader, path, str(threads)], capture_output=True, text=True, check=False)
        fields = done.stdout.split()
        if done.returncode != 0 or len(fields) < 4:
            print(f"bench: {reader} failed: {done.stderr}", file=sys.stderr)
            return None
        times.append(float(fields[2]))
    return min(times)


def scapy_rate(path: str, limit: int) -> Optional[Tuple[float, int]]:
    try:
        import importlib
        importlib.import_module("scapy.layers.dot11")  # registers the Radiotap and 802.11 dissectors
        from scapy.utils import PcapReader
    except ImportError:
        print("bench: scapy is not installed (Debian: python3-scapy)", file=sys.stderr)
        return None
    frames = 0
    start = time.perf_counter()
    with PcapReader(path) as reader:
        for packet in reader:
            frames += 1
            if limit and frames >= limit:
                break
    seconds = time.perf_counter() - start
    return frames / seconds, frames


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("capture")
    parser.add_argument("--tool", help="the wlandec tool, for json -o /dev/null")
    parser.add_argument("--reader", help="the C reader (bench/capture_read); default: beside the tool's build")
    parser.add_argument("--threads", type=int, default=os.cpu_count() or 1, help="the all-cores count")
    parser.add_argument("--scapy-frames", type=int, default=20000, help="frames scapy reads (0: all)")
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()
    path, repeat, cores = args.capture, args.repeat, args.threads
    reader = args.reader
    if reader is None and args.tool:
        guess = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(args.tool))), "bench", "capture_read")
        reader = guess if os.access(guess, os.X_OK) else None

    info = wlandec.library_info()
    print(f"== Python package: {path}")
    print(f"libraries: {info.decoder}, {info.capture}")
    rows: List[Tuple[str, float, int]] = []
    figures = {}
    for threads in (1, cores):
        t, n = best(repeat, batches_run(path, threads))
        figures[("batches", threads)] = (t, n)
        rows.append((f"open().batches() -j{threads}", t, n))
        # Every column: the default ones are the frame facts alone.
        t, n = best(repeat, table_run(path, threads, wlandec.column_names(True)))
        figures[("table", threads)] = (t, n)
        rows.append((f"frames_table (all columns) -j{threads}", t, n))
    beacon_columns = ["time", "message", "MessageInfo.Bssid", "MessageInfo.Ssid", "MessageInfo.SignalDbm",
                      "MessageInfo.DsChannel"]
    t, n = best(repeat, table_run(path, cores, beacon_columns))
    rows.append((f"frames_table (6 columns) -j{cores}", t, n))
    for named in (False, True):
        t, n = best(repeat, records_run(path, cores, named))
        rows.append((f"records() {len(RECORD_COLUMNS)} columns, {'named tuples' if named else 'dicts'} -j{cores}",
                     t, n))
    t, n = best(1, to_dict_run(path, cores, 20000))
    rows.append((f"Frame.to_dict() ({n} frames) -j{cores}", t, n))
    frames = figures[("table", 1)][1]
    for threads in (1, cores):
        if reader:
            t = reader_seconds(repeat, reader, path, threads)
            if t:
                figures[("reader", threads)] = (t, frames)
                rows.append((f"C reader -j{threads}", t, frames))
        if args.tool:
            t = program_seconds(repeat, [args.tool, "json", "-q", "-j", str(threads), "-o", "/dev/null", path])
            if t:
                figures[("json", threads)] = (t, frames)
                rows.append((f"wlandec json -j{threads} > /dev/null", t, frames))
    scapy = scapy_rate(path, args.scapy_frames)

    print(f"{'run':40} {'seconds':>9} {'frames/s':>12}")
    for name, t, n in rows:
        print(f"{name:40} {t:9.3f} {n / t:12.0f}")
    if scapy:
        rate, n = scapy
        print(f"{'scapy PcapReader loop (' + str(n) + ' frames)':40} {n / rate:9.3f} {rate:12.0f}")
    for threads in (1, cores):
        if ("reader", threads) in figures:
            ratio = figures[("reader", threads)][0] / figures[("batches", threads)][0]
            print(f"batches() at {100 * ratio:.0f}% of the C reader's speed on {threads} thread(s)")
        if ("json", threads) in figures:
            ratio = figures[("table", threads)][0] / figures[("json", threads)][0]
            print(f"frames_table takes {ratio:.2f}x the time of wlandec json on {threads} thread(s)")
        if scapy:
            table_rate = frames / figures[("table", threads)][0]
            print(f"frames_table -j{threads} is {table_rate / scapy[0]:.0f}x scapy's PcapReader loop")
    return 0


if __name__ == "__main__":
    sys.exit(main())

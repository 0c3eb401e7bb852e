#!/usr/bin/env python3
"""wlandec.dask on LocalClusters of 1, 2, 4 and 8 worker processes, beside
the tool's own threads, over N copies of one capture.

    bench_dask.py CAPTURE [--copies 16] [--workers 1,2,4,8] [--tool build/tools/wlandec]
                  [--split-bytes '256 MiB'] [--repeat 2] [--folder DIR] [--link]

For each cluster: ``wlandec.dask.stats`` of the copies and
``wlandec.dask.read_frames(copies).shape`` (every partition built as a
DataFrame, then counted), in frames per second and against one worker; and
``wlandec stats -j N`` over the same files one after the other, and N
``wlandec stats -j 1`` processes sharing the files out (the same work with
no Dask at all: what the machine allows). The best of
``--repeat`` runs counts. Each cluster is warmed up first (libraries loaded
on every worker), so the figures hold no process start.

Two figures per run say what bounds it: ``busy`` is the share of the
workers' time spent in tasks (what is left is scheduling, transfers and
workers waiting for the last parts), ``task`` the mean seconds per part
(rising with the workers when they contend for memory bandwidth or share
cores with other load).

The copies are real files (``--link``: hard links, one file in the page
cache); the library paths come from WLANDEC_LIBRARY and
WLANDEC_CAPTURE_LIBRARY as for the package.
"""

from __future__ import annotations

import argparse
import logging
import os
import shutil
import subprocess
import sys
import tempfile
import time
from typing import Any, Callable, Dict, List, Tuple

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))

import wlandec  # noqa: E402
import wlandec.dask as wdask  # noqa: E402


def _warm() -> str:
    import wlandec as w
    return str(w.library_info().capture)


def _timed(run: Callable[[], Any], repeat: int, client: Any) -> Tuple[float, Any, float, float]:
    """Best wall time of repeat runs, the last result, and for the best run
    the workers' busy share and mean task seconds (from the task stream)."""
    from distributed import get_task_stream
    best: Tuple[float, Any, float, float] = (float("inf"), None, 0.0, 0.0)
    workers = len(client.scheduler_info()["workers"])
    for _ in range(repeat):
        with get_task_stream(client) as stream:
            start = time.perf_counter()
            result = run()
            wall = time.perf_counter() - start
        spans = [sum(s["stop"] - s["start"] for s in t["startstops"] if s["action"] == "compute")
                 for t in stream.data]
        parts = [d for t, d in zip(stream.data, spans) if "stats-part" in str(t["key"]) or "read-frames" in str(t["key"])]
        busy = sum(spans) / (workers * wall) if wall > 0 else 0.0
        task = sum(parts) / len(parts) if parts else 0.0
        if wall < best[0]:
            best = (wall, result, busy, task)
    return best


def _tool_time(tool: str, paths: List[str], jobs: int, repeat: int) -> float:
    best = float("inf")
    for _ in range(repeat):
        start = time.perf_counter()
        for path in paths:
            done = subprocess.run([tool, "stats", "--json", "-q", "-j", str(jobs), path], stdout=subprocess.DEVNULL,
                                  stderr=subprocess.PIPE, check=False)
            if done.returncode not in (0, 1):
                raise SystemExit(f"bench: {tool} stats failed: {done.stderr.decode(errors='replace')}")
        best = min(best, time.perf_counter() - start)
    return best


def _tool_processes_time(tool: str, paths: List[str], processes: int, repeat: int) -> float:
    """The files shared out to that many `wlandec stats -j 1` processes at
    once: the same work with no Dask at all, the ceiling of the scaling."""
    from concurrent.futures import ThreadPoolExecutor

    def one(path: str) -> int:
        return subprocess.run([tool, "stats", "--json", "-q", "-j", "1", path], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, check=False).returncode

    best = float("inf")
    for _ in range(repeat):
        start = time.perf_counter()
        with ThreadPoolExecutor(processes) as pool:
            codes = list(pool.map(one, paths))
        if any(c not in (0, 1) for c in codes):
            raise SystemExit(f"bench: {tool} stats failed")
        best = min(best, time.perf_counter() - start)
    return best


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("capture")
    parser.add_argument("--copies", type=int, default=16)
    parser.add_argument("--workers", default="1,2,4,8")
    parser.add_argument("--tool", default=None, help="the wlandec tool (default: build/tools/wlandec if there)")
    parser.add_argument("--split-bytes", default="256 MiB")
    parser.add_argument("--repeat", type=int, default=2)
    parser.add_argument("--folder", help="where the copies go (default: a temporary folder, removed after)")
    parser.add_argument("--link", action="store_true", help="hard links instead of copies")
    args = parser.parse_args()

    from distributed import Client, LocalCluster

    counts = [int(w) for w in args.workers.split(",") if w]
    tool = args.tool or os.path.join(os.path.dirname(os.path.dirname(HERE)), "build", "tools", "wlandec")
    if not os.path.exists(tool):
        tool = None
    frames_each = wlandec.Stats.open(args.capture).frames
    size = os.path.getsize(args.capture)
    own = args.folder is None
    folder = tempfile.mkdtemp(prefix="wlandec-bench-dask-") if own else args.folder
    os.makedirs(folder, exist_ok=True)
    try:
        paths = []
        for i in range(args.copies):
            target = os.path.join(folder, f"copy-{i:03d}.pcap")
            if not os.path.exists(target):
                (os.link if args.link else shutil.copyfile)(args.capture, target)
            paths.append(target)
        total = frames_each * args.copies
        parts = len(wdask.parts(paths, args.split_bytes, scheduler="threads"))
        print(f"{args.copies} {'links' if args.link else 'copies'} of {args.capture} ({frames_each:,} frames, "
              f"{size / 1e6:.1f} MB): {total:,} frames in {parts} parts (split {args.split_bytes}); "
              f"{os.cpu_count()} cores, load average {os.getloadavg()[0]:.1f} at the start")
        rows: List[Dict[str, Any]] = []
        for n in counts:
            with LocalCluster(n_workers=n, threads_per_worker=1, processes=True, dashboard_address=":0",
                              silence_logs=logging.ERROR) as cluster, Client(cluster) as client:
                client.run(_warm)
                s_wall, s_result, s_busy, s_task = _timed(
                    lambda: wdask.stats(paths, args.split_bytes, scheduler=client), args.repeat, client)
                if s_result["frames"] != total:
                    raise SystemExit(f"bench: stats counted {s_result['frames']} frames, not {total}")
                f_wall, f_result, f_busy, f_task = _timed(
                    lambda: wdask.read_frames(paths, split_bytes=args.split_bytes, scheduler=client).shape[0]
                    .compute(scheduler=client), args.repeat, client)
                if f_result != total:
                    raise SystemExit(f"bench: read_frames gave {f_result} rows, not {total}")
            t_wall = _tool_time(tool, paths, n, args.repeat) if tool else float("nan")
            p_wall = _tool_processes_time(tool, paths, n, args.repeat) if tool else float("nan")
            rows.append({"n": n, "stats": s_wall, "stats_busy": s_busy, "stats_task": s_task, "frames": f_wall,
                         "frames_busy": f_busy, "frames_task": f_task, "tool": t_wall, "processes": p_wall})
            print(f"  {n} workers done", file=sys.stderr, flush=True)

        base = rows[0]
        head = (f"{'workers':>7} | {'stats s':>8} {'frames/s':>10} {'speed-up':>8} {'busy':>5} {'task s':>6} | "
                f"{'shape s':>8} {'frames/s':>10} {'speed-up':>8} {'busy':>5} {'task s':>6} | "
                f"{'tool -j s':>9} {'frames/s':>10} {'speed-up':>8} | {'N tools s':>9} {'speed-up':>8}")
        print(head)
        print("-" * len(head))
        for r in rows:
            print(f"{r['n']:>7} | {r['stats']:8.2f} {total / r['stats']:10,.0f} {base['stats'] / r['stats']:7.2f}x "
                  f"{r['stats_busy']:5.0%} {r['stats_task']:6.2f} | "
                  f"{r['frames']:8.2f} {total / r['frames']:10,.0f} {base['frames'] / r['frames']:7.2f}x "
                  f"{r['frames_busy']:5.0%} {r['frames_task']:6.2f} | "
                  f"{r['tool']:9.2f} {total / r['tool']:10,.0f} {base['tool'] / r['tool']:7.2f}x | "
                  f"{r['processes']:9.2f} {base['processes'] / r['processes']:7.2f}x")
        print(f"load average {os.getloadavg()[0]:.1f} at the end (other work on the machine lowers the figures)")
    finally:
        if own:
            shutil.rmtree(folder, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())

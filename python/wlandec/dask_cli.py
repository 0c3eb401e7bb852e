"""wlandec-dask: captures decoded on a Dask cluster, from the shell.

    wlandec-dask stats [--scheduler ADDRESS] FILES...
    wlandec-dask frames [--scheduler ADDRESS] -o OUT_DIR [--format jsonl|csv] FILES...

``stats`` writes the JSON ``wlandec stats --json`` writes, for all the files
taken one after the other; ``frames`` writes one JSON Lines or CSV file per
partition into OUT_DIR (see :func:`wlandec.dask.write_frames`). With
``--scheduler`` the work goes to that cluster's scheduler (its workers must
see the files under the same paths); without it, to a local cluster of one
worker process per core. Exit status as the tool's: 0, 1 when a file is
damaged (everything readable was used, the damage reported on standard
error), 2 for a usage error or a file that cannot be read as a capture.
"""

from __future__ import annotations

import argparse
import contextlib
import logging
import os
import sys
from typing import Any, Dict, Iterator, List, Optional

PROG = "wlandec-dask"


def _parser() -> argparse.ArgumentParser:
    common = argparse.ArgumentParser(add_help=False)
    common.add_argument("--scheduler", metavar="ADDRESS",
                        help="a Dask scheduler's address (tcp://host:8786); default: a local cluster")
    common.add_argument("--workers", type=int, metavar="N",
                        help="worker processes of the local cluster (default: one per core)")
    common.add_argument("--split-bytes", default="256 MiB", metavar="SIZE",
                        help="cut plain pcap and pcapng files larger than this into parts of about this size "
                             "(bytes, or '64 MiB'; default 256 MiB)")
    common.add_argument("-j", "--jobs", type=int, default=1, metavar="N",
                        help="decoding threads of each task (default 1: Dask runs a task per worker thread)")
    common.add_argument("--fcs", choices=("auto", "yes", "no"), default="auto",
                        help="for frames whose capture header does not say whether they end in an FCS")
    common.add_argument("--frames", metavar="LIST", help="only these frame numbers of each file (10-20,5,100-)")
    for name, help_text in (("type", "only frames of this type (mgmt, ctrl, data, ext)"),
                            ("subtype", "only frames of this message (name or code)"),
                            ("bssid", "only frames of this BSSID"), ("ssid", "only frames whose SSID is TEXT"),
                            ("address", "only frames with this address"),
                            ("bpf", "only frames the libpcap filter takes")):
        common.add_argument(f"--{name}", help=help_text)
    common.add_argument("files", nargs="+", metavar="FILE", help="capture files (pcap or pcapng)")

    parser = argparse.ArgumentParser(prog=PROG, description="Captures decoded on a Dask cluster.")
    commands = parser.add_subparsers(dest="command", metavar="COMMAND", required=True)
    commands.add_parser("stats", parents=[common], help="the statistics of all the files, as JSON",
                        description="The statistics of all the files taken one after the other, as the JSON "
                                    "`wlandec stats --json` writes (its file: the first file).")
    frames = commands.add_parser("frames", parents=[common], help="the frames, a file per partition",
                                 description="The frames of the files, one JSON Lines or CSV file per "
                                             "partition in OUT_DIR (never over an existing file).")
    frames.add_argument("-o", "--output", required=True, metavar="OUT_DIR", help="the folder to write into")
    frames.add_argument("--format", choices=("jsonl", "csv"), default="jsonl", help="default: jsonl")
    frames.add_argument("--columns", metavar="LIST",
                        help="a comma list of wlandec.frames_table columns or groups (default: the tool's json "
                             "members)")
    return parser


def _open_options(args: argparse.Namespace) -> Dict[str, Any]:
    options: Dict[str, Any] = {"threads": args.jobs, "fcs": args.fcs}
    for name in ("frames", "type", "subtype", "bssid", "ssid", "address", "bpf"):
        value = getattr(args, name)
        if value is not None:
            options[name] = value
    return options


@contextlib.contextmanager
def _client(args: argparse.Namespace) -> Iterator[Any]:
    from distributed import Client, LocalCluster
    if args.scheduler:
        with Client(args.scheduler) as client:
            yield client
        return
    workers = args.workers or os.cpu_count() or 1
    with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, dashboard_address=":0",
                      silence_logs=logging.ERROR) as cluster, Client(cluster) as client:
        yield client


def _say(message: str) -> None:
    print(f"{PROG}: {message}", file=sys.stderr)


def main(argv: Optional[List[str]] = None) -> int:
    """The command; returns its exit status."""
    parser = _parser()
    args = parser.parse_args(argv)
    if args.workers is not None and args.workers < 1:
        parser.error("--workers takes a count of at least 1")
    if args.jobs < 0:
        parser.error("--jobs takes a count (0: all cores)")

    import wlandec
    from wlandec import dask as wdask

    damage: List[str] = []
    try:
        # Wrong options and (for a local cluster) missing files are told
        # before any worker starts.
        wdask._check_options(_open_options(args), PROG)
        wdask._split_bytes(args.split_bytes)
        if not args.scheduler:
            for path in args.files:
                if not os.path.exists(path):
                    raise wlandec.CaptureFileNotFoundError(f"{path}: no such file", path)
        with _client(args) as client:
            if args.command == "stats":
                merged, damages = wdask._gather_stats(args.files, args.split_bytes, wdask.DEFAULT_SPLIT_EVERY,
                                                      client, _open_options(args))
                sys.stdout.write(merged.json())
                sys.stdout.flush()
                damage = [m for _, m in damages]
            else:
                columns = [c for c in args.columns.split(",") if c] if args.columns else None
                written = wdask.write_frames(args.files, args.output, args.format, columns, args.split_bytes,
                                             damaged="ignore", scheduler=client, **_open_options(args))
                damage = [w.damage for w in written if w.damage is not None]
                frames = sum(w.frames for w in written)
                _say(f"{frames} frames of {len(args.files)} capture(s) in {len(written)} file(s) under "
                     f"{args.output}")
    except (wlandec.Error, OSError, TimeoutError) as e:
        # A wrong option, a file that cannot be read as a capture or
        # written, a scheduler that cannot be reached.
        text = str(e)
        _say(text[len("wlandec: "):] if text.startswith("wlandec: ") else text)
        return 2
    for message in damage:
        _say(message)
    return 1 if damage else 0


if __name__ == "__main__":
    sys.exit(main())

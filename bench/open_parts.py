#!/usr/bin/env python3
"""Opens parts of one capture in one process and holds them all open at
once, as a Dask worker with that many tasks in flight does: parts of equal
record counts cut on the library's index (wlandec_capture_index, as the
Dask planner cuts them, the planner's own cuts following bytes, which a file
of mostly interface descriptions leaves few of), each opened as
wlandec.dask opens a part (its place in the file, the whole file's FCS
verdicts), one batch read from each. Run under
/usr/bin/time -v for the process's peak memory (scripts/measure-interface-memory).

Usage: open_parts.py CAPTURE [PARTS] [ORDER]
  PARTS  how many parts (default 36)
  ORDER  "forward" (default) or "reverse": the order the parts are opened in

Prints the parts opened, the rows read and the peak resident size the
process itself saw (ru_maxrss).
"""
import os
import resource
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "python"))
import wlandec.dask as wd  # noqa: E402


def main() -> int:
    if not 2 <= len(sys.argv) <= 4:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    path = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 36
    order = sys.argv[3] if len(sys.argv) > 3 else "forward"
    entries, records, verdicts = wd._index(path, 1, {})
    st = os.stat(path)
    cuts = [len(entries) * k // count for k in range(count)] + [len(entries)]
    planned = []
    for k in range(count):
        first, after = cuts[k], cuts[k + 1]
        start = 0 if k == 0 else int(entries["offset"][first])
        end = int(entries["offset"][after]) if after < len(entries) else 0
        planned.append(wd.Part(path, start, end, int(entries["frame"][first]), verdicts, st.st_size,
                               st.st_mtime_ns, (end or st.st_size) - start, after - first, k))
    if order == "reverse":
        planned = planned[::-1]
    captures = []
    rows = 0
    for part in planned:
        capture = wd._open_part(part, {})
        batch = capture.read_batch()
        rows += 0 if batch is None else len(batch)
        captures.append(capture)
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    print(f"{len(captures)} parts open, {rows} rows read, peak {peak // 1024} MB")
    return 0


if __name__ == "__main__":
    sys.exit(main())

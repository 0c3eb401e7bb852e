#!/usr/bin/env python3
"""Writes the column reference of python/README.md from the capture
library's column table (wlandec_frame_row_fields), between its markers.

  scripts/column-reference.py           rewrite the README's reference
  scripts/column-reference.py --check   exit 1 when it differs from the table

The package and libraries are found as the package finds them
(WLANDEC_CAPTURE_LIBRARY, WLANDEC_LIBRARY, or the build folder).
"""

from __future__ import annotations

import os
import struct
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
README = os.path.join(ROOT, "python", "README.md")
BEGIN = "<!-- column reference: written by scripts/column-reference.py from the column table -->"
END = "<!-- end of the column reference -->"


def _cell(text: str) -> str:
    return text.replace("|", "\\|")


def _python_types(wlandec) -> dict:
    """Each column's type in frames_table, as pandas names it: the dtypes of
    the table of a capture of no frames."""
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "empty.pcap")
        with open(path, "wb") as f:
            f.write(struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 65535, 105))
        table = wlandec.frames_table(path, wlandec.column_names(True))
    named = {"category": "Categorical", "object": "object (tuples)", "boolean": "boolean (NA)", "Int32": "Int32 (NA)"}
    return {name: named.get(str(dtype), str(dtype)) for name, dtype in table.dtypes.items()}


def reference() -> str:
    """The reference's lines between the markers."""
    sys.path.insert(0, os.path.join(ROOT, "python"))
    import wlandec
    from wlandec._capture import column_table

    rows = {}
    for c in column_table():
        rows.setdefault(c.name, c)
        if c.json_path is not None:
            rows.setdefault(c.json_path, c)
    defaults = set(wlandec.column_names())
    records = set(wlandec.column_names(records=True)) - defaults
    types = _python_types(wlandec)
    lines = ["| Column | Kind | Missing | In | Python | Meaning |", "|---|---|---|---|---|---|"]
    for name in wlandec.column_names(True):
        c = rows[name]
        kind = c.kind
        if c.labels:
            kind += ": " + ", ".join(f"{i} {label}" for i, label in enumerate(c.labels) if label is not None)
        where = "default" if name in defaults else ("records" if name in records else "on request")
        lines.append(f"| `{name}` | {_cell(kind)} | {'NA' if c.nullable else ''} | {where} | "
                     f"{_cell(types[name])} | {_cell(c.description)} |")
    return "\n".join(lines) + "\n"


def readme_part(text: str) -> str:
    start = text.index(BEGIN) + len(BEGIN) + 1
    return text[start:text.index(END)]


def main(argv: list) -> int:
    with open(README, encoding="utf-8") as f:
        text = f.read()
    want = reference()
    if "--check" in argv:
        if readme_part(text) != want:
            print("python/README.md: the column reference differs from the column table; "
                  "run scripts/column-reference.py", file=sys.stderr)
            return 1
        return 0
    start = text.index(BEGIN) + len(BEGIN) + 1
    text = text[:start] + want + text[text.index(END):]
    with open(README, "w", encoding="utf-8") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

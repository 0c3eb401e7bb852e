"""Where the tests find the libraries, the tool and the captures.

Run from a source tree: the build folder is WLANDEC_BUILD_DIR or build/
beside python/. WLANDEC_LIBRARY, WLANDEC_CAPTURE_LIBRARY and WLANDEC_TOOL,
when set (CTest sets them), win. The package is imported from python/
unless WLANDEC_TEST_INSTALLED=1 asks for the installed one.
"""

from __future__ import annotations

import glob
import json
import os
import subprocess
import sys
from typing import Dict, List, Optional

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
PYTHON_DIR = os.path.dirname(HERE)
SOURCE_DIR = os.path.dirname(PYTHON_DIR)
BUILD_DIR = os.environ.get("WLANDEC_BUILD_DIR") or os.path.join(SOURCE_DIR, "build")
CAPTURES_DIR = os.path.join(SOURCE_DIR, "tests", "data", "captures")
INCLUDE_DIR = os.path.join(SOURCE_DIR, "include", "wlandec")

if os.environ.get("WLANDEC_TEST_INSTALLED") != "1":
    sys.path.insert(0, PYTHON_DIR)


def _first(patterns: List[str]) -> Optional[str]:
    for pattern in patterns:
        hits = sorted(glob.glob(os.path.join(BUILD_DIR, pattern)))
        if hits:
            return hits[0]
    return None


if not os.environ.get("WLANDEC_LIBRARY"):
    found = _first(["src/libwlandec.so"])
    if found:
        os.environ["WLANDEC_LIBRARY"] = found
if not os.environ.get("WLANDEC_CAPTURE_LIBRARY"):
    found = _first(["capture/libwlandec-capture.so", "*/libwlandec-capture.so",
                    "*/*/libwlandec-capture.so"])
    if found:
        os.environ["WLANDEC_CAPTURE_LIBRARY"] = found

TOOL = os.environ.get("WLANDEC_TOOL") or os.path.join(BUILD_DIR, "tools", "wlandec")
CORPUS = sorted(glob.glob(os.path.join(CAPTURES_DIR, "*.pcap")) + glob.glob(os.path.join(CAPTURES_DIR, "*.pcapng")))


def corpus_ids() -> List[str]:
    return [os.path.basename(p) for p in CORPUS]


needs_capture = pytest.mark.skipif(
    not os.environ.get("WLANDEC_CAPTURE_LIBRARY") and not os.environ.get("WLANDEC_REQUIRE_CAPTURE"),
    reason="libwlandec-capture not built (set WLANDEC_CAPTURE_LIBRARY)")
needs_tool = pytest.mark.skipif(not os.path.exists(TOOL), reason=f"the wlandec tool is not at {TOOL}")

_tool_cache: Dict[tuple, subprocess.CompletedProcess] = {}


def run_tool(*args: str) -> subprocess.CompletedProcess:
    """The tool's output (cached: several tests read the same runs)."""
    key = tuple(args)
    if key not in _tool_cache:
        _tool_cache[key] = subprocess.run([TOOL, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
    done = _tool_cache[key]
    assert done.returncode in (0, 1), f"wlandec {' '.join(args)}: status {done.returncode}: {done.stderr!r}"
    return done


def tool_json(path: str, *options: str) -> List[dict]:
    import decimal
    out = run_tool("json", *options, path).stdout.decode("utf-8")
    return [json.loads(line, parse_float=decimal.Decimal) for line in out.splitlines()]

# A large capture the library reads to its end, and one the file cuts short.
CLEAN = os.path.join(CAPTURES_DIR, "ac-wep-64-ptw-01.pcap")
TRUNCATED = os.path.join(CAPTURES_DIR, "ac-pmkid-big-truncated.pcap")
TRUNCATED_FRAMES = 20056

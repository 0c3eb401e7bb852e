"""Errors: Python exceptions of the right kind with the library's message."""

from __future__ import annotations

import ctypes
import os
import struct
import subprocess
import sys
import warnings

import pytest

import wlandec
from conftest import CLEAN, PYTHON_DIR, TRUNCATED, TRUNCATED_FRAMES, needs_capture

pytestmark = needs_capture


def library_message(path, **options):
    """What wlandec_capture_open itself says about path."""
    from wlandec import _capture, _native
    lib = _native.capture().cdll
    opts = _capture.open_options(**options)
    handle = ctypes.c_void_p()
    error = ctypes.create_string_buffer(1024)
    rc = lib.wlandec_capture_open(os.fsencode(path), opts.pointer, ctypes.byref(handle), error, 1024)
    if handle.value:
        lib.wlandec_capture_close(handle)
    return rc, error.value.decode()


def pcap(linktype, frames):
    out = struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 65535, linktype)
    for i, f in enumerate(frames):
        out += struct.pack("<IIII", i, 0, len(f), len(f)) + f
    return out


@pytest.fixture
def files(tmp_path):
    made = {
        "empty": b"",
        "text": b"this is no capture at all\n" * 10,
        "cut header": pcap(105, [])[:13],
        "ethernet": pcap(1, [bytes(60)]),
    }
    paths = {}
    for name, data in made.items():
        p = tmp_path / (name.replace(" ", "-") + ".pcap")
        p.write_bytes(data)
        paths[name] = str(p)
    paths["missing"] = str(tmp_path / "no-such-file.pcap")
    return paths


CALLS = {
    "open": lambda p: list(wlandec.open(p)),
    "frames_table": lambda p: wlandec.frames_table(p),
    "stats": lambda p: wlandec.stats(p),
    "index": lambda p: wlandec.index(p),
}


@pytest.mark.parametrize("call", sorted(CALLS))
@pytest.mark.parametrize("name, error, also", [
    ("missing", wlandec.CaptureFileNotFoundError, FileNotFoundError),
    ("empty", wlandec.NotACaptureError, wlandec.CaptureError),
    ("text", wlandec.NotACaptureError, wlandec.CaptureError),
    ("cut header", wlandec.NotACaptureError, wlandec.CaptureError),
])
def test_files_that_are_not_captures(files, call, name, error, also):
    with pytest.raises(error) as caught:
        CALLS[call](files[name])
    assert isinstance(caught.value, also) and isinstance(caught.value, wlandec.Error)
    rc, message = library_message(files[name])
    assert message and str(caught.value) == message
    # Its own code for a missing file (WLANDEC_CAPTURE_ENOENT), EOPEN for the rest.
    assert caught.value.code == rc == (-8 if name == "missing" else -2) and caught.value.path == files[name]


@pytest.mark.parametrize("call", ["open", "frames_table", "stats"])
def test_a_link_type_the_library_does_not_adapt(files, call):
    with pytest.raises(wlandec.LinkTypeError) as caught:
        CALLS[call](files["ethernet"])
    rc, message = library_message(files["ethernet"])
    assert rc == -3 and str(caught.value) == message and "link type 1" in message
    # Passed unchanged under a kind, the packets are decoded.
    assert len(wlandec.frames_table(files["ethernet"], kind="none")) == 1


def test_a_damaged_file_gives_its_frames_then_raises():
    numbers = []
    with pytest.raises(wlandec.DamagedCaptureError) as caught:
        with wlandec.open(TRUNCATED) as capture:
            for frame in capture:
                numbers.append(frame.number)
    assert numbers == list(range(1, TRUNCATED_FRAMES + 1))
    message = str(caught.value)
    assert "damaged after frame 20056" in message and TRUNCATED in message


def test_damaged_policies():
    with pytest.raises(wlandec.DamagedCaptureError) as caught:
        wlandec.frames_table(TRUNCATED, columns=["frame"])
    assert len(caught.value.partial) == TRUNCATED_FRAMES
    with pytest.warns(wlandec.DamagedCaptureWarning, match="damaged after frame 20056"):
        table = wlandec.frames_table(TRUNCATED, columns=["frame"], damaged="warn")
    assert len(table) == TRUNCATED_FRAMES
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert len(wlandec.frames_table(TRUNCATED, columns=["frame"], damaged="ignore")) == TRUNCATED_FRAMES
        with wlandec.open(TRUNCATED, damaged="ignore") as capture:
            assert sum(len(b) for b in capture.batches()) == TRUNCATED_FRAMES
            assert "damaged after frame 20056" in capture.damage
    with pytest.raises(wlandec.DamagedCaptureError) as caught:
        wlandec.stats(TRUNCATED)
    assert caught.value.partial["frames"] == TRUNCATED_FRAMES
    assert wlandec.stats(TRUNCATED, damaged="ignore") == caught.value.partial


@pytest.mark.parametrize("options, message", [
    ({"fcs": "maybe"}, "fcs must be"),
    ({"threads": -1}, "threads must be"),
    ({"kind": 9}, "kind 9"),
    ({"trailer_mode": 3}, "trailer_mode goes with kind"),
    ({"frames": 0}, "count from 1"),
    ({"frames": range(5, 9, 2)}, "step 1"),
    ({"start_offset": -1}, "start_offset"),
    ({"fcs_verdicts": "yes"}, "fcs_verdicts"),
    ({"damaged": "sometimes"}, "damaged must be"),
    ({"ssid": "a\0b"}, "NUL"),
    # The C side would stop at a NUL: frames "1\0-5" would read frame 1.
    ({"frames": "1\0-5"}, "frames must not hold a NUL"),
    ({"select": ["type=mgmt\0x"]}, "select must not hold a NUL"),
    ({"bpf": "ether host 00:00:00:00:00:01\0or x"}, "bpf must not hold a NUL"),
    # Numbers beyond their C type would be taken modulo it: 2**40 threads as 0 (all cores).
    ({"threads": 2**40}, "threads must be .* to 2147483647"),
    ({"threads": 2**31}, "threads must be"),
    ({"start_offset": 2**64}, "start_offset must be .* to 18446744073709551615"),
    ({"end_offset": 2**64 + 24}, "end_offset must be"),
    ({"start_frame": 2**70}, "start_frame must be"),
])
def test_options_checked_here(options, message):
    with pytest.raises(wlandec.UsageError, match=message) as caught:
        wlandec.open(CLEAN, **options)
    assert isinstance(caught.value, ValueError)


@pytest.mark.parametrize("call", sorted(CALLS))
def test_a_path_with_a_nul_is_refused(call):
    # Cut at the NUL, the path would name the good capture in front of it.
    with pytest.raises(wlandec.UsageError, match="path must not hold a NUL"):
        CALLS[call](CLEAN + "\0junk")
    with pytest.raises(wlandec.UsageError, match="path must not hold a NUL"):
        CALLS[call](os.fsencode(CLEAN) + b"\0junk")


def test_counts_beyond_their_c_type_are_refused():
    with pytest.raises(wlandec.UsageError, match="every must be"):
        wlandec.index(CLEAN, every=2**64)
    with pytest.raises(wlandec.UsageError, match="threads must be"):
        wlandec.stats(CLEAN, threads=2**40)
    with pytest.raises(wlandec.UsageError, match="type/subtype code"):
        wlandec.subtype_name(2**40 | 0x8008)
    assert wlandec.subtype_name(0x80080000) == wlandec.subtype_name(0x8008) == "Management_Beacon_Messages"


@pytest.mark.parametrize("options", [
    {"frames": "abc"},
    {"frames": "20-10"},
    {"type": "beacon"},
    {"bssid": "not an address"},
    {"bpf": "this is (not a filter"},
    {"select": ["nokey"]},
])
def test_options_the_library_refuses(options):
    with pytest.raises(wlandec.UsageError) as caught:
        wlandec.open(CLEAN, **options)
    rc, message = library_message(CLEAN, **options)
    assert rc == -1 and message and str(caught.value) == message


def test_a_closed_capture():
    capture = wlandec.open(CLEAN)
    capture.close()
    capture.close()
    assert capture.closed
    with pytest.raises(ValueError, match="closed"):
        capture.read_batch()


def test_a_capture_read_by_two_threads_at_once_is_busy():
    # The library turns a second concurrent read of one handle away with
    # WLANDEC_CAPTURE_EBUSY (-7) and no message of its own.
    from wlandec._errors import capture_error
    error = capture_error(-7, "", CLEAN)
    assert isinstance(error, wlandec.CaptureBusyError) and isinstance(error, RuntimeError)
    assert error.code == -7 and error.path == CLEAN
    assert "one thread at a time" in str(error)


def _run(code, **env):
    full = dict(os.environ, PYTHONPATH=PYTHON_DIR, **env)
    return subprocess.run([sys.executable, "-c", code], env=full, capture_output=True, text=True, check=False)


def test_a_library_that_cannot_be_found_says_where_it_looked(tmp_path):
    missing = str(tmp_path / "libwlandec.so.0")
    done = _run("import wlandec\ntry:\n    wlandec.decode(b'')\nexcept wlandec.LibraryNotFoundError as e:\n"
                "    print(isinstance(e, OSError)); print(e)\nprint(wlandec.library_info().decoder)",
                WLANDEC_LIBRARY=missing)
    lines = done.stdout.splitlines()
    assert done.returncode == 0, done.stderr
    assert lines[0] == "True" and missing in lines[1] and "WLANDEC_LIBRARY" in lines[1]
    assert lines[-1] == "None"


def test_the_decoder_works_without_the_capture_library(tmp_path):
    done = _run("import wlandec\nprint(wlandec.decode(bytes.fromhex('d4000000ffffffffffff')).message)\n"
                "try:\n    wlandec.open('x.pcap')\nexcept wlandec.LibraryNotFoundError as e:\n    print(e)",
                WLANDEC_CAPTURE_LIBRARY=str(tmp_path))
    lines = done.stdout.splitlines()
    assert done.returncode == 0, done.stderr
    assert lines[0] == "Control_ACK_Messages"
    assert "libwlandec-capture.so.0" in lines[1] and str(tmp_path) in lines[1]


def test_library_info_names_both_files():
    info = wlandec.library_info()
    assert os.path.samefile(info.capture, os.environ["WLANDEC_CAPTURE_LIBRARY"])
    assert info.capture_source == "WLANDEC_CAPTURE_LIBRARY" and not info.errors


@pytest.mark.parametrize("typed, text", [
    ({"type": 7}, {"select": ["type=7"]}),
    ({"ssid": ""}, {"select": ["ssid="]}),
    ({"ssid": "x" * 33}, {"select": ["ssid=" + "x" * 33]}),
    ({"bpf": "  "}, {"select": ["bpf=  "]}),
    ({"frames": [(0, 5)]}, {"frames": "0-5"}),
    ({"frames": [(9, 3)]}, {"frames": "9-3"}),
    ({"frames": [(None, None)]}, {"frames": "-"}),
])
def test_values_handed_over_typed_are_refused_as_their_text_is(typed, text):
    # The package hands these to the library typed; their messages are the
    # ones the library gives for the same values spelled as text.
    with pytest.raises(wlandec.UsageError) as caught:
        wlandec.open(CLEAN, **typed)
    rc, message = library_message(CLEAN, **text)
    assert rc == caught.value.code == -1 and message and str(caught.value) == message

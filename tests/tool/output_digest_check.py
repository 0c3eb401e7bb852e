#!/usr/bin/env python3
"""Holds the tool's output still: every format of every corpus capture, and
of a capture built here whose frames all carry an FCS, against the SHA-256
digests in output_digests.txt.

    output_digest_check.py TOOL CORPUS_DIR [--update]

Work on speed must not change a byte the tool writes; a change that means to
change the output updates the digests with --update and says why in its
commit. Names are given relative to CORPUS_DIR and manufacturer names are
switched off (WLANDEC_OUI_FILE), so that the digests depend on neither the
checkout's path nor the machine's IEEE registry.
"""
import hashlib
import os
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
DIGESTS = os.path.join(HERE, "output_digests.txt")
MODES = [["xml"], ["json"], ["csv"], ["stats"], ["stats", "--json"], ["report"]]


def fcs_capture(path):
    """A Radiotap capture of frames with Flags saying FCS at the end: a good
    FCS on most, a bad one on every fifth, a data frame of 1,500 bytes."""
    radiotap = struct.pack("<BBHIB", 0, 0, 9, 1 << 1, 0x10)
    beacon = bytes.fromhex("80000000ffffffffffff001122334455001122334455100001020304050607086400110400"
                           "0448656c6c6f010882848b960c121824030106")
    data = bytes.fromhex("08420000001122334455aabbccddeeff0011223344553000") + bytes(range(256)) * 6
    data = data[:1500]
    ack = bytes.fromhex("d4000000aabbccddeeff")
    records = []
    for i in range(60):
        body = (beacon, data, ack)[i % 3]
        fcs = zlib.crc32(body) ^ (0xFFFFFFFF if i % 5 == 4 else 0)
        packet = radiotap + body + struct.pack("<I", fcs)
        records.append(struct.pack("<IIII", 1700000000 + i, i * 1000, len(packet), len(packet)) + packet)
    with open(path, "wb") as f:
        f.write(struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 65535, 127) + b"".join(records))


def digests(tool, corpus, built):
    env = dict(os.environ, WLANDEC_OUI_FILE=os.devnull)
    captures = sorted(n for n in os.listdir(corpus) if n.endswith((".pcap", ".pcapng")))
    out = {}
    with tempfile.TemporaryDirectory() as tmp:
        target = os.path.join(tmp, "out")
        for cwd, name in [(corpus, n) for n in captures] + [(os.path.dirname(built), os.path.basename(built))]:
            for mode in MODES:
                if os.path.exists(target):
                    os.unlink(target)
                run = subprocess.run([tool, *mode, "-j", "3", "-o", target, name], cwd=cwd, env=env,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                h = hashlib.sha256()
                h.update(b"status %d\n" % run.returncode)
                h.update(run.stdout + b"\0" + run.stderr + b"\0")
                if os.path.exists(target):
                    with open(target, "rb") as f:
                        h.update(f.read())
                out[f"{name} {' '.join(mode)}"] = h.hexdigest()
    return out


def main():
    tool, corpus = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    update = "--update" in sys.argv[3:]
    with tempfile.TemporaryDirectory() as tmp:
        built = os.path.join(tmp, "all-fcs.pcap")
        fcs_capture(built)
        now = digests(tool, corpus, built)
    if update:
        with open(DIGESTS, "w") as f:
            f.write("# SHA-256 of the tool's status, standard streams and output file, by capture and format\n")
            for key in sorted(now):
                f.write(f"{now[key]}  {key}\n")
        print(f"{len(now)} digests written to {DIGESTS}")
        return 0
    expected = {}
    with open(DIGESTS) as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            digest, key = line.rstrip("\n").split("  ", 1)
            expected[key] = digest
    failed = [key for key in sorted(set(now) | set(expected)) if now.get(key) != expected.get(key)]
    for key in failed:
        print(f"output changed: {key} (digest {now.get(key)}, expected {expected.get(key)})")
    if failed:
        print("a change meant to change the output runs this check with --update and says why")
        return 1
    print(f"{len(now)} outputs as before")
    return 0


if __name__ == "__main__":
    sys.exit(main())

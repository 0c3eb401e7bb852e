"""The capture library's radio facts, as its rows carry them, beside tshark's
wlan_radio fields, frame by frame:

    radio_check.py RADIO_FACTS_DUMP CAPTURE
    radio_check.py RADIO_FACTS_DUMP --built-prism

channel, phy, MCS and data rate agree wherever tshark shows the field, and
the channel is empty wherever tshark has none. --built-prism writes Prism
captures (link type 119) with scapy and checks them the same way, signal and
noise too. Exit status 77 (skipped) without tshark, or scapy for --built-prism.
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tshark_fields  # noqa: E402

PRISM_FIELDS = ["frame.number", "prism.did.channel", "prism.did.rate", "prism.did.signal", "prism.did.noise"]
FIELDS = ["frame.number", "wlan_radio.frequency", "wlan_radio.channel", "wlan_radio.phy",
          "wlan_radio.11n.mcs_index", "wlan_radio.11ac.mcs", "radiotap.he.data_3.data_mcs",
          "wlan_radio.data_rate", "wlan_radio.signal_dbm", "wlan_radio.noise_dbm"]
COLUMNS = ["number", "frequency", "channel", "phy", "mcs", "nss", "bandwidth", "gi", "rate", "signal", "noise",
           "antennas", "ds_channel", "capabilities", "generation", "streams", "width"]

# Where tshark 4.0 and the 802.11 rules part, the rules win; each such case
# by its reason.
SIXTY_GHZ = 57000  # tshark 4.0 numbers no channel of the 60 GHz band (Annex E: 58320 MHz + 2160 per channel)


def dump(tool, path):
    out = subprocess.run([tool, path], stdout=subprocess.PIPE, check=True).stdout.decode()
    rows = {}
    for line in out.splitlines():
        cols = line.split("\t")
        rows[int(cols[0])] = dict(zip(COLUMNS, cols))
    return rows


def tshark_mcs(t):
    for field in ("wlan_radio.11n.mcs_index", "wlan_radio.11ac.mcs"):
        if t[field]:
            return str(int(t[field].split(",")[0]))
    if t["radiotap.he.data_3.data_mcs"]:
        return str(int(t["radiotap.he.data_3.data_mcs"], 0))
    return ""


def check(tool, path, with_signals=False):
    ours = dump(tool, path)
    theirs = tshark_fields.frames(path, FIELDS)
    failures = []
    checked = {}

    def agree(what, number, mine, tshark):
        checked[what] = checked.get(what, 0) + 1
        if mine != tshark:
            failures.append(f"{os.path.basename(path)} frame {number}: {what} {mine!r}, tshark {tshark!r}")

    for number, t in sorted(theirs.items()):
        mine = ours.get(number)
        if mine is None:
            failures.append(f"frame {number}: no row")
            continue
        frequency = int(mine["frequency"]) if mine["frequency"] else 0
        if with_signals and not t["wlan_radio.frequency"]:
            pass  # Prism: below
        elif frequency >= SIXTY_GHZ and not t["wlan_radio.channel"]:
            checked["channel (60 GHz, tshark has none)"] = checked.get("channel (60 GHz, tshark has none)", 0) + 1
        else:
            agree("channel", number, mine["channel"], t["wlan_radio.channel"])
        if t["wlan_radio.frequency"]:
            agree("frequency", number, mine["frequency"], t["wlan_radio.frequency"])
        if t["wlan_radio.phy"]:
            agree("phy", number, mine["phy"], t["wlan_radio.phy"])
        if tshark_mcs(t):
            agree("mcs", number, mine["mcs"], tshark_mcs(t))
        if t["wlan_radio.data_rate"]:
            checked["rate"] = checked.get("rate", 0) + 1
            # tshark shows its float rounded to one decimal.
            if not mine["rate"] or abs(float(mine["rate"]) - float(t["wlan_radio.data_rate"])) > 0.051:
                failures.append(f"{os.path.basename(path)} frame {number}: rate {mine['rate']!r}, "
                                f"tshark {t['wlan_radio.data_rate']!r}")
    if with_signals:
        # tshark 4.0 puts none of a Prism header's items into wlan_radio:
        # they are set beside its own prism.did fields (rate in 500 kbit/s).
        for number, t in sorted(tshark_fields.frames(path, PRISM_FIELDS).items()):
            mine = ours.get(number, {})
            agree("prism channel", number, mine.get("channel"), t["prism.did.channel"])
            rate = f"{int(t['prism.did.rate']) / 2:.3f}" if t["prism.did.rate"] else ""
            agree("prism rate", number, mine.get("rate"), rate)
            agree("prism signal", number, mine.get("signal"), t["prism.did.signal"])
            agree("prism noise", number, mine.get("noise"), t["prism.did.noise"])
    return failures, checked


def prism_captures(folder):
    """Prism captures scapy writes: beacons and data frames with channel,
    rate, signal and noise items, one with the noise item marked absent, one
    in 5 GHz, one big-endian header."""
    from scapy.all import Dot11, Dot11Beacon, Dot11Elt, PrismHeader, wrpcap
    import struct

    def beacon(channel):
        return (Dot11(type=0, subtype=8, addr1="ff:ff:ff:ff:ff:ff", addr2="02:00:00:00:00:01",
                      addr3="02:00:00:00:00:01") / Dot11Beacon(cap=0x0401) / Dot11Elt(ID=0, info=b"prism")
                / Dot11Elt(ID=3, info=bytes([channel & 0xFF])))

    def data():
        return Dot11(type=2, subtype=0, FCfield=1, addr1="02:00:00:00:00:01", addr2="02:00:00:00:00:02",
                     addr3="02:00:00:00:00:01") / (b"\xaa\xaa\x03\x00\x00\x00\x08\x00" + b"\x45" * 20)

    def prism(channel, rate, signal, noise, **more):
        # scapy types the noise item unsigned: a dBm figure as its two's
        # complement.
        # Each item by its p80211 DID (item number << 16 | 0x0044), as
        # linux-wlan-ng writes them.
        items = ["hosttime", "mactime", "channel", "rssi", "sq", "signal", "noise", "rate", "istx", "frmlen"]
        dids = {f"{name}_did": ((i + 1) << 16) | 0x0044 for i, name in enumerate(items)}
        dids.update({f"{name}_len": 4 for name in items})
        dids.update(more)
        return PrismHeader(msgcode=0x44, channel=channel, rate=rate, signal=signal, noise=noise & 0xFFFFFFFF, **dids)

    frames = [
        prism(6, 22, -40, -95) / beacon(6),
        prism(1, 2, -71, -96) / data(),
        prism(11, 108, -55, -90) / data(),
        prism(36, 12, -60, -99) / beacon(36),
        prism(13, 4, -30, -92, noise_status=1) / data(),
    ]
    paths = []
    little = os.path.join(folder, "prism.pcap")
    wrpcap(little, frames, linktype=119)
    paths.append(little)
    # The same header from a big-endian host: every 32-bit and 16-bit field
    # swapped, the device name as it is.
    raw = bytes(frames[0])
    header = bytearray(raw[:144])
    struct.pack_into(">II", header, 0, *struct.unpack_from("<II", raw, 0))
    for item in range(10):
        at = 24 + 12 * item
        did, status, length, value = struct.unpack_from("<IHHI", raw, at)
        struct.pack_into(">IHHI", header, at, did, status, length, value)
    big = os.path.join(folder, "prism-big-endian.pcap")
    from scapy.all import Raw
    wrpcap(big, [Raw(bytes(header) + raw[144:])], linktype=119)
    paths.append(big)
    return paths


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    if shutil.which(tshark_fields.TSHARK) is None:
        print("tshark not found")
        return 77
    tool = sys.argv[1]
    failures, checked = [], {}
    if sys.argv[2] == "--built-prism":
        try:
            import scapy.all  # noqa: F401
        except ImportError:
            print("scapy not found")
            return 77
        with tempfile.TemporaryDirectory() as folder:
            for path in prism_captures(folder):
                f, c = check(tool, path, with_signals=True)
                failures += f
                for k, v in c.items():
                    checked[k] = checked.get(k, 0) + v
    else:
        failures, checked = check(tool, sys.argv[2])
    return tshark_fields.print_summary(failures, checked, "radio facts beside tshark")


if __name__ == "__main__":
    sys.exit(main())

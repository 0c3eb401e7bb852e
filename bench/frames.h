// Representative frames for the benchmarks, as hex.
#pragma once

namespace wlandec::bench {

// Beacon with SSID, rates, DS, TIM, country, ERP, extended rates, RSN, HT
// capabilities and information, extended capabilities and a WMM vendor element.
inline constexpr const char* kBeacon =
    "8000 0000 ffffffffffff 001122334455 001122334455 1000"
    "0102030405060708 6400 1104"
    "000e486f6d654e6574776f726b2d3547"
    "010882848b960c121824"
    "030106"
    "050400010000"
    "0706555320010b1e"
    "2a0100"
    "320430486c60"
    "30140100000fac040100000fac040100000fac020c00"
    "2d1aef011bffff000000000000000000000000000000000000000000"
    "3d1606050000000000000000000000000000000000000000"
    "7f080400000000000040"
    "dd180050f2020101000003a4000027a4000042435e0062322f00";

// Probe request with a wildcard SSID, rates, extended rates and HT capabilities.
inline constexpr const char* kProbeRequest =
    "4000 0000 ffffffffffff 00aabbccddee ffffffffffff 2000"
    "0000"
    "010802040b160c121824"
    "32043048606c"
    "2d1aef011bffff000000000000000000000000000000000000000000";

// QoS data frame to the AP, 64 bytes of encrypted payload, then the
// 4-byte DataTextSize trailer a host appends.
inline constexpr const char* kQosData =
    "8841 3000 001122334455 00aabbccddee 001122334455 3000 0000"
    "0100002000000000"
    "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"
    "202122232425262728292a2b2c2d2e2f303132333435363738393a3b3c3d3e3f"
    "04000000";

inline constexpr const char* kAck = "d400 0000 00aabbccddee";

// Compressed Block Ack, single TID, 8-byte bitmap.
inline constexpr const char* kBlockAck = "9400 0000 00aabbccddee 001122334455 0500 1000 ffffffffffffffff";

// 32-byte PPI header with one 802.11-Common field: FCS present, 54 Mb/s,
// 2437 MHz OFDM, -60 dBm signal, -95 dBm noise.
inline constexpr const char* kPpiHeader =
    "00 00 2000 69000000 0200 1400 0102030405060708 0100 6c00 8509 c000 00 00 c4 a1";

}  // namespace wlandec::bench

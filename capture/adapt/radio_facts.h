// The radio facts of a frame as an analyst reads them beside tshark's
// wlan_radio fields: the frequency and its 802.11 channel, the PHY, MCS,
// streams, width, guard interval and data rate, signal, noise and the
// per-antenna signals, all from the capture header alone. The records keep
// their own channel rule; these are the capture library's.
#pragma once

#include <cstdint>

#include "capture_headers.h"

namespace wlandec::capture {

// PHY types, numbered as tshark numbers wlan_radio.phy.
enum class Phy : uint8_t {
  kUnknown = 0,
  kFhss = 1,
  kIr = 2,
  kDsss = 3,
  k11b = 4,
  k11a = 5,
  k11g = 6,
  k11n = 7,
  k11ac = 8,
  k11ad = 9,
  k11ah = 10,
  k11ax = 11,
  k11be = 12,
};
constexpr unsigned kPhyCount = 13;

// tshark's name of a PHY type ("802.11n"); "" for kUnknown.
const char* PhyName(Phy phy);

struct RadioFacts {
  bool has_frequency = false;
  uint16_t frequency = 0;  // MHz
  bool has_channel = false;
  uint16_t channel = 0;
  Phy phy = Phy::kUnknown;
  bool has_mcs = false;
  uint8_t mcs = 0;
  uint8_t nss = 0;         // 0: not said
  uint16_t bandwidth = 0;  // MHz, 0: not said
  uint16_t gi_ns = 0;      // 0: not said
  bool has_rate = false;
  uint32_t rate_kbps = 0;
  bool has_signal = false;
  int8_t signal_dbm = 0;
  bool has_noise = false;
  int8_t noise_dbm = 0;
  uint8_t antenna_count = 0;
  int8_t antenna_signal[kMaxAntennas] = {};
};

// The facts of a header read from a packet of the link type.
RadioFacts RadioFactsOf(const RadioInfo& radio, int linktype);
// The same into *facts, which holds RadioFacts' defaults.
void RadioFactsOf(const RadioInfo& radio, int linktype, RadioFacts* facts);

// Data rate in kbit/s of an MCS transmission (HT, VHT, HE, EHT) from its
// index, streams, width (or HE/EHT resource unit) and guard interval; 0
// when the tables do not have the combination.
uint32_t McsRateKbps(PhyFields fields, uint8_t mcs, uint8_t nss, uint16_t bandwidth, uint16_t ru_tones, uint16_t gi_ns);

}  // namespace wlandec::capture

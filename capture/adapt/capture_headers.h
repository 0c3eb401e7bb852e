// Readers of the capture headers that real 802.11 captures put in front of
// each frame: Radiotap (link type 127), PPI (192), AVS (163) and Prism (119). Each finds
// where the 802.11 frame begins and collects the radio figures the library's
// own header layouts carry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "byte_span.h"

namespace wlandec::capture {

// Link types the tool adapts (pcap LINKTYPE_ values).
constexpr int kLinkIeee80211 = 105;
constexpr int kLinkPrism = 119;
constexpr int kLinkRadiotap = 127;
constexpr int kLinkAvs = 163;
constexpr int kLinkPpi = 192;

// The PHY a capture header names by its own fields (Radiotap's MCS, VHT,
// HE and EHT fields, PPI's 802.11n fields), before any guess from channel
// flags or rates.
enum class PhyFields : uint8_t {
  kNone = 0,
  kHt = 1,
  kVht = 2,
  kHe = 3,
  kEht = 4,
};

// The most per-antenna signals a row keeps.
constexpr std::size_t kMaxAntennas = 8;

// What those fields say of the transmission; 0 where they do not say.
struct PhyInfo {
  PhyFields fields = PhyFields::kNone;
  bool has_mcs = false;
  uint8_t mcs = 0;
  uint8_t nss = 0;         // spatial streams
  uint16_t bandwidth = 0;  // MHz of the whole PPDU
  uint16_t ru_tones = 0;   // HE/EHT: the user's resource unit, when it is not the whole channel
  uint16_t gi_ns = 0;      // guard interval
  uint8_t antenna_count = 0;
  int8_t antenna_signal[kMaxAntennas] = {};
};

struct RadioInfo {
  uint32_t header_length = 0;  // capture header bytes in front of the 802.11 frame
  std::string damage;          // why the header cannot be used; empty when it can

  bool fcs_known = false;  // the header says whether the frame ends in an FCS
  bool fcs_at_end = false;
  bool fcs_flagged_bad = false;  // the receiver reported a failed FCS check
  bool phy_error = false;
  // Radiotap Flags 0x20: pad bytes between the 802.11 header and the body
  // bring the body to a multiple of 4 bytes from the frame's start.
  bool data_pad = false;
  // PPI: the link type of what follows the header (802.11 is 105).
  int inner_linktype = kLinkIeee80211;

  bool has_tsft = false;
  bool tsft_in_ms = false;  // PPI: the TSFT counts milliseconds
  uint64_t tsft = 0;
  bool has_rate = false;
  uint16_t rate = 0;  // 500 kbit/s units
  bool has_channel = false;
  uint16_t frequency = 0;      // MHz
  uint16_t channel_flags = 0;  // Radiotap/PPI channel flags (CCK 0x20, OFDM 0x40, 2 GHz 0x80, 5 GHz 0x100, ...)
  bool has_fhss = false;
  uint8_t hop_set = 0;
  uint8_t hop_pattern = 0;
  bool has_signal = false;
  int8_t signal_dbm = 0;
  bool has_noise = false;
  int8_t noise_dbm = 0;

  // Radiotap only: a 26-byte header with one present word, TSFT and Flags,
  // so the MAC timestamp sits at offset 8 and the flags at 16 where the
  // library's fixed Radiotap layout reads them.
  bool radiotap_fixed_form = false;

  PhyInfo phy;
};

// Radiotap: version, length, the chain of present words (extended words,
// Radiotap and vendor namespaces), fields aligned from the header start. An
// unknown field ends the walk; the frame still starts at the header length.
RadioInfo ReadRadiotap(ByteSpan packet);

// PPI: its fields walked by type and length; the 802.11-Common field, where
// present, gives the radio figures and the FCS flags.
RadioInfo ReadPpi(ByteSpan packet);

// AVS capture header (big-endian, 64 bytes in version 1): MAC time,
// PHY type, channel, data rate, signal and noise.
RadioInfo ReadAvs(ByteSpan packet);

// Prism capture header (144 bytes, host byte order, either way round): its
// items give channel, rate, signal and noise. A Prism link whose packets
// begin with the AVS magic carries AVS headers, read as AVS.
RadioInfo ReadPrism(ByteSpan packet);

// Frame centre frequency in MHz of an IEEE channel number on 2.4 or 5 GHz; 0
// when the number names neither.
uint16_t ChannelFrequency(uint32_t channel);

// IEEE channel number of a centre frequency (2.4, 4.9, 5, 6 and 60 GHz
// bands, IEEE 802.11-2020 Annex E: 5935 MHz is channel 2 of 6 GHz); 0 when
// the frequency is on none of them.
int32_t FrequencyChannel(uint32_t mhz);

}  // namespace wlandec::capture

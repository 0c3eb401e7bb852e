// Turns one captured packet into the bytes and DecodeFlags the library
// understands:
//   - raw 802.11 (105) without FCS: the frame itself, kind 4;
//   - a 26-byte Radiotap header in the library's fixed form that carries no
//     figure the records would take from a PPI header (rate, channel, FHSS,
//     signal, noise), frame without FCS: passed as it is, kind 3;
//   - everything else (other Radiotap headers, PPI, AVS, Prism, raw 802.11 with an
//     FCS): a 32-byte PPI header with one 802.11-Common field carrying TSFT,
//     FCS flags, rate, channel, FHSS, signal and noise, kind 1;
// Radiotap's data pad (Flags 0x20) is taken out between the 802.11 header
// and the body, so that the library reads the body where it begins; and,
// after a data frame, the 4-byte DataTextSize trailer the library reads
// there (TrailerMode 0 reads one after data frames only). Its value is the
// number of frame bytes the library does not get (the bytes the capture cut
// off), so that the library's byte counters, which add DataTextSize - 4 to
// a length that includes the trailer, count the whole original frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "capture_headers.h"
#include "ppi_common.h"
#include "radio_facts.h"
#include "run_options.h"

namespace wlandec::capture {

struct AdapterConfig {
  int linktype = kLinkIeee80211;
  // --kind: pass each packet unchanged with these flags.
  int32_t raw_flags = 0;
  bool raw = false;
  // Whether a frame whose capture says nothing about an FCS ends in one
  // (--fcs, or what the first frames of the file show under --fcs auto).
  bool silent_frames_have_fcs = false;
};

// What the adapter made of one packet: its figures, every field a plain
// value so that one assignment resets them with plain stores, and a note of
// damage.
struct AdaptedFigures {
  int32_t flags = 0;
  uint32_t length = 0;       // bytes handed to the library
  uint32_t header_in = 0;    // capture header bytes of the packet
  uint32_t header_out = 0;   // capture header bytes handed to the library
  uint32_t frame_bytes = 0;  // 802.11 bytes handed to the library
  bool fcs_present = false;  // the frame handed over ends in its FCS
  bool fcs_invalid = false;  // handed over as FCS-invalid (bad CRC-32, or the capture says so)
  bool trailer = false;
  int32_t data_text_size = 0;
  uint32_t data_pad = 0;  // Radiotap pad bytes left out behind the MAC header
  bool has_signal = false;
  bool has_noise = false;
  bool has_channel = false;
  // Handed over behind the library's PPI header (kind 1, not --kind): the
  // fields written into it, for the records without reading them back.
  bool has_ppi = false;
  wlandec::PpiCommon ppi;
  // The capture header's radio facts (the frame's own, not the records').
  RadioFacts radio;
  // Not 802.11 as the tool adapts it: the packet's link type (or, behind a
  // PPI header, the link type PPI names), and the frame is not decoded.
  int skipped_linktype = 0;
  bool skipped_inside_ppi = false;
};

struct AdaptedFrame : AdaptedFigures {
  std::string damage;  // the packet cannot be decoded; flags and bytes unset
};

// Link types whose frames the tool adapts for the library.
bool Adaptable(int linktype);

// Room the adapter needs for its output (the library's longest frame).
constexpr std::size_t kAdaptedCapacity = 20480;

// The longest original length a capture can plausibly give: libpcap's
// largest snapshot length, beyond any 802.11 frame. Longer ones are noted;
// the trailer counts what the records' 32-bit signed byte fields can hold.
constexpr uint32_t kPlausibleOriginal = 262144;

// Adapts one packet of caplen captured bytes whose original length was
// wire_length into out (kAdaptedCapacity bytes).
void AdaptPacket(const AdapterConfig& config, const uint8_t* packet, uint32_t caplen, uint32_t wire_length,
                 uint8_t* out, AdaptedFrame* result);

// Evidence for --fcs auto from one packet: whether its capture header leaves
// the FCS question open (and the frame is whole and long enough to end in
// one), and if so whether its last four bytes are the CRC-32 of the rest.
struct FcsEvidence {
  bool silent = false;
  bool crc_matches = false;
};
FcsEvidence ProbeFcs(int linktype, const uint8_t* packet, uint32_t caplen, uint32_t wire_length);

}  // namespace wlandec::capture

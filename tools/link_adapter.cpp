/*
 * Turns one captured packet into the buffer and flags the decoding library takes. The link header
 * is read into radio figures, which together with the packet's lengths and the FCS policy decide
 * whether an FCS is present and valid. That verdict picks the outgoing header, and a data frame
 * gets a length trailer behind its bytes. A separate probe reads the same header but only reports
 * whether a frame of unstated FCS ends in a matching checksum. No state is kept between calls.
 */
#include "link_adapter.h"

#include <cstring>

#include "crc32.h"
#include "wlandec/wlandec.h"

namespace wlandec_tool {
namespace {

// The shortest frame that can carry an FCS: ACK or CTS, 10 bytes + 4.
constexpr uint32_t kShortestFrameWithFcs = 14;
// 8 bytes of packet header, 4 of field header and 20 of field data.
constexpr uint32_t kPpiLength = 32;
constexpr uint32_t kTrailerLength = 4;

RadioInfo ReadHeader(int linktype, ByteSpan packet) {
  switch (linktype) {
    case kLinkRadiotap: return ReadRadiotap(packet);
    case kLinkPpi: return ReadPpi(packet);
    case kLinkAvs: return ReadAvs(packet);
    default: return RadioInfo{};  // raw 802.11: no header
  }
}

// Writes byte by byte, low byte first, whatever the host's order or the pointer's alignment. Bits
// above 15 are dropped.
void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v & 0xFFFF);
  Put16(p + 2, v >> 16);
}
void Put64(uint8_t* p, uint64_t v) {
  Put32(p, static_cast<uint32_t>(v));
  Put32(p + 4, static_cast<uint32_t>(v >> 32));
}

// The library's PPI layout: packet header, then one 802.11-Common field.
void WritePpi(const RadioInfo& radio, bool fcs_present, bool fcs_invalid, uint8_t* out) {
  // Bytes 0 and 1 are set nowhere else, so they rely on this clearing.
  std::memset(out, 0, kPpiLength);
  Put16(out + 2, kPpiLength);
  Put32(out + 4, kLinkIeee80211);
  Put16(out + 8, 2);    // 802.11-Common
  Put16(out + 10, 20);  // its length
  Put64(out + 12, radio.tsft);
  // A present FCS that fails its check gives 0x1 | 0x4 = 0x5.
  const uint32_t flags = (fcs_present ? 0x1u : 0u) | (radio.tsft_in_ms ? 0x2u : 0u) | (fcs_invalid ? 0x4u : 0u) |
                         (radio.phy_error ? 0x8u : 0u);
  Put16(out + 20, flags);
  Put16(out + 22, radio.rate);
  Put16(out + 24, radio.frequency);
  Put16(out + 26, radio.channel_flags);
  out[28] = radio.hop_set;
  out[29] = radio.hop_pattern;
  // Negative figures are stored in two's complement: -40 becomes 0xD8.
  out[30] = static_cast<uint8_t>(radio.signal_dbm);
  out[31] = static_cast<uint8_t>(radio.noise_dbm);
}

bool IsDataFrame(const uint8_t* frame, uint32_t length) {
  // Frame control byte 0: protocol version in bits 0-1, type in bits 2-3.
  return length >= 2 && ((frame[0] >> 2) & 0x3) == 2;
}

}  // namespace

// out must have room for kAdaptedCapacity bytes. On damage nothing is written to it and only
// result->damage is set.
void AdaptPacket(const AdapterConfig& config, const uint8_t* packet, uint32_t caplen, uint32_t wire_length,
                 uint8_t* out, AdaptedFrame* result) {
  *result = AdaptedFrame{};
  if (config.raw) {
    const uint32_t n = caplen > kAdaptedCapacity ? static_cast<uint32_t>(kAdaptedCapacity) : caplen;
    std::memcpy(out, packet, n);
    result->flags = config.raw_flags;
    result->length = n;
    result->frame_bytes = n;
    return;
  }

  const RadioInfo radio = ReadHeader(config.linktype, ByteSpan(packet, caplen));
  if (!radio.damage.empty()) {
    result->damage = radio.damage;
    return;
  }
  const uint8_t* frame = packet + radio.header_length;
  const uint32_t captured_frame = caplen - radio.header_length;
  // wire_length counts the link header too, so it comes off before the two frame lengths are
  // compared.
  const uint32_t original_frame = wire_length > caplen ? wire_length - radio.header_length : captured_frame;
  const bool cut = original_frame > captured_frame;
  result->header_in = radio.header_length;

  // The FCS: where the capture says, else by --fcs. A frame the capture cut
  // short has lost its FCS; a bad one reaches the library as the capture
  // header would report it, FCS-invalid.
  bool fcs_present = (radio.fcs_known ? radio.fcs_at_end : config.silent_frames_have_fcs) && !cut &&
                     captured_frame >= kShortestFrameWithFcs;
  // A bad mark from the header holds even when no FCS bytes are left, as in a cut frame.
  bool fcs_invalid = radio.fcs_flagged_bad;
  if (fcs_present && !FcsMatches(frame, captured_frame)) fcs_invalid = true;

  // A copied or absent header cannot carry the verdict reached here, so any present or invalid FCS
  // forces the PPI form.
  const bool as_radiotap = config.linktype == kLinkRadiotap && radio.radiotap_fixed_form && !fcs_present &&
                           !fcs_invalid;
  const bool as_none = config.linktype == kLinkIeee80211 && !fcs_present && !fcs_invalid;
  const uint32_t header_out = as_radiotap ? radio.header_length : (as_none ? 0 : kPpiLength);

  // Frames longer than the library takes are handed over cut, FCS and all.
  uint32_t frame_bytes = captured_frame;
  // Trailer room is set aside for every frame, so appending it later cannot overrun out.
  const uint32_t room = static_cast<uint32_t>(kAdaptedCapacity) - header_out - kTrailerLength;
  if (frame_bytes > room) {
    // The FCS sat at the end and is now cut off. The header form was chosen before this and stays.
    frame_bytes = room;
    fcs_present = false;
  }

  if (as_radiotap) {
    std::memcpy(out, packet, header_out);
    result->flags = WLANDEC_FLAGS(WLANDEC_KIND_RADIOTAP, 0);
  } else if (as_none) {
    result->flags = WLANDEC_FLAGS(WLANDEC_KIND_NONE, 0);
  } else {
    // Only the PPI form takes the radio figures into the records.
    WritePpi(radio, fcs_present, fcs_invalid, out);
    result->flags = WLANDEC_FLAGS(WLANDEC_KIND_PPI, 0);
    result->has_signal = radio.has_signal;
    result->has_channel = radio.has_channel;
  }
  std::memcpy(out + header_out, frame, frame_bytes);
  uint32_t length = header_out + frame_bytes;
  if (IsDataFrame(frame, frame_bytes)) {
    result->trailer = true;
    // Bytes of the original frame that are not handed over: 1500 on the air with 200 copied gives
    // 1300, and a complete frame gives 0.
    result->data_text_size = static_cast<int32_t>(original_frame - frame_bytes);
    Put32(out + length, static_cast<uint32_t>(result->data_text_size));
    length += kTrailerLength;
  }
  result->length = length;
  result->header_out = header_out;
  result->frame_bytes = frame_bytes;
  result->fcs_present = fcs_present;
  result->fcs_invalid = fcs_invalid;
}

FcsEvidence ProbeFcs(int linktype, const uint8_t* packet, uint32_t caplen, uint32_t wire_length) {
  FcsEvidence evidence;
  const RadioInfo radio = ReadHeader(linktype, ByteSpan(packet, caplen));
  // A header that already answers, or a cut frame whose last bytes are no FCS, says nothing about
  // the capture's habit.
  if (!radio.damage.empty() || radio.fcs_known || wire_length > caplen) return evidence;
  const uint32_t frame_length = caplen - radio.header_length;
  if (frame_length < kShortestFrameWithFcs) return evidence;
  evidence.silent = true;
  evidence.crc_matches = FcsMatches(packet + radio.header_length, frame_length);
  return evidence;
}

}  // namespace wlandec_tool

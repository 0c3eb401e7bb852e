#include "link_adapter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "crc32.h"
#include "frame_bytes.h"
#include "reset_fields.h"
#include "wlandec/wlandec.h"

namespace wlandec::capture {
namespace {

// The shortest frame that can carry an FCS: ACK or CTS, 10 bytes + 4.
constexpr uint32_t kShortestFrameWithFcs = 14;
constexpr uint32_t kPpiLength = 32;
constexpr uint32_t kTrailerLength = 4;

RadioInfo ReadHeader(int linktype, ByteSpan packet) {
  switch (linktype) {
    case kLinkRadiotap: return ReadRadiotap(packet);
    case kLinkPpi: return ReadPpi(packet);
    case kLinkAvs: return ReadAvs(packet);
    case kLinkPrism: return ReadPrism(packet);
    default: return RadioInfo{};  // raw 802.11: no header
  }
}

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

// The 802.11-Common fields of the library's PPI header, each as its bytes
// give it back (16-bit fields, signed bytes).
// Into *common field by field: a whole PpiCommon copied in went through a
// temporary read back across several of its stores, which no store
// forwards (a quarter of AdaptPacket's time).
void CommonFields(const RadioInfo& radio, bool fcs_present, bool fcs_invalid, wlandec::PpiCommon* common) {
  wlandec::PpiCommon& c = *common;
  c.tsft = radio.tsft;
  c.flags =
      (fcs_present ? 0x1 : 0) | (radio.tsft_in_ms ? 0x2 : 0) | (fcs_invalid ? 0x4 : 0) | (radio.phy_error ? 0x8 : 0);
  c.rate = radio.rate;
  c.frequency = radio.frequency;
  c.channel_flags = radio.channel_flags;
  c.signal = radio.signal_dbm;
  c.noise = radio.noise_dbm;
}

// The library's PPI layout: packet header, then one 802.11-Common field.
void WritePpi(const wlandec::PpiCommon& c, const RadioInfo& radio, uint8_t* out) {
  std::memset(out, 0, kPpiLength);
  Put16(out + 2, kPpiLength);
  Put32(out + 4, kLinkIeee80211);
  Put16(out + 8, 2);    // 802.11-Common
  Put16(out + 10, 20);  // its length
  Put64(out + 12, c.tsft);
  Put16(out + 20, static_cast<uint32_t>(c.flags));
  Put16(out + 22, static_cast<uint32_t>(c.rate));
  Put16(out + 24, static_cast<uint32_t>(c.frequency));
  Put16(out + 26, static_cast<uint32_t>(c.channel_flags));
  out[28] = radio.hop_set;
  out[29] = radio.hop_pattern;
  out[30] = static_cast<uint8_t>(c.signal);
  out[31] = static_cast<uint8_t>(c.noise);
}

bool IsDataFrame(const uint8_t* frame, uint32_t length) {
  const FrameControl fc = ReadFrameControl(ByteSpan(frame, length));
  return fc.present && fc.kind == FrameKind::kData;
}

// Bytes of the MAC header in front of the body, for the frames that carry
// one (management and data), 0 for the others: the pad follows only those.
uint32_t MacHeaderLength(const uint8_t* frame, uint32_t length) {
  const FrameControl fc = ReadFrameControl(ByteSpan(frame, length));
  if (!fc.present || (fc.kind != FrameKind::kManagement && fc.kind != FrameKind::kData)) return 0;
  return static_cast<uint32_t>(MacHeaderOf(fc).length);
}

// Where Radiotap's data pad lies: pad bytes at header bring the body to a
// multiple of 4 bytes.
struct Pad {
  uint32_t header = 0;
  uint32_t bytes = 0;
};
Pad DataPad(const RadioInfo& radio, const uint8_t* frame, uint32_t length) {
  Pad pad;
  if (!radio.data_pad) return pad;
  pad.header = MacHeaderLength(frame, length);
  pad.bytes = (4u - pad.header % 4u) % 4u;
  if (pad.header + pad.bytes > length) pad.bytes = length > pad.header ? length - pad.header : 0;
  return pad;
}

// Copies length bytes of frame to out, leaving out the pad.
void CopyUnpadded(const uint8_t* frame, uint32_t length, const Pad& pad, uint8_t* out) {
  // A frame of no bytes may come with no buffer at all.
  if (length == 0) return;
  if (pad.bytes == 0 || length <= pad.header) {
    std::memcpy(out, frame, length);
    return;
  }
  std::memcpy(out, frame, pad.header);
  std::memcpy(out + pad.header, frame + pad.header + pad.bytes, length - pad.header);
}

// Whether the last four bytes of the frame, its pad left out, are the
// CRC-32 of the bytes before them.
bool UnpaddedFcsMatches(const uint8_t* frame, uint32_t length, const Pad& pad) {
  if (pad.bytes == 0) return FcsMatches(frame, length);
  if (length < pad.header + pad.bytes + 4) return false;
  const uint32_t crc =
      Crc32(frame + pad.header + pad.bytes, length - pad.header - pad.bytes - 4, Crc32(frame, pad.header));
  return crc == StoredFcs(frame + length - 4);
}

}  // namespace

bool Adaptable(int linktype) {
  return linktype == kLinkIeee80211 || linktype == kLinkRadiotap || linktype == kLinkPpi || linktype == kLinkAvs ||
         linktype == kLinkPrism;
}

void AdaptPacket(const AdapterConfig& config, const uint8_t* packet, uint32_t caplen, uint32_t wire_length,
                 uint8_t* out, AdaptedFrame* result) {
  // Reset in place: a fresh AdaptedFrame assigned whole went through a
  // temporary whose copy back read across two of its stores, which no store
  // forwards (a tenth of stats -j1, waiting on those loads).
  ResetFields(static_cast<AdaptedFigures*>(result));
  result->damage.clear();
  if (config.raw) {
    const uint32_t n = caplen > kAdaptedCapacity ? static_cast<uint32_t>(kAdaptedCapacity) : caplen;
    if (n > 0) std::memcpy(out, packet, n);
    result->flags = config.raw_flags;
    result->length = n;
    result->frame_bytes = n;
    return;
  }

  if (!Adaptable(config.linktype)) {
    result->skipped_linktype = config.linktype;
    return;
  }
  const RadioInfo radio = ReadHeader(config.linktype, ByteSpan(packet, caplen));
  if (!radio.damage.empty()) {
    result->damage = radio.damage;
    return;
  }
  if (config.linktype == kLinkPpi && radio.inner_linktype != kLinkIeee80211) {
    result->skipped_linktype = radio.inner_linktype;
    result->skipped_inside_ppi = true;
    return;
  }
  // Written in place, for the same reason.
  RadioFactsOf(radio, config.linktype, &result->radio);
  const uint8_t* frame = packet + radio.header_length;
  const Pad pad = DataPad(radio, frame, caplen - radio.header_length);
  // The pad was never on the air: lengths, FCS and the library's view of
  // the frame all leave it out.
  const uint32_t captured_frame = caplen - radio.header_length - pad.bytes;
  const uint32_t original_frame = wire_length > caplen ? wire_length - radio.header_length - pad.bytes : captured_frame;
  const bool cut = original_frame > captured_frame;
  result->header_in = radio.header_length;
  result->data_pad = pad.bytes;

  // The FCS: where the capture says, else by --fcs. A frame the capture cut
  // short has lost its FCS; a bad one reaches the library as the capture
  // header would report it, FCS-invalid.
  bool fcs_present = (radio.fcs_known ? radio.fcs_at_end : config.silent_frames_have_fcs) && !cut &&
                     captured_frame >= kShortestFrameWithFcs;
  bool fcs_invalid = radio.fcs_flagged_bad;
  if (fcs_present && !UnpaddedFcsMatches(frame, captured_frame + pad.bytes, pad)) fcs_invalid = true;

  // The fixed form carries TSFT and Flags into the text and nothing into
  // the records: a header with other figures goes as PPI, which keeps them.
  const bool as_radiotap = config.linktype == kLinkRadiotap && radio.radiotap_fixed_form && !radio.has_rate &&
                           !radio.has_channel && !radio.has_fhss && !radio.has_signal && !radio.has_noise &&
                           !fcs_present && !fcs_invalid;
  const bool as_none = config.linktype == kLinkIeee80211 && !fcs_present && !fcs_invalid;
  const uint32_t header_out = as_radiotap ? radio.header_length : (as_none ? 0 : kPpiLength);

  // Frames longer than the library takes are handed over cut, FCS and all.
  uint32_t frame_bytes = captured_frame;
  const uint32_t room = static_cast<uint32_t>(kAdaptedCapacity) - header_out - kTrailerLength;
  if (frame_bytes > room) {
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
    CommonFields(radio, fcs_present, fcs_invalid, &result->ppi);
    WritePpi(result->ppi, radio, out);
    result->has_ppi = true;
    result->flags = WLANDEC_FLAGS(WLANDEC_KIND_PPI, 0);
    result->has_signal = radio.has_signal;
    result->has_noise = radio.has_noise;
    result->has_channel = radio.has_channel;
  }
  CopyUnpadded(frame, frame_bytes, pad, out + header_out);
  uint32_t length = header_out + frame_bytes;
  if (IsDataFrame(frame, frame_bytes)) {
    // The library adds DataTextSize - 4 to a length that includes the
    // trailer: the frame's bytes and what the capture cut off are counted
    // in int32_t fields (TotalBytes and the kind's bytes), which an
    // original length near 2^32 would carry below zero.
    constexpr uint32_t kMostCounted = INT32_MAX;
    const uint32_t cut_off = original_frame - frame_bytes;
    result->trailer = true;
    result->data_text_size = static_cast<int32_t>(std::min(cut_off, kMostCounted - length));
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
  if (!Adaptable(linktype)) return evidence;
  const RadioInfo radio = ReadHeader(linktype, ByteSpan(packet, caplen));
  if (!radio.damage.empty() || radio.fcs_known || wire_length > caplen) return evidence;
  if (linktype == kLinkPpi && radio.inner_linktype != kLinkIeee80211) return evidence;
  const uint32_t frame_length = caplen - radio.header_length;
  if (frame_length < kShortestFrameWithFcs) return evidence;
  evidence.silent = true;
  evidence.crc_matches = FcsMatches(packet + radio.header_length, frame_length);
  return evidence;
}

}  // namespace wlandec::capture

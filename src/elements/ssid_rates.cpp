// SSID (Element ID 0, IEEE 802.11-2020 9.4.2.2), Supported Rates and BSS
// Membership Selectors (ID 1, 9.4.2.3) and Extended Supported Rates and BSS
// Membership Selectors (ID 50, 9.4.2.13).
#include <cstring>

#include "elements/element_common.h"
#include "management/management_decoder.h"
#include "xml/escape.h"
#include "xml/number_format.h"

namespace wlandec {

int32_t ManagementFrameDecoder::DecodeSsid(FieldCursor pos, XmlText& xml, int32_t length) {
  // Room for the longest Length. The records take its first 33 bytes, zero
  // behind a shorter SSID; only those need clearing.
  uint8_t ssid[256];
  std::memset(ssid, 0, mi::kSsidSize);
  std::size_t shown;
  if (length == 0) {
    constexpr char kWildcard[] = "wildcard SSID";
    std::memcpy(ssid, kWildcard, sizeof kWildcard - 1);
    shown = sizeof kWildcard - 1;
  } else if (length == 32) {
    // Kept as the host has always received it, whatever the bytes are.
    constexpr char kUnknown[] = "Unknowned SSID";
    std::memcpy(ssid, kUnknown, sizeof kUnknown - 1);
    shown = sizeof kUnknown - 1;
  } else {
    // The walker hands over a Length read from one byte; the bound keeps the
    // copy inside the buffer whoever the caller is.
    const int32_t copied = length < 0 ? 0 : (length > 255 ? 255 : length);
    pos.view.copy(pos.pos, ssid, copied);
    shown = static_cast<std::size_t>(copied);
    // The text ends at the first zero byte; the records keep all 33 bytes.
    if (xml.live()) {
      const auto* zero = static_cast<const uint8_t*>(std::memchr(ssid, 0, shown));
      if (zero != nullptr) shown = static_cast<std::size_t>(zero - ssid);
    }
  }
  mi_->PutBytes(mi::Ssid, ssid, mi::kSsidSize);
  ai_->PutBytes(ai::Ssid, ssid, mi::kSsidSize);

  ElementHeader(xml, "SSID", length);
  if (xml.live()) {
    char escaped[kMaxEscapedPerByte * sizeof ssid];
    const std::size_t n = EscapeText(ssid, shown, escaped);
    xml.Text("SSID", std::string_view(escaped, n));
  }
  xml.Close("SSID");
  return 1;
}

namespace {

// Drops the basic-rate bit; a lone 0x80 stays 128.
uint8_t RateValue(uint8_t rate) { return rate > 128 ? static_cast<uint8_t>(rate - 128) : rate; }

// The rate lines, and the rates that still fit in the list.
void RenderRates(FieldCursor pos, XmlText& xml, int32_t length, MessageInfoRecord& mi) {
  int32_t count = mi.Get32(mi::RateCount);
  for (int32_t i = 0; i < length; ++i) {
    const uint8_t rate = RateValue(static_cast<uint8_t>(ReadField(&pos, 1)));
    if (count >= 0 && count < mi::kMaxRates) {
      mi.PutByte(mi::Rates + static_cast<std::size_t>(count), rate);
      ++count;
    }
    xml.Text("Rate", TextBuilder().AddHalfUnits(rate).Add(" Mb/s").view());
  }
  mi.Put32(mi::RateCount, count);
}

// Both rate elements fill one list of at most 22 rates, in frame order.
// Small and inline: the records-only path is one loop, the text path a call.
inline void DecodeRates(FieldCursor pos, XmlText& xml, int32_t length, MessageInfoRecord& mi) {
  if (xml.live()) {
    RenderRates(pos, xml, length, mi);
    return;
  }
  // Records only: just the rates that still fit in the list, in one pass.
  const int32_t count = mi.Get32(mi::RateCount);
  if (count < 0 || count >= mi::kMaxRates || length <= 0) return;
  const int32_t taken = length < mi::kMaxRates - count ? length : mi::kMaxRates - count;
  const uint8_t* src = pos.view.span(pos.pos, taken);
  uint8_t* dst = mi.bytes() + mi::Rates + static_cast<std::size_t>(count);
  if (src != nullptr) {
    for (int32_t i = 0; i < taken; ++i) dst[i] = RateValue(src[i]);
  } else {
    // The element runs past the captured bytes: they read as zeros.
    for (int32_t i = 0; i < taken; ++i) dst[i] = RateValue(pos.view.u8(pos.pos + i));
  }
  mi.Put32(mi::RateCount, count + taken);
}

}  // namespace

int32_t ManagementFrameDecoder::DecodeSupportedRates(FieldCursor pos, XmlText& xml, int32_t length) {
  ElementHeader(xml, "SupportedRates", length);
  DecodeRates(pos, xml, length, *mi_);
  xml.Close("SupportedRates");
  return 1;
}

int32_t ManagementFrameDecoder::DecodeExtendedSupportedRates(FieldCursor pos, XmlText& xml, int32_t length) {
  ElementHeader(xml, "ExtendedSupportedRates", length);
  DecodeRates(pos, xml, length, *mi_);
  xml.Close("ExtendedSupportedRates");
  return 1;
}

}  // namespace wlandec

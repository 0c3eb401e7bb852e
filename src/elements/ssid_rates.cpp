// SSID (Element ID 0, IEEE 802.11-2020 9.4.2.2), Supported Rates and BSS
// Membership Selectors (ID 1, 9.4.2.3) and Extended Supported Rates and BSS
// Membership Selectors (ID 50, 9.4.2.13).
#include <cstring>

#include "element_common.h"
#include "element_decoders.h"
#include "escape.h"
#include "line_out.h"
#include "number_format.h"

namespace wlandec {

bool DecodeSsid(const ElementContext& ctx, FieldCursor pos, int32_t length) {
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
  }
  const Records rec = ctx.rec;
  rec.mi.PutBytes(mi::Ssid, ssid, mi::kSsidSize);
  rec.ai.PutBytes(ai::Ssid, ssid, mi::kSsidSize);

  XmlText& xml = ctx.xml;
  if (RecordsOnly(ctx)) return true;
  // The text ends at the first zero byte; the records keep all 33 bytes.
  const auto* zero = static_cast<const uint8_t*>(std::memchr(ssid, 0, shown));
  if (zero != nullptr) shown = static_cast<std::size_t>(zero - ssid);
  char escaped[kMaxEscapedPerByte * sizeof ssid];
  ElementHeader(xml, "SSID", length);
  xml.Text("SSID", std::string_view(escaped, EscapeText(ssid, shown, escaped)));
  xml.Close("SSID");
  return true;
}

namespace {

// Drops the basic-rate bit; a lone 0x80 stays 128.
uint8_t RateValue(uint8_t rate) { return rate > 128 ? static_cast<uint8_t>(rate - 128) : rate; }

// Both rate elements fill one list of at most 22 rates, in frame order: the
// rates that still fit, copied in one pass.
inline void CopyRates(FieldCursor pos, int32_t length, MessageInfoRecord mi) {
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

// The element with a line for every rate, whether or not it fit in the list.
// One room check for the whole element, its size known from the rate count.
void RenderRates(XmlText& xml, std::string_view tag, FieldCursor pos, int32_t length) {
  constexpr std::size_t kRateLine = text::LineSize("Rate", text::PieceBound(HalfUnits{}) + 5);
  const std::size_t count = length > 0 ? static_cast<std::size_t>(length) : 0;
  const LayoutBound bound{tag.size() + 3 + text::LineSize("Element_ID", tag.size()) +
                              text::LineSize("Length", kMaxI32Chars) + count * kRateLine + tag.size() + 4,
                          1};
  xml.Block(bound, [&](auto& out) {
    out.Open(tag);
    out.Bounded("Element_ID", tag, tag.size());
    out.Number("Length", length);
    FieldCursor at = pos;
    for (int32_t i = 0; i < length; ++i)
      out.Compose("Rate", HalfUnits{RateValue(static_cast<uint8_t>(ReadField(&at, 1)))}, " Mb/s");
    out.Close(tag);
  });
}

}  // namespace

bool DecodeSupportedRates(const ElementContext& ctx, FieldCursor pos, int32_t length) {
  CopyRates(pos, length, ctx.rec.mi);
  if (RecordsOnly(ctx)) return true;
  RenderRates(ctx.xml, "SupportedRates", pos, length);
  return true;
}

bool DecodeExtendedSupportedRates(const ElementContext& ctx, FieldCursor pos, int32_t length) {
  CopyRates(pos, length, ctx.rec.mi);
  if (RecordsOnly(ctx)) return true;
  RenderRates(ctx.xml, "ExtendedSupportedRates", pos, length);
  return true;
}

}  // namespace wlandec

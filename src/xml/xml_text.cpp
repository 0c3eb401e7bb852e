/*
 * Holds the slower half of the XML sink: taking over a buffer, deciding whether a line still fits,
 * cutting the text and writing long hex lines. The inline methods come here when their quick size
 * check fails. From then on the sink keeps a remembered cut point, and the first line that would
 * pass the capacity sends it back there, after which it accepts nothing more.
 */
#include "xml_text.h"

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "number_format.h"

namespace wlandec {
namespace {

constexpr std::string_view kMessage = "Message";
constexpr std::size_t CloserSize(std::string_view name) { return name.size() + 4; }  // "</" name ">\n"
constexpr std::size_t OpenerSize(std::string_view name) { return name.size() + 3; }  // "<" name ">\n"

}  // namespace

XmlText::XmlText(char* buf, std::size_t capacity) : buf_(buf), cap_(capacity) {
  if (buf_ == nullptr || cap_ == 0) {
    buf_ = nullptr;
    return;
  }
  // With no NUL within the capacity len_ becomes cap_, so the sink is not live and Finish leaves
  // the buffer alone.
  len_ = strnlen(buf_, cap_);
  // Room for the empty "Message" group and a cut marker, so that whatever
  // happens the text can end with "</Message>".
  live_ = len_ + OpenerSize(kMessage) + CloserSize(kMessage) + kCutLine.size() + 1 <= cap_;
  // Same limit as the first test in RoomSlow, worked out once: the cut line takes 85 bytes, so a
  // capacity of 200 gives 114.
  if (live_) fast_cap_ = cap_ - kCutLine.size() - 1;
}

void XmlText::Finish() {
  if (buf_ != nullptr && len_ < cap_) buf_[len_] = '\0';
}

bool XmlText::RoomSlow(std::size_t add, std::size_t closer_add) {
  if (!live_) return false;
  const std::size_t after = len_ + add + closers_ + closer_add + 1;
  if (!saved_) {
    if (after + kCutLine.size() <= cap_) return true;
    // Leaving the zone in which a cut marker fits: remember where it would go.
    saved_ = true;
    // A limit of 0 makes each later Fast check fail, so the exact capacity test below sees every
    // line.
    fast_cap_ = 0;
    saved_len_ = len_;
    saved_depth_ = depth_;
    // A copy is needed because later lines may close or open elements, while the cut must close
    // the ones open at this point.
    for (int i = 0; i < depth_; ++i) saved_stack_[i] = stack_[i];
  }
  if (after <= cap_) return true;
  CutHere();
  return false;
}

void XmlText::NumberSlow(std::string_view name, int32_t value) {
  char digits[kI32Room];
  Text(name, std::string_view(digits, FormatI32(digits, value)));
}

void XmlText::CutHere() {
  // Lines written since the remembered state are overwritten; its closing lines and the marker
  // were known to fit.
  len_ = saved_len_;
  char* p = Put(Tail(), kCutLine);
  for (int i = saved_depth_; i-- > 0;) {
    p = PutClose(p, saved_stack_[i].view());
    *p++ = '\n';
  }
  len_ = static_cast<std::size_t>(p - buf_);
  depth_ = 0;
  closers_ = 0;
  live_ = false;
  fast_cap_ = 0;
}

void XmlText::HexLive(std::string_view name, const ByteView& view, int64_t pos, int32_t count) {
  if (count < 0) count = 0;
  const auto hex_size = static_cast<std::size_t>(count) * 2;
  // The 6 covers "<", ">", "</", ">" and the line end around the two names.
  if (!Room(2 * name.size() + 6 + hex_size, 0)) return;
  char* p = PutOpen(Tail(), name);
  if (pos >= 0 && pos + count <= view.size) {
    const uint8_t* src = view.data + pos;
    int32_t i = 0;
#if defined(__SSE2__)
    // Payloads run to kilobytes: 16 bytes at a time, each nibble turned into
    // its digit by adding '0', and 7 more where it is above 9.
    const __m128i low_nibbles = _mm_set1_epi8(0x0F);
    const __m128i nine = _mm_set1_epi8(9);
    const __m128i zero_digit = _mm_set1_epi8('0');
    // The gap is 7: nibble 11 becomes 11 + 48 + 7 = 66, which is 'B'.
    const __m128i letter_gap = _mm_set1_epi8('A' - '0' - 10);
    for (; i + 16 <= count; i += 16, p += 32) {
      __m128i bytes;
      std::memcpy(&bytes, src + i, sizeof bytes);
      // The shift works on 16-bit lanes and drags in bits of the neighbouring byte; the mask
      // removes them.
      const __m128i high = _mm_and_si128(_mm_srli_epi16(bytes, 4), low_nibbles);
      const __m128i low = _mm_and_si128(bytes, low_nibbles);
      const auto digits = [&](__m128i n) {
        return _mm_add_epi8(_mm_add_epi8(n, zero_digit), _mm_and_si128(_mm_cmpgt_epi8(n, nine), letter_gap));
      };
      const __m128i h = digits(high);
      const __m128i l = digits(low);
      // Interleaving puts each byte's high digit before its low one.
      const __m128i first = _mm_unpacklo_epi8(h, l);
      const __m128i second = _mm_unpackhi_epi8(h, l);
      std::memcpy(p, &first, sizeof first);
      std::memcpy(p + 16, &second, sizeof second);
    }
#endif
    for (; i < count; ++i, p += 2) std::memcpy(p, &text::kHexPairs[2 * std::size_t{src[i]}], 2);
  } else {
    // The range is not wholly inside the view, so no direct pointer is used and each byte is
    // fetched through the view.
    for (int32_t i = 0; i < count; ++i, p += 2) std::memcpy(p, &text::kHexPairs[2 * std::size_t{view.u8(pos + i)}], 2);
  }
  p = PutClose(p, name);
  *p++ = '\n';
  len_ = static_cast<std::size_t>(p - buf_);
}

}  // namespace wlandec

/*
 * Checks UTF-8 and builds the longer output texts: escaped XML and JSON strings and UTC times.
 * Outside bytes pass through AppendEscapedText first, and XML entities or JSON escapes are laid
 * over the result. The functions share no state.
 */
#include "text_format.h"

#include <cstdio>
#include <ctime>

namespace wlandec::capture {
namespace detail {

// Needs n of at least 1. The bounds lo and hi narrow only the second byte, where overlong forms
// and values past U+10FFFF show: E0 80 80 fails because 80 is below A0.
std::size_t Utf8Sequence(const uint8_t* p, std::size_t n) {
  const uint8_t b = p[0];
  if (b < 0x80) return 1;
  std::size_t len = 0;
  uint8_t lo = 0x80;
  uint8_t hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;  // no UTF-16 surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // Tested before p[1] is read, so a sequence cut off by the end gives 0.
  if (len > n) return 0;
  if (p[1] < lo || p[1] > hi) return 0;
  for (std::size_t i = 2; i < len; ++i)
    if (p[i] < 0x80 || p[i] > 0xBF) return 0;
  return len;
}

}  // namespace detail

void AppendXmlAttribute(std::string* out, const std::string& value) {
  std::string text;
  AppendEscapedText(&text, reinterpret_cast<const uint8_t*>(value.data()), value.size());
  for (const char c : text) {
    switch (c) {
      case '&': out->append("&amp;"); break;
      case '<': out->append("&lt;"); break;
      case '>': out->append("&gt;"); break;
      case '"': out->append("&quot;"); break;
      default: out->push_back(c);
    }
  }
}

// Backslashes are escaped twice: byte 0xB2 becomes \xB2, then \\xB2 between the quotes.
void AppendJsonText(std::string* out, const std::string& value) {
  std::string text;
  AppendEscapedText(&text, reinterpret_cast<const uint8_t*>(value.data()), value.size());
  AppendJsonString(out, text);
}

std::string UtcText(uint64_t seconds, uint32_t nanoseconds, BeyondCalendar beyond) {
  // 9999-12-31 23:59:59 UTC: the last second a four-digit year shows.
  constexpr uint64_t kLastFourDigitYearSecond = 253402300799u;
  char buf[96];
  const unsigned milliseconds = (nanoseconds % 1000000000u) / 1000000u;
  // A negative count, seen as unsigned, is huge and lands here too.
  if (seconds > kLastFourDigitYearSecond) {
    std::string text;
    if (beyond.signed_seconds && static_cast<int64_t>(seconds) < 0) {
      // The fraction counts back from the whole second before, as AppendTime
      // shows it; its last six digits go.
      AppendTime(&text, static_cast<int64_t>(seconds), nanoseconds);
      // -3600 s and 250000000 ns read -3599.750000000, cut to -3599.750.
      text.resize(text.size() - 6);
    } else {
      AppendU64(&text, seconds);
      std::snprintf(buf, sizeof buf, ".%03u", milliseconds);
      text += buf;
    }
    text += beyond.unit;
    return text;
  }
  const auto t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  if (gmtime_r(&t, &tm) == nullptr) return "?";
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03u", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, milliseconds);
  return buf;
}

// A field filled to the end has no NUL and gives field_size.
std::size_t SsidLength(const uint8_t* ssid, std::size_t field_size) {
  std::size_t n = 0;
  while (n < field_size && ssid[n] != 0) ++n;
  return n;
}

}  // namespace wlandec::capture

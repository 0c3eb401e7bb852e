#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "report.h"
#include "report_parts.h"
#include "text_format.h"

namespace wlandec::capture {

// ---- texts -------------------------------------------------------------------------------------

std::string UtcText(ReportTime t) {
  // Report times are nanoseconds from unsigned seconds: none is before 1970.
  return UtcText(static_cast<uint64_t>(t / 1000000000u), static_cast<uint32_t>(t % 1000000000u),
                 BeyondCalendar{false, " s after 1970"});
}

std::string DurationText(ReportTime ns) {
  char buf[96];
  const double seconds = static_cast<double>(ns) / 1e9;
  if (ns < 1000000000u) {
    std::snprintf(buf, sizeof buf, "%.0f ms", static_cast<double>(ns) / 1e6);
  } else if (seconds < 60) {
    std::snprintf(buf, sizeof buf, "%.1f s", seconds);
  } else if (seconds < 3600) {
    const auto s = static_cast<uint64_t>(seconds);
    std::snprintf(buf, sizeof buf, "%llu min %llu s", static_cast<unsigned long long>(s / 60),
                  static_cast<unsigned long long>(s % 60));
  } else if (seconds < 86400) {
    const auto s = static_cast<uint64_t>(seconds);
    std::snprintf(buf, sizeof buf, "%llu h %llu min", static_cast<unsigned long long>(s / 3600),
                  static_cast<unsigned long long>(s / 60 % 60));
  } else {
    const ReportTime s = ns / 1000000000u;
    const ReportTime days = s / 86400;
    if (days > 1000000000u) {
      std::snprintf(buf, sizeof buf, "%.3g years", seconds / (365.25 * 86400));
    } else {
      std::snprintf(buf, sizeof buf, "%llu d %llu h", static_cast<unsigned long long>(days),
                    static_cast<unsigned long long>(s / 3600 % 24));
    }
  }
  return buf;
}

// ---- SHA-256 -----------------------------------------------------------------------------------

namespace {

constexpr uint32_t kSha256Round[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr uint32_t Rotr(uint32_t x, unsigned n) { return (x >> n) | (x << (32 - n)); }

void Sha256Block(uint32_t* h, const uint8_t* block) {
  uint32_t w[64];
  for (int i = 0; i < 16; ++i)
    w[i] = (uint32_t{block[4 * i]} << 24) | (uint32_t{block[4 * i + 1]} << 16) | (uint32_t{block[4 * i + 2]} << 8) |
           uint32_t{block[4 * i + 3]};
  for (int i = 16; i < 64; ++i) {
    const uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
  for (int i = 0; i < 64; ++i) {
    const uint32_t t1 = k + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kSha256Round[i] + w[i];
    const uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    k = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  h[0] += a;
  h[1] += b;
  h[2] += c;
  h[3] += d;
  h[4] += e;
  h[5] += f;
  h[6] += g;
  h[7] += k;
}

}  // namespace

std::string Sha256Base64(std::string_view text) {
  uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  std::size_t n = text.size();
  const uint64_t bits = static_cast<uint64_t>(n) * 8;
  while (n >= 64) {
    Sha256Block(h, p);
    p += 64;
    n -= 64;
  }
  // The tail, a 1 bit, zeros and the length in bits: one or two blocks.
  uint8_t tail[128] = {};
  std::memcpy(tail, p, n);
  tail[n] = 0x80;
  const std::size_t blocks = n + 9 <= 64 ? 1 : 2;
  for (int i = 0; i < 8; ++i)
    tail[blocks * 64 - 1 - static_cast<std::size_t>(i)] = static_cast<uint8_t>(bits >> (8 * i));
  for (std::size_t b = 0; b < blocks; ++b) Sha256Block(h, tail + 64 * b);
  uint8_t digest[32];
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<uint8_t>(h[i] >> (24 - 8 * j));
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < sizeof digest; i += 3) {
    const uint32_t v = (uint32_t{digest[i]} << 16) | (i + 1 < sizeof digest ? uint32_t{digest[i + 1]} << 8 : 0u) |
                       (i + 2 < sizeof digest ? uint32_t{digest[i + 2]} : 0u);
    out.push_back(kAlphabet[(v >> 18) & 0x3F]);
    out.push_back(kAlphabet[(v >> 12) & 0x3F]);
    out.push_back(i + 1 < sizeof digest ? kAlphabet[(v >> 6) & 0x3F] : '=');
    out.push_back(i + 2 < sizeof digest ? kAlphabet[v & 0x3F] : '=');
  }
  return out;
}
namespace report_html {

void Esc(std::string* out, std::string_view text) { AppendHtmlText(out, text); }

std::string U64(uint64_t v) {
  std::string s;
  AppendU64(&s, v);
  return s;
}

// Digits in groups of three, for the summary.
std::string Grouped(uint64_t v) {
  const std::string digits = U64(v);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += "\xE2\x80\xAF";  // narrow no-break space
    out.push_back(digits[i]);
  }
  return out;
}

std::string Share(uint64_t part, uint64_t whole) {
  if (whole == 0) return "0%";
  char buf[32];
  const double pct = 100.0 * static_cast<double>(part) / static_cast<double>(whole);
  std::snprintf(buf, sizeof buf, pct > 0 && pct < 0.1 ? "%.2f%%" : "%.1f%%", pct);
  return buf;
}

std::string MacText(const uint8_t* mac) {
  std::string s;
  AppendMac(&s, mac);
  return s;
}

double Seconds(ReportTime ns) { return static_cast<double>(ns) / 1e9; }

// Seconds from the first frame to t (negative before it).
double Offset(ReportTime t, ReportTime first) { return t >= first ? Seconds(t - first) : -Seconds(first - t); }

void Cell(std::string* out, const char* cls, std::string_view text) {
  out->append("<td");
  if (cls != nullptr) {
    out->append(" class=\"");
    out->append(cls);
    out->push_back('"');
  }
  out->push_back('>');
  Esc(out, text);
  out->append("</td>");
}

void NumberCell(std::string* out, uint64_t v) {
  const std::string text = U64(v);
  out->append("<td class=\"n\" data-v=\"");
  out->append(text);
  out->append("\">");
  out->append(text);
  out->append("</td>");
}

void SignedCell(std::string* out, bool has, int64_t v) {
  if (!has) {
    out->append("<td class=\"n muted\">-</td>");
    return;
  }
  std::string text;
  AppendI64(&text, v);
  out->append("<td class=\"n\" data-v=\"");
  out->append(text);
  out->append("\">");
  out->append(text);
  out->append("</td>");
}

void Figure(std::string* out, const char* term, const std::string& value) {
  out->append("<div><dt>");
  Esc(out, term);
  out->append("</dt><dd>");
  Esc(out, value);
  out->append("</dd></div>");
}
}  // namespace report_html
}  // namespace wlandec::capture

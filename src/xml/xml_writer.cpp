/*
 * Serves callers whose tag names and printf-like formats arrive as data. Names are first
 * normalised into a local buffer, then handed to the sink as a tag or a field line. Formats are
 * not interpreted in general: the code looks for a few known markers and picks a fixed treatment
 * for each combination. Values are read from untyped memory, so the format and size given must
 * match what is stored there.
 */
#include "xml/xml_writer.h"

#include <cstring>
#include <string_view>

#include "xml/number_format.h"

namespace wlandec {
namespace {

// The tag working buffer of the line forms: 256 bytes with "<", ">" and NUL.
constexpr std::size_t kMaxTagName = 252;

// Trims blanks and turns inner blanks into "_"; out holds kMaxTagName chars.
std::string_view TagName(const char* name, char* out) {
  std::string_view s(name);
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  // Clipping follows the trimming, so outer blanks do not use up the 252 characters.
  if (s.size() > kMaxTagName) s = s.substr(0, kMaxTagName);
  for (std::size_t i = 0; i < s.size(); ++i) out[i] = s[i] == ' ' ? '_' : s[i];
  return std::string_view(out, s.size());
}

bool Has(std::string_view format, std::string_view marker) { return format.find(marker) != std::string_view::npos; }

// format with its first occurrence of marker replaced by value.
void Substitute(std::string_view format, std::string_view marker, std::string_view value, char* out,
                std::size_t* n, std::size_t cap) {
  // The marker must be present, which callers establish with Has first; the tail offset is
  // computed from at without a check for npos.
  const std::size_t at = format.find(marker);
  auto put = [&](std::string_view s) {
    // Output stops at cap, so n never passes it and the subtraction cannot wrap.
    const std::size_t k = s.size() < cap - *n ? s.size() : cap - *n;
    std::memcpy(out + *n, s.data(), k);
    *n += k;
  };
  put(format.substr(0, at));
  put(value);
  put(format.substr(at + marker.size()));
}

}  // namespace

void WriteTag(const char* name, const char* suffix, XmlText* xml) {
  if (xml == nullptr || name == nullptr) return;
  char buf[kMaxTagName];
  const bool closing = name[0] == '/';
  const std::string_view tag = TagName(closing ? name + 1 : name, buf);
  // Only a suffix of exactly one line end goes through the sink's element stack; another suffix,
  // or none, writes the bare tag without opening or closing an element there.
  if (suffix != nullptr && std::string_view(suffix) == "\n") {
    if (closing)
      xml->Close(tag);
    else
      xml->Open(tag);
    return;
  }
  // Three extra characters hold "<", "/" and ">" around the longest name.
  char line[kMaxTagName + 3];
  std::size_t n = 0;
  line[n++] = '<';
  if (closing) line[n++] = '/';
  std::memcpy(line + n, tag.data(), tag.size());
  n += tag.size();
  line[n++] = '>';
  xml->Raw(std::string_view(line, n));
  if (suffix != nullptr) xml->Raw(suffix);
}

int32_t WidenValue(const void* value, bool is_signed, int32_t size) {
  const auto* p = static_cast<const uint8_t*>(value);
  if (size == 1) return is_signed ? static_cast<int8_t>(p[0]) : p[0];
  if (size == 2) {
    // The low byte comes first: bytes 34 12 give 0x1234. The signed cast then extends the sign, so
    // FE FF gives -2.
    const auto u = static_cast<uint16_t>(p[0] | (p[1] << 8));
    return is_signed ? static_cast<int16_t>(u) : u;
  }
  // Any size other than 1 or 2 lands here and reads four bytes.
  int32_t v;
  std::memcpy(&v, p, sizeof v);  // the stored value is in host order
  return v;
}

bool MakeXml(const char* name, const char* format, const void* value, XmlText* xml, int32_t value_size) {
  if (xml == nullptr || name == nullptr || format == nullptr) return false;
  char buf[kMaxTagName];
  const std::string_view tag = TagName(name, buf);
  const std::string_view fmt(format);
  char digits[kMaxU64Chars + 1];
  // Combined markers are tested before single ones, since a format holding both would also match
  // the single tests. Here just the number is written, and the format's other characters are
  // dropped.
  if (Has(fmt, "%ld") && Has(fmt, "%s")) {
    xml->Number(tag, WidenValue(value, true, value_size));
    return true;
  }
  char text[512];
  std::size_t n = 0;
  if (Has(fmt, "%ld")) {
    int32_t v;
    // Without "%s" the size argument is ignored and four bytes are read; copying them puts no
    // alignment demand on value.
    std::memcpy(&v, value, sizeof v);
    Substitute(fmt, "%ld", std::string_view(digits, FormatI32(digits, v)), text, &n, sizeof text);
  } else if (Has(fmt, "0x%s") && Has(fmt, ": %s")) {
    TextBuilder b;
    b.Add("0x").Add(static_cast<const char*>(value));
    xml->Text(tag, b.view());
    return true;
  } else if (Has(fmt, "%lu") && Has(fmt, "%s")) {
    // The unsigned cast comes before the widening to 64 bits, so FF FF FF FF prints as 4294967295
    // and not as a sign-extended value.
    const auto v = static_cast<uint32_t>(WidenValue(value, false, value_size));
    xml->Text(tag, std::string_view(digits, FormatU64(digits, v)));
    return true;
  } else if (Has(fmt, "%s")) {
    Substitute(fmt, "%s", static_cast<const char*>(value), text, &n, sizeof text);
  } else if (Has(fmt, "%lu")) {
    uint32_t v;
    std::memcpy(&v, value, sizeof v);
    Substitute(fmt, "%lu", std::string_view(digits, FormatU64(digits, v)), text, &n, sizeof text);
  } else {
    // The field line is still written, so an unknown format shows in the text as well as in the
    // result.
    xml->Text(tag, "format error in MakeXml function");
    return false;
  }
  xml->Text(tag, std::string_view(text, n));
  return true;
}

}  // namespace wlandec

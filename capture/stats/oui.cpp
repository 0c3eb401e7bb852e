#include "oui.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

namespace wlandec::capture {
namespace {

// Address bits of the first octet (IEEE 802-2014 8.2.2): I/G and U/L.
constexpr uint8_t kGroupBit = 0x01;
constexpr uint8_t kLocalBit = 0x02;

// Hex digit values by character, -1 for the rest.
struct HexDigits {
  int8_t value[256];
  constexpr HexDigits() : value() {
    for (int c = 0; c < 256; ++c) value[c] = -1;
    for (int d = 0; d < 10; ++d) value['0' + d] = static_cast<int8_t>(d);
    for (int d = 0; d < 6; ++d) value['A' + d] = value['a' + d] = static_cast<int8_t>(10 + d);
  }
};
constexpr HexDigits kHexDigits;

int HexDigit(char c) { return kHexDigits.value[static_cast<unsigned char>(c)]; }

// Six hex digits: the 24-bit OUI; -1 for anything else.
long ParseAssignment(std::string_view s) {
  if (s.size() != 6) return -1;
  long v = 0;
  for (const char c : s) {
    const int d = HexDigit(c);
    if (d < 0) return -1;
    v = (v << 4) | d;
  }
  return v;
}

// RFC 4180 text read field by field: a quoted field runs to its closing
// quote (a doubled quote inside is one quote, line breaks are kept);
// records end in LF or CRLF. An unquoted field is a view of the text; a
// quoted one is unescaped into a buffer of the reader's, so that reading the
// registry's 30 000 rows makes a string only for each name kept.
class CsvReader {
 public:
  explicit CsvReader(std::string_view text) : text_(text) {}
  bool at_end() const { return at_ >= text_.size(); }
  // The next field of the record; *last tells whether it ends the record.
  std::string_view Field(bool* last) {
    std::string_view field;
    if (at_ < text_.size() && text_[at_] == '"') {
      buffer_.clear();
      ++at_;
      while (at_ < text_.size()) {
        const char c = text_[at_++];
        if (c != '"') {
          buffer_.push_back(c);
        } else if (at_ < text_.size() && text_[at_] == '"') {
          buffer_.push_back('"');
          ++at_;
        } else {
          break;
        }
      }
      // Anything between the closing quote and the separator is dropped.
      at_ = Separator(at_);
      field = buffer_;
    } else {
      const std::size_t stop = Separator(at_);
      field = text_.substr(at_, stop - at_);
      if (!field.empty() && field.back() == '\r') field.remove_suffix(1);
      at_ = stop;
    }
    *last = at_ >= text_.size() || text_[at_] == '\n';
    if (at_ < text_.size()) ++at_;
    return field;
  }
  // The common row of the registry, read at once: "MA-L," unquoted, six
  // hex digits, then an unquoted name (the fields as Field gives them).
  // False, with nothing read, for any other row.
  bool FastMalRow(uint32_t* oui, std::string_view* name, bool* last) {
    constexpr std::string_view kMal = "MA-L,";
    constexpr std::size_t kNameAt = 12;  // "MA-L," and the six digits and their comma
    const std::size_t start = at_;
    if (text_.size() - start <= kNameAt || text_.compare(start, kMal.size(), kMal) != 0 ||
        text_[start + kNameAt - 1] != ',')
      return false;
    const long v = ParseAssignment(text_.substr(start + kMal.size(), 6));
    if (v < 0) return false;
    const char* begin = text_.data() + start + kNameAt;
    const std::size_t left = text_.size() - start - kNameAt;
    if (*begin == '"') return FastQuotedName(begin, left, static_cast<uint32_t>(v), oui, name, last);
    *oui = static_cast<uint32_t>(v);
    const auto* line_end = static_cast<const char*>(std::memchr(begin, '\n', left));
    const std::size_t line = line_end != nullptr ? static_cast<std::size_t>(line_end - begin) : left;
    const auto* comma = static_cast<const char*>(std::memchr(begin, ',', line));
    std::string_view field(begin, comma != nullptr ? static_cast<std::size_t>(comma - begin) : line);
    at_ = start + kNameAt + field.size();
    if (!field.empty() && field.back() == '\r') field.remove_suffix(1);
    *name = field;
    *last = at_ >= text_.size() || text_[at_] == '\n';
    if (at_ < text_.size()) ++at_;
    return true;
  }
  // A quoted name without doubled quotes, its closing quote right before
  // the separator (as the registry quotes names with commas); false, with
  // nothing read, for any other.
  bool FastQuotedName(const char* begin, std::size_t left, uint32_t v, uint32_t* oui, std::string_view* name,
                      bool* last) {
    const auto* close = static_cast<const char*>(std::memchr(begin + 1, '"', left - 1));
    if (close == nullptr) return false;
    const auto after = static_cast<std::size_t>(close + 1 - text_.data());
    if (after < text_.size() && text_[after] != ',' && text_[after] != '\n') return false;
    *oui = v;
    *name = std::string_view(begin + 1, static_cast<std::size_t>(close - begin - 1));
    at_ = after;
    *last = at_ >= text_.size() || text_[at_] == '\n';
    if (at_ < text_.size()) ++at_;
    return true;
  }
  // Past the rest of the record, quoted line breaks and all.
  void SkipRecord(bool last) {
    if (last) return;
    // Line by line (memchr): a line feed ends the record unless an odd
    // number of quotes stands in front of it in the record; a doubled quote
    // counts twice.
    bool quoted = false;
    while (at_ < text_.size()) {
      const char* begin = text_.data() + at_;
      const std::size_t left = text_.size() - at_;
      const auto* line_end = static_cast<const char*>(std::memchr(begin, '\n', left));
      const std::size_t line = line_end != nullptr ? static_cast<std::size_t>(line_end - begin) : left;
      for (const char* q = begin;
           (q = static_cast<const char*>(std::memchr(q, '"', line - static_cast<std::size_t>(q - begin)))) != nullptr;
           ++q)
        quoted = !quoted;
      at_ += line;
      if (!quoted || at_ >= text_.size()) break;
      ++at_;  // a quoted line feed: the record goes on
    }
    if (at_ < text_.size()) ++at_;
  }

 private:
  // The first comma or line feed from at on, or the end.
  std::size_t Separator(std::size_t at) const {
    while (at < text_.size() && text_[at] != ',' && text_[at] != '\n') ++at;
    return at;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::string buffer_;
};

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

void OuiTable::SortByOui(std::vector<Entry>* entries) {
  constexpr uint32_t kDigitBits = 12;
  constexpr std::size_t kBuckets = std::size_t{1} << kDigitBits;
  std::vector<Entry> other(entries->size());
  std::vector<uint32_t> start(kBuckets + 1);
  for (const uint32_t shift : {0u, kDigitBits}) {
    std::fill(start.begin(), start.end(), 0u);
    for (const Entry& e : *entries) ++start[((e.oui >> shift) & (kBuckets - 1)) + 1];
    for (std::size_t b = 1; b <= kBuckets; ++b) start[b] += start[b - 1];
    for (const Entry& e : *entries) other[start[(e.oui >> shift) & (kBuckets - 1)]++] = e;
    entries->swap(other);
  }
}

OuiTable OuiTable::FromCsv(std::string_view text) {
  OuiTable table;
  // A row of the registry takes some 90 bytes, its name some 25.
  table.entries_.reserve(text.size() / 64);
  table.names_.reserve(text.size() / 3);
  CsvReader csv(text);
  const auto keep = [&table](uint32_t oui, std::string_view name) {
    if (name.empty() || table.names_.size() + name.size() > UINT32_MAX) return;
    table.entries_.push_back({oui, static_cast<uint32_t>(table.names_.size()), static_cast<uint32_t>(name.size())});
    table.names_.append(name);
  };
  while (!csv.at_end()) {
    bool last = false;
    uint32_t fast_oui = 0;
    std::string_view fast_name;
    if (csv.FastMalRow(&fast_oui, &fast_name, &last)) {
      keep(fast_oui, Trimmed(fast_name));
      csv.SkipRecord(last);
      continue;
    }
    // The first field is short and unquoted in every row that counts
    // (MA-L); the view is compared before the next field is read.
    const bool mal = csv.Field(&last) == "MA-L";
    if (!mal || last) {
      csv.SkipRecord(last);  // the header row, other registries
      continue;
    }
    const long oui = ParseAssignment(csv.Field(&last));
    if (oui < 0 || last) {
      csv.SkipRecord(last);
      continue;
    }
    keep(static_cast<uint32_t>(oui), Trimmed(csv.Field(&last)));
    csv.SkipRecord(last);
  }
  // By OUI; of an OUI listed twice, the first row. Two stable passes of a
  // counting sort on 12 bits each: the registry's 30 000 rows in a tenth
  // of the instructions of a comparison sort.
  SortByOui(&table.entries_);
  table.entries_.erase(std::unique(table.entries_.begin(), table.entries_.end(),
                                   [](const Entry& a, const Entry& b) { return a.oui == b.oui; }),
                       table.entries_.end());
  return table;
}

OuiTable OuiTable::FromFile(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return OuiTable();
  // Read whole, straight into the text: its size first where the file
  // says it, in blocks beyond.
  std::string text;
  std::size_t want = 65536;
  if (std::fseek(file, 0, SEEK_END) == 0) {
    const long size = std::ftell(file);
    if (size > 0) want = static_cast<std::size_t>(size) + 1;  // one more: the end is seen at once
    std::rewind(file);
  }
  std::size_t have = 0;
  for (;;) {
    text.resize(have + want);
    const std::size_t n = std::fread(&text[have], 1, want, file);
    have += n;
    if (n < want) break;
    want = 65536;
  }
  text.resize(have);
  std::fclose(file);
  return FromCsv(text);
}

OuiTable OuiTable::FromBuilt(const OuiBuiltIndex& index) {
  OuiTable table;
  table.built_ = &index;
  return table;
}

bool OuiTable::BuiltFrom(const OuiBuiltIndex& index, const char* path) {
  struct stat st {};
  if (index.file_size < 0 || ::stat(path, &st) != 0) return false;
  return st.st_size == index.file_size && st.st_mtim.tv_sec == index.file_mtime_seconds &&
         st.st_mtim.tv_nsec == index.file_mtime_nanoseconds;
}

const OuiTable& OuiTable::Registry() {
  static const OuiTable table = [] {
    const char* path = std::getenv(kOuiFileVariable);
    if (path == nullptr && BuiltFrom(kOuiBuiltIndex, kOuiFile)) return FromBuilt(kOuiBuiltIndex);
    return FromFile(path != nullptr ? path : kOuiFile);
  }();
  return table;
}

const OuiTable& OuiTable::Default() {
  static const OuiTable table = [] {
    OuiTable t;
    t.lazy_ = true;
    return t;
  }();
  return table;
}

std::size_t OuiTable::size() const { return Loaded().count(); }

std::string_view OuiTable::Lookup(const uint8_t* mac) const {
  if ((mac[0] & (kGroupBit | kLocalBit)) != 0) return {};
  const uint32_t oui = (uint32_t{mac[0]} << 16) | (uint32_t{mac[1]} << 8) | mac[2];
  return Loaded().Find(oui);
}

std::string_view OuiTable::Find(uint32_t oui) const {
  const Entry* begin = entries();
  const Entry* end = begin + count();
  const Entry* it = std::lower_bound(begin, end, oui, [](const Entry& e, uint32_t key) { return e.oui < key; });
  if (it == end || it->oui != oui) return {};
  return names().substr(it->offset, it->length);
}

}  // namespace wlandec::capture

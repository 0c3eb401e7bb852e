#include "oui.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace wlandec_tool {
namespace {

// Address bits of the first octet (IEEE 802-2014 8.2.2): I/G and U/L.
constexpr uint8_t kGroupBit = 0x01;
constexpr uint8_t kLocalBit = 0x02;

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

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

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

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

OuiTable OuiTable::FromCsv(std::string_view text) {
  OuiTable table;
  // A row of the registry takes some 90 bytes, its name some 25.
  table.entries_.reserve(text.size() / 64);
  table.names_.reserve(text.size() / 3);
  CsvReader csv(text);
  while (!csv.at_end()) {
    bool last = false;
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
    const std::string_view name = Trimmed(csv.Field(&last));
    if (!name.empty() && table.names_.size() + name.size() <= UINT32_MAX) {
      table.entries_.push_back(
          {static_cast<uint32_t>(oui), static_cast<uint32_t>(table.names_.size()), static_cast<uint32_t>(name.size())});
      table.names_.append(name);
    }
    csv.SkipRecord(last);
  }
  // By OUI; of an OUI listed twice, the first row.
  std::stable_sort(table.entries_.begin(), table.entries_.end(),
                   [](const Entry& a, const Entry& b) { return a.oui < b.oui; });
  table.entries_.erase(std::unique(table.entries_.begin(), table.entries_.end(),
                                   [](const Entry& a, const Entry& b) { return a.oui == b.oui; }),
                       table.entries_.end());
  return table;
}

OuiTable OuiTable::FromFile(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return OuiTable();
  // Read whole: its size first where the file says it, in blocks beyond.
  std::string text;
  if (std::fseek(file, 0, SEEK_END) == 0) {
    const long size = std::ftell(file);
    if (size > 0) text.reserve(static_cast<std::size_t>(size));
    std::rewind(file);
  }
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, file)) > 0) text.append(buf, n);
  std::fclose(file);
  return FromCsv(text);
}

const OuiTable& OuiTable::Default() {
  static const OuiTable table = [] {
    const char* path = std::getenv(kOuiFileVariable);
    return FromFile(path != nullptr ? path : kOuiFile);
  }();
  return table;
}

std::string_view OuiTable::Lookup(const uint8_t* mac) const {
  if ((mac[0] & (kGroupBit | kLocalBit)) != 0) return {};
  const uint32_t oui = (uint32_t{mac[0]} << 16) | (uint32_t{mac[1]} << 8) | mac[2];
  const auto it =
      std::lower_bound(entries_.begin(), entries_.end(), oui, [](const Entry& e, uint32_t key) { return e.oui < key; });
  if (it == entries_.end() || it->oui != oui) return {};
  return std::string_view(names_).substr(it->offset, it->length);
}

}  // namespace wlandec_tool

/*
 * Turns the text of selections and frame lists into run options; bad text gives false and a
 * message. SelectionText::Add stores types, addresses, SSIDs and the filter at once but holds
 * subtype texts back. Finish must follow the last Add, since a bare subtype number is combined
 * with the types gathered by then. Subtype names are looked up in a table asked of the decoder
 * once.
 */
#include "run_options.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <limits>

#include "wlandec/wlandec.h"

namespace wlandec::capture {
namespace {

// Takes 1 to 18 decimal digits and nothing else, so signs and spaces are refused. The largest,
// 999999999999999999, is below 2^64, so strtoull cannot overflow. On false, value is left alone.
bool ParseNumber(const std::string& text, uint64_t* value) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 18) return false;
  *value = std::strtoull(text.c_str(), nullptr, 10);
  return true;
}

// Decimal, or hexadecimal after 0x: no octal surprise for "010".
bool ParseCode(const std::string& text, uint64_t* value) {
  // A bare "0x" is too short for this branch and falls to ParseNumber, which refuses it for its x.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    const std::string digits = text.substr(2);
    if (digits.size() > 8 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
    *value = std::strtoull(digits.c_str(), nullptr, 16);
    return true;
  }
  return ParseNumber(text, value);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Type 2 with subtype 4 gives 0x8000 | 0x200 | 4 = 0x8204. Neither part is masked, so callers must
// keep type below 4 and subtype below 16.
constexpr uint16_t Code(int type, int subtype) {
  return static_cast<uint16_t>(kCodeDecoded | (type << kCodeTypeShift) | subtype);
}

struct TypeName {
  const char* name;
  int type;
};
constexpr TypeName kTypeNames[] = {
    {"mgmt", 0}, {"management", 0}, {"ctrl", 1}, {"control", 1}, {"data", 2}, {"ext", 3}, {"extension", 3},
};

// The library's message name of every type and subtype, asked once: the
// names a subtype selection accepts are exactly the ones the decoder gives.
using NameTable = std::array<std::string, static_cast<std::size_t>(kFrameTypes* kSubtypes)>;
const NameTable& LibrarySubtypeNames() {
  static const NameTable names = [] {
    NameTable n;
    for (int type = 0; type < kFrameTypes; ++type) {
      for (int subtype = 0; subtype < kSubtypes; ++subtype) {
        int32_t length = 0;
        const char* name = GetSubtypeName(Code(type, subtype), &length);
        if (name != nullptr && length > 0)
          n[static_cast<std::size_t>(type * kSubtypes + subtype)].assign(name, static_cast<std::size_t>(length));
      }
    }
    return n;
  }();
  return names;
}

// Joins the names for an error message, each once, in the order of type and subtype.
std::string MessageNameList() {
  std::vector<std::string> distinct;
  for (const std::string& name : LibrarySubtypeNames())
    if (!name.empty() && std::find(distinct.begin(), distinct.end(), name) == distinct.end()) distinct.push_back(name);
  std::string list;
  for (const std::string& name : distinct) list += (list.empty() ? "" : ", ") + name;
  return list;
}

bool ResolveSubtype(const std::string& text, const std::vector<int>& types, std::vector<uint16_t>* codes,
                    std::string* error) {
  if (!text.empty() && text[0] >= '0' && text[0] <= '9') {
    uint64_t value = 0;
    if (ParseCode(text, &value) && value < kSubtypes) {
      if (types.empty()) {
        *error = "--subtype " + text +
                 ": a subtype number goes with --type (or give a code such as 0x8008, or a "
                 "message name such as Management_Beacon_Messages)";
        return false;
      }
      // With types 0 and 2, subtype 8 adds 0x8008 and 0x8208.
      for (int type : types) codes->push_back(Code(type, static_cast<int>(value)));
      return true;
    }
    // From 16 up only a full code will do: 0x8008 passes, 0x18 lacks the 0x8000 bit. A code
    // carries its own type, so the types given play no part.
    if (ParseCode(text, &value) && IsSubtypeCode(value)) {
      codes->push_back(static_cast<uint16_t>(value));
      return true;
    }
    *error = "--subtype: \"" + text + "\" is not a subtype number from 0 to 15 nor a code 0x8000|type<<8|subtype";
    return false;
  }
  // A name picks every slot that bears it, whatever types were given. Unnamed slots are empty
  // strings, so text must not be empty here; Add refuses that case.
  const auto& names = LibrarySubtypeNames();
  bool found = false;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] != text) continue;
    // Undoes the table's index: slot 36 is type 36 / 16 = 2, subtype 36 % 16 = 4.
    codes->push_back(Code(static_cast<int>(i) / kSubtypes, static_cast<int>(i) % kSubtypes));
    found = true;
  }
  if (!found) *error = "--subtype: \"" + text + "\" is not one of the library's message names: " + MessageNameList();
  return found;
}

bool AddType(const std::string& v, RunOptions* o, std::string* error) {
  for (const TypeName& t : kTypeNames) {
    if (v != t.name) continue;
    o->types.push_back(t.type);
    return true;
  }
  uint64_t type = 0;
  if (ParseNumber(v, &type) && type < kFrameTypes) {
    o->types.push_back(static_cast<int>(type));
    return true;
  }
  *error = "--type: \"" + v + "\" is not a frame type (mgmt, ctrl, data, ext, or 0 to 3)";
  return false;
}

bool AddMac(const char* option, const std::string& v, std::vector<MacAddress>* macs, std::string* error) {
  MacAddress mac{};
  if (!ParseMac(v, &mac)) {
    *error = std::string(option) + ": \"" + v + "\" is not a MAC address (00:11:22:33:44:55)";
    return false;
  }
  macs->push_back(mac);
  return true;
}

bool AddSsid(const std::string& v, RunOptions* o, std::string* error) {
  // The bound counts bytes, not characters. A NUL is refused because a record's SSID ends at its
  // first NUL, as SsidLength reads it.
  if (v.empty() || v.size() > kMaxSsid || v.find('\0') != std::string::npos) {
    *error = "--ssid: an SSID has 1 to 32 bytes (\"" + v + "\" has " + std::to_string(v.size()) + ")";
    return false;
  }
  o->ssids.push_back(v);
  return true;
}

bool AddBpf(const std::string& v, RunOptions* o, std::string* error) {
  if (Trimmed(v).empty()) {
    *error = "--bpf needs a filter expression (pcap-filter(7))";
    return false;
  }
  // The parentheses keep each expression whole: a, then b, give (a) or (b), and a third c gives
  // ((a) or (b)) or (c).
  if (!o->bpf.empty()) {
    // One program per link type; several expressions are alternatives, as
    // the values of every other selection are.
    o->bpf = "(" + o->bpf + ") or (" + v + ")";
  } else {
    o->bpf = v;
  }
  return true;
}

constexpr const char* kSelectionKeys[] = {"type", "subtype", "bssid", "ssid", "address", "bpf"};

}  // namespace

// The length test comes first so that text[2] and the later indexes exist. The separator found
// there must recur in all five places, so a mix of ':' and '-' fails. On false, mac may be partly
// written; AddMac then drops it.
bool ParseMac(const std::string& text, MacAddress* mac) {
  if (text.size() != 17 || (text[2] != ':' && text[2] != '-')) return false;
  const char separator = text[2];
  for (std::size_t i = 0; i < 6; ++i) {
    const int high = HexDigit(text[3 * i]);
    const int low = HexDigit(text[3 * i + 1]);
    if (high < 0 || low < 0 || (i < 5 && text[3 * i + 2] != separator)) return false;
    (*mac)[i] = static_cast<uint8_t>((high << 4) | low);
  }
  return true;
}

bool SelectionText::IsKey(const std::string& key) {
  return std::find(std::begin(kSelectionKeys), std::end(kSelectionKeys), key) != std::end(kSelectionKeys);
}

std::string SelectionText::KeyList() {
  std::string list;
  for (const char* key : kSelectionKeys) list += std::string(list.empty() ? "" : ", ") + key;
  return list;
}

bool SelectionText::Add(const std::string& key, const std::string& value, RunOptions* o, std::string* error) {
  if (key == "type") return AddType(value, o, error);
  if (key == "subtype") {
    if (value.empty()) {
      *error = "--subtype needs a message name or a code";
      return false;
    }
    // Kept as text: a --type given later still counts, and an unknown subtype is reported only by
    // Finish.
    subtypes_.push_back(value);
    return true;
  }
  if (key == "bssid") return AddMac("--bssid", value, &o->bssids, error);
  if (key == "address") return AddMac("--address", value, &o->addresses, error);
  if (key == "ssid") return AddSsid(value, o, error);
  if (key == "bpf") return AddBpf(value, o, error);
  *error = "select: \"" + key + "\" is not a selection (" + KeyList() + ")";
  return false;
}

// Stops at the first bad subtype, with the codes resolved before it already in o and the texts
// still held.
bool SelectionText::Finish(RunOptions* o, std::string* error) {
  for (const std::string& subtype : subtypes_)
    if (!ResolveSubtype(subtype, o->types, &o->subtype_codes, error)) return false;
  subtypes_.clear();
  // unique drops only equal neighbours, so the sort has to come first. Type 0 given twice with
  // subtype 8 leaves a single 0x8008.
  std::sort(o->subtype_codes.begin(), o->subtype_codes.end());
  o->subtype_codes.erase(std::unique(o->subtype_codes.begin(), o->subtype_codes.end()), o->subtype_codes.end());
  return true;
}

// Replaces the ranges held. On failure those before the bad item stay; ParseMore parses into a
// separate object, so its own ranges are untouched then.
bool FrameRanges::Parse(const std::string& text, std::string* error) {
  ranges_.clear();
  std::size_t start = 0;
  // The <= lets an empty last item reach the check below, so "" and "5," are refused.
  while (start <= text.size()) {
    const std::size_t comma = text.find(',', start);
    const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    const std::size_t dash = item.find('-');
    uint64_t lo = 0;
    uint64_t hi = 0;
    bool ok = false;
    if (dash == std::string::npos) {
      ok = ParseNumber(item, &lo);
      hi = lo;
    } else {
      const std::string a = item.substr(0, dash);
      const std::string b = item.substr(dash + 1);
      ok = (a.empty() || ParseNumber(a, &lo)) && (b.empty() || ParseNumber(b, &hi)) && !(a.empty() && b.empty());
      // So -50 becomes 1 to 50, and 100- runs to the largest uint64_t; a lone - has already
      // failed.
      if (a.empty()) lo = 1;
      if (b.empty()) hi = std::numeric_limits<uint64_t>::max();
    }
    if (!ok || lo == 0 || hi < lo) {
      *error = "--frames: \"" + item + "\" is not a frame number or range (frames count from 1: 10-20, 5, 100-, -50)";
      return false;
    }
    ranges_.emplace_back(lo, hi);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return true;
}

// No ranges means every frame. They are neither sorted nor merged, so each is tried until one
// fits.
bool FrameRanges::Contains(uint64_t frame) const {
  if (ranges_.empty()) return true;
  for (const auto& r : ranges_)
    if (frame >= r.first && frame <= r.second) return true;
  return false;
}

// The largest end, not the one listed last: 10-20,5 gives 20.
uint64_t FrameRanges::last() const {
  if (ranges_.empty()) return std::numeric_limits<uint64_t>::max();
  uint64_t last = 0;
  for (const auto& r : ranges_) last = r.second > last ? r.second : last;
  return last;
}

}  // namespace wlandec::capture

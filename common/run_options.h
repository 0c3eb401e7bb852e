// A run's options as the capture library takes them, and the readers of
// the few values both its C interface and the tool's command line accept as
// text (frame ranges, MAC addresses, frame types and message names), so
// that both read them the same way with the same messages. No table of
// command-line options here: that is the tool's (tools/options.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace wlandec::capture {

// Whether frames whose capture header does not say end in an FCS.
enum class FcsPolicy { kAuto, kYes, kNo };

// A MAC address, its octets in transmission order.
using MacAddress = std::array<uint8_t, 6>;

// Frame numbers to decode (1-based, as tshark counts them): a list of
// inclusive ranges, "10-20", "5", "100-", "-50", joined by commas.
class FrameRanges {
 public:
  // The ranges of text; false with a message naming --frames.
  bool Parse(const std::string& text, std::string* error);
  // Also the ranges of text: several lists take the frames of each.
  bool ParseMore(const std::string& text, std::string* error) {
    FrameRanges more;
    if (!more.Parse(text, error)) return false;
    ranges_.insert(ranges_.end(), more.ranges_.begin(), more.ranges_.end());
    return true;
  }
  void Add(uint64_t first, uint64_t last) { ranges_.emplace_back(first, last); }
  bool all() const { return ranges_.empty(); }
  bool Contains(uint64_t frame) const;
  // The last frame any range takes (UINT64_MAX when one is open-ended).
  uint64_t last() const;
  const std::vector<std::pair<uint64_t, uint64_t>>& ranges() const { return ranges_; }

 private:
  std::vector<std::pair<uint64_t, uint64_t>> ranges_;
};

// The options of one run of the capture library.
struct RunOptions {
  std::string input;  // a path, or a name for a capture in memory
  FrameRanges frames;
  unsigned jobs = 0;  // 0: all cores
  FcsPolicy fcs = FcsPolicy::kAuto;
  bool raw = false;  // packets passed unchanged with kind
  int kind = 0;
  int trailer_mode = 0;
  bool only_libpcap = false;

  // Selections: a frame is kept when it matches one value of every
  // selection given (and frames). Empty: no selection of that kind.
  std::vector<int> types;               // 0 management .. 3 extension
  std::vector<uint16_t> subtype_codes;  // 0x8000 | type << 8 | subtype, as GetSubtypeName takes them
  std::vector<MacAddress> bssids;
  std::vector<MacAddress> addresses;  // in any address slot
  std::vector<std::string> ssids;     // the SSID's bytes
  std::string bpf;                    // a libpcap filter expression

  // A part of a file (the readers of an index's parts): records from
  // start_offset to end_offset (0: the end), numbered from start_frame;
  // the FCS verdicts of the whole file ('y'/'n' per interface).
  uint64_t start_offset = 0;
  uint64_t end_offset = 0;
  uint64_t start_frame = 1;
  std::string fcs_verdicts;
  // Rows without records or facts, and a capture of any link type opened.
  bool figures_only = false;
  bool any_linktype = false;
  int statistics = 0;  // WLANDEC_CAPTURE_STATISTICS, _REPORT: what a run gathers
};

// Frame types, subtype codes and their parts.
inline constexpr int kFrameTypes = 4;
inline constexpr int kSubtypes = 16;
inline constexpr uint16_t kCodeDecoded = 0x8000;
inline constexpr int kCodeTypeShift = 8;
inline constexpr uint64_t kCodeBits = kCodeDecoded | (0x3u << kCodeTypeShift) | 0xFu;

// Six hex pairs joined by ':' (or all by '-').
bool ParseMac(const std::string& text, MacAddress* mac);

// The selections of a run spelled as text, a key and its value each
// ("type" "mgmt", "bssid" "00:11:22:33:44:55"), as the tool's options and
// the C interface's older select strings give them; the messages name the
// tool's option (--type). A subtype number needs every type, so subtypes
// are resolved by Finish.
class SelectionText {
 public:
  static bool IsKey(const std::string& key);
  static std::string KeyList();  // "type, subtype, bssid, ssid, address, bpf"

  bool Add(const std::string& key, const std::string& value, RunOptions* o, std::string* error);
  // The subtypes resolved against the types given; the codes sorted, once each.
  bool Finish(RunOptions* o, std::string* error);

 private:
  std::vector<std::string> subtypes_;
};

// A selection's subtype code checked: true when code has the decoded bit and
// no bit outside 0x8000 | type << 8 | subtype.
inline bool IsSubtypeCode(uint64_t code) { return (code & kCodeDecoded) != 0 && (code & ~kCodeBits) == 0; }

// The records hold an SSID of at most 32 bytes, the element's own bound.
inline constexpr std::size_t kMaxSsid = 32;

}  // namespace wlandec::capture

// Command line of the wlandec tool.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "link_adapter.h"

namespace wlandec_tool {

enum class Command { kNone, kXml, kJson, kStats };

// Frame numbers to decode (1-based, as tshark counts them): a list of
// inclusive ranges, "10-20", "5", "100-", "-50", joined by commas.
class FrameRanges {
 public:
  bool Parse(const std::string& text, std::string* error);
  bool all() const { return ranges_.empty(); }
  bool Contains(uint64_t frame) const;
  // The last frame any range takes (UINT64_MAX when one is open-ended).
  uint64_t last() const;

 private:
  std::vector<std::pair<uint64_t, uint64_t>> ranges_;
};

struct Options {
  Command command = Command::kNone;
  std::string input;
  std::string output;  // empty: standard output
  FrameRanges frames;
  unsigned jobs = 0;   // 0: all cores
  FcsPolicy fcs = FcsPolicy::kAuto;
  bool raw = false;    // --kind given
  int kind = 0;
  int trailer_mode = 0;
  bool stats_json = false;
  bool only_libpcap = false;  // --libpcap
  bool quiet = false;
  bool help = false;
  bool version = false;
};

// Parses argv; false with a message in *error on a usage error.
bool ParseOptions(int argc, char** argv, Options* options, std::string* error);

// The --help text.
std::string HelpText();

}  // namespace wlandec_tool

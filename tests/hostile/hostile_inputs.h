// Inputs of the hostile-input tests and the replay driver: every frame of the
// capture corpus, the fuzz regression inputs, and worst-case frames built to
// make the longest texts and the deepest element lists the library can see.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace wlandec::hostile {

struct Input {
  std::string name;
  int32_t flags = 0;
  std::vector<uint8_t> frame;
  std::size_t capacity = 0;  // for the size-aware exports; 0: none chosen
};

// Test parameters print as their name, not as bytes.
inline void PrintTo(const Input& in, std::ostream* os) { *os << in.name; }

// Every distinct frame of every capture in the corpus folder, with the flags
// the capture adaptation gives it.
std::vector<Input> CorpusFrames();

// The same frames under more DecodeFlags: TrailerMode 0, 2, 3 and 4 with the
// adapted capture header kind, and every other capture header kind (which
// reads the frame's first bytes as a capture header).
std::vector<Input> WithFlagVariants(const std::vector<Input>& frames);

// Every proper prefix (0 to size - 1 bytes) of the first per_file frames of
// each capture: frames cut short anywhere, headers included.
std::vector<Input> Prefixes(const std::vector<Input>& frames, std::size_t per_file);

// Raw fuzzer inputs (4 bytes DecodeFlags, 2 bytes capacity, the frame) of
// fuzz/regressions.
std::vector<Input> RegressionInputs();
// One raw input file, or a folder of them; false when a file is too short.
bool ReadRawInputs(const std::string& path, std::vector<Input>* out);

// Frames at the working-copy limit full of one kind of element (rates,
// unknown elements, hopping tables, ...), and long data and control frames,
// each behind every capture header kind.
std::vector<Input> WorstCaseFrames();

// A probe request whose only element is an SSID of the given bytes.
std::vector<uint8_t> ProbeRequestWithSsid(const std::vector<uint8_t>& ssid);

// A 20480-byte beacon (no capture header) whose body is Supported Rates
// elements of Length 255 to the last byte.
std::vector<uint8_t> RatesBeacon();

// Folder of the capture corpus: $WLANDEC_CORPUS, else the source tree's.
std::string CorpusDir();

// Folder of the fuzz regression inputs: $WLANDEC_FUZZ_REGRESSIONS, else the
// source tree's.
std::string RegressionsDir();

}  // namespace wlandec::hostile

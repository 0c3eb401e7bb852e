// Checks of one captured frame through every export of the library, shared by
// the fuzz targets, the replay driver and the hostile-input tests.
//
// A frame passes when every export returns what its contract says, the
// records agree between the exports, every text is a well-formed XML
// document of the library's line forms that stays inside its capacity, a cut
// text is the longest uncut prefix the capacity allows followed by the cut
// marker and the closing lines, and no call takes longer than the time limit.
// Each check returns an empty string on success and a description otherwise,
// so that a fuzzer can abort on it and a test can print it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "wlandec/wlandec.h"

namespace wlandec_check {

inline constexpr std::string_view kCutLine =
    "<Truncated>the XML text was cut here: it does not fit in the text buffer</Truncated>\n";
inline constexpr std::string_view kMessageOpen = "<Message>\n";
inline constexpr std::string_view kMessageClose = "</Message>\n";
inline constexpr std::string_view kEmptyMessage = "<Message>\n</Message>\n";
// Below this capacity the sink writes nothing at all: it needs room for the
// empty "Message" group, a cut marker and the NUL.
inline constexpr std::size_t kMinCapacity = kMessageOpen.size() + kMessageClose.size() + kCutLine.size() + 1;
// Big enough that no frame's text is ever cut: a 20480-byte frame gives at most
// a few hundred characters per byte.
inline constexpr std::size_t kUncutCapacity = 8u << 20;
// No export may take longer than 10 ms for one frame. The limit is the
// shipped library's; sanitizers and coverage counters make every call many
// times slower, so instrumented builds (the fuzzers) allow that many times
// more, and the Release replay test (CTest hostile.timing) holds the 10 ms.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define WLANDEC_CHECKS_INSTRUMENTED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define WLANDEC_CHECKS_INSTRUMENTED 1
#endif
#ifdef WLANDEC_CHECKS_INSTRUMENTED
inline constexpr int kInstrumentationSlowdown = 20;
#else
inline constexpr int kInstrumentationSlowdown = 1;
#endif
inline constexpr std::chrono::microseconds kCallLimit{10000 * kInstrumentationSlowdown};

// Shape of a text that passed CheckWellFormed.
struct TextShape {
  bool cut = false;
  std::size_t cut_at = 0;  // offset of the cut marker line
};

// The text is a single "Message" element made only of the library's line
// forms, with balanced tags, valid names and valid character data; a cut
// marker, if any, appears once and is followed only by closing lines.
std::string CheckWellFormed(std::string_view text, TextShape* shape = nullptr);

// A text written into a buffer of the given capacity, against the uncut text
// of the same frame (which must have passed CheckWellFormed): within the
// capacity; identical when the uncut text fits; otherwise well-formed and cut
// where the next line would leave no room for the marker.
std::string CheckCut(std::string_view text, std::string_view uncut, std::size_t capacity);

// Time of one call. A call slower than the limit by the wall clock is run
// twice more and judged by the processor time of the faster rerun (the
// targets run on one thread), so that a call preempted on a loaded machine
// (a fuzzer beside other fuzzers) is not taken for a slow one; a call that is
// itself slow stays slow every time.
template <typename Call>
std::chrono::microseconds TimeCall(Call&& call) {
  using Clock = std::chrono::steady_clock;
  const auto t0 = Clock::now();
  call();
  const auto wall = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t0);
  if (wall <= kCallLimit) return wall;
  auto best = wall;
  for (int i = 0; i < 2; ++i) {
    const std::clock_t c0 = std::clock();
    call();
    const auto cpu = std::chrono::microseconds(
        static_cast<std::chrono::microseconds::rep>(1e6 * static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC));
    if (cpu < best) best = cpu;
  }
  return best;
}

struct FrameResult {
  int32_t result = 0;
  std::string text;        // WLAN_Decode
  std::string uncut;       // GetMessageInfoAndXMLEx with a capacity no text reaches
  std::string small_text;  // WLAN_DecodeEx at the small capacity
  MessageInfo mi{};        // GetMessageInfoAndXML
  AirpInfo ai{};           // GetAirpInfo
};

// Runs the frame through every export (text exports at their own capacity,
// at small_capacity and uncut) and checks them against each other. When
// timing is set, every call must stay within kCallLimit.
std::string CheckFrame(int32_t flags, const uint8_t* bytes, int32_t length, std::size_t small_capacity, bool timing,
                       FrameResult* out = nullptr);

// Null arguments: 0 and nothing written.
std::string CheckNullArguments();

// Raw fuzzer input: 4 bytes DecodeFlags (little-endian), 2 bytes text
// capacity for the size-aware exports (little-endian), then the frame.
struct RawInput {
  int32_t flags = 0;
  std::size_t capacity = 0;
  std::vector<uint8_t> frame;
};

bool SplitRawInput(const uint8_t* data, std::size_t size, RawInput* out);

std::vector<uint8_t> JoinRawInput(int32_t flags, std::size_t capacity, const std::vector<uint8_t>& frame);

}  // namespace wlandec_check

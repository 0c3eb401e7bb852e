// libFuzzer target over every export. Input: 4 bytes of DecodeFlags
// (little-endian), 2 bytes of text capacity for the size-aware exports, then
// the captured bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "export_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static const bool nulls_checked = [] {
    if (const std::string e = wlandec_check::CheckNullArguments(); !e.empty()) {
      std::fprintf(stderr, "null arguments: %s\n", e.c_str());
      std::abort();
    }
    return true;
  }();
  (void)nulls_checked;
  wlandec_check::RawInput in;
  if (!wlandec_check::SplitRawInput(data, size, &in)) return 0;
  // Exact-size copy so that ASan sees any read past the captured bytes.
  const auto length = static_cast<int32_t>(in.frame.size());
  const uint8_t* bytes = in.frame.empty() ? data : in.frame.data();
  const std::string failure = wlandec_check::CheckFrame(in.flags, bytes, length, in.capacity, true);
  if (!failure.empty()) {
    std::fprintf(stderr, "flags 0x%X, %d bytes, capacity %zu: %s\n", static_cast<unsigned>(in.flags), length,
                 in.capacity, failure.c_str());
    std::abort();
  }
  return 0;
}

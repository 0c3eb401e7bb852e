// Replays captures and raw fuzzer inputs through every export with the checks
// of the fuzz targets: the driver scripts/memcheck runs under valgrind and in
// the sanitizer builds.
//   wlandec_replay [--variants] [--prefixes] [--timing] [--worst-case] PATH...
// PATH is a pcap/pcapng capture, a raw input (4 bytes DecodeFlags, 2 bytes
// capacity, the frame) or a folder of either. --variants adds the DecodeFlags
// variants of every capture frame, --prefixes every prefix of the first
// frames of each capture, --timing the 10 ms limit per call,
// --worst-case the built worst-case frames. Exit status 1 on any failure.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "export_checks.h"
#include "hostile_inputs.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using wlandec::hostile::Input;

bool IsCapture(const fs::path& p) { return p.extension() == ".pcap" || p.extension() == ".pcapng"; }

void AddCapture(const fs::path& p, std::vector<Input>* out) {
  const std::vector<wlandec::test::CapturedFrame> frames = wlandec::test::ReadCapture(p.string());
  for (std::size_t i = 0; i < frames.size(); ++i) {
    Input in;
    if (!wlandec::test::AdaptFrame(frames[i], &in.flags, &in.frame)) continue;
    in.name = p.filename().string() + "#" + std::to_string(i + 1);
    out->push_back(std::move(in));
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool variants = false;
  bool timing = false;
  bool worst = false;
  bool prefixes = false;
  std::vector<Input> captured;
  std::vector<Input> raw;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--variants") {
      variants = true;
      continue;
    }
    if (arg == "--timing") {
      timing = true;
      continue;
    }
    if (arg == "--worst-case") {
      worst = true;
      continue;
    }
    if (arg == "--prefixes") {
      prefixes = true;
      continue;
    }
    const fs::path p(arg);
    if (fs::is_directory(p)) {
      bool any_capture = false;
      for (const auto& e : fs::directory_iterator(p))
        if (IsCapture(e.path())) {
          AddCapture(e.path(), &captured);
          any_capture = true;
        }
      if (!any_capture && !wlandec::hostile::ReadRawInputs(arg, &raw))
        std::fprintf(stderr, "replay: %s holds an input shorter than 6 bytes\n", argv[i]);
    } else if (IsCapture(p)) {
      AddCapture(p, &captured);
    } else if (!wlandec::hostile::ReadRawInputs(arg, &raw)) {
      std::fprintf(stderr, "replay: cannot read %s as a raw input\n", argv[i]);
      return 2;
    }
  }
  // Big captures repeat themselves: each distinct frame once.
  std::set<std::pair<int32_t, std::vector<uint8_t>>> seen;
  std::vector<Input> distinct;
  for (Input& in : captured)
    if (seen.insert({in.flags, in.frame}).second) distinct.push_back(std::move(in));
  std::vector<Input> inputs = variants ? wlandec::hostile::WithFlagVariants(distinct) : distinct;
  if (prefixes)
    for (Input& in : wlandec::hostile::Prefixes(distinct, 3)) inputs.push_back(std::move(in));
  for (Input& in : raw) inputs.push_back(std::move(in));
  if (worst)
    for (Input& in : wlandec::hostile::WorstCaseFrames()) inputs.push_back(std::move(in));

  int failures = 0;
  if (const std::string e = wlandec_check::CheckNullArguments(); !e.empty()) {
    std::fprintf(stderr, "replay: null arguments: %s\n", e.c_str());
    ++failures;
  }
  static constexpr std::size_t kCapacities[] = {wlandec_check::kMinCapacity, 300, 1000, 4096};
  std::size_t k = 0;
  for (const Input& in : inputs) {
    static const uint8_t kNone[1] = {0};
    const uint8_t* bytes = in.frame.empty() ? kNone : in.frame.data();
    const std::size_t capacity = in.capacity != 0 ? in.capacity : kCapacities[k++ % std::size(kCapacities)];
    const std::string e =
        wlandec_check::CheckFrame(in.flags, bytes, static_cast<int32_t>(in.frame.size()), capacity, timing);
    if (!e.empty() && ++failures <= 20)
      std::fprintf(stderr, "replay: %s (flags 0x%X, %zu bytes, capacity %zu): %s\n", in.name.c_str(),
                   static_cast<unsigned>(in.flags), in.frame.size(), capacity, e.c_str());
  }
  std::printf("replay: %zu inputs, %d failing\n", inputs.size(), failures);
  return failures == 0 ? 0 : 1;
}

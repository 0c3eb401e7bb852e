// Throughput of every decoding export on representative frames, with and
// without a PPI header. Frames/s is items_per_second; XML bytes/s is
// bytes_per_second for the text exports.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frames.h"
#include "wlandec/wlandec.h"

namespace {

// Pairs up hex digits and skips other characters, so the spaces in the frame constants only group
// fields. hi holds the pending high digit, or -1 between pairs: "d4 00" gives 0xd4, then 0x00. A
// digit left without a partner at the end is dropped.
std::vector<uint8_t> Hex(const std::string& hex) {
  std::vector<uint8_t> out;
  int hi = -1;
  for (char c : hex) {
    int v = (c >= '0' && c <= '9')   ? c - '0'
            : (c >= 'a' && c <= 'f') ? c - 'a' + 10
            : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                     : -1;
    if (v < 0) continue;
    if (hi < 0) {
      hi = v;
    } else {
      out.push_back(static_cast<uint8_t>(hi * 16 + v));
      hi = -1;
    }
  }
  return out;
}

// One call's input. The kind in flags has to agree with whether bytes starts with a PPI header.
struct Frame {
  int32_t flags;
  std::vector<uint8_t> bytes;
};

// With ppi the frame becomes header, body and four FCS bytes, to match a header that says an FCS
// is present; without it the body stands alone. The Ack is 10 bytes plain and 32 + 10 + 4 = 46
// with PPI.
Frame Make(const char* hex, bool ppi) {
  Frame f{WLANDEC_FLAGS(ppi ? WLANDEC_KIND_PPI : WLANDEC_KIND_NONE, 0), {}};
  if (ppi) f.bytes = Hex(wlandec::bench::kPpiHeader);
  const auto body = Hex(hex);
  f.bytes.insert(f.bytes.end(), body.begin(), body.end());
  if (ppi) f.bytes.insert(f.bytes.end(), {0x12, 0x34, 0x56, 0x78});  // FCS
  return f;
}

// The case order must match kNames in Label and the range Frames registers, or a result is printed
// under another frame's name.
const char* FrameHex(int which) {
  switch (which) {
    case 0: return wlandec::bench::kBeacon;
    case 1: return wlandec::bench::kProbeRequest;
    case 2: return wlandec::bench::kQosData;
    case 3: return wlandec::bench::kAck;
    default: return wlandec::bench::kBlockAck;
  }
}

// Appends "+ppi" when the second argument is nonzero: arguments {2, 1} are shown as
// "qos_data+ppi".
void Label(benchmark::State& state) {
  static const char* const kNames[] = {"beacon", "probe_request", "qos_data", "ack", "block_ack"};
  state.SetLabel(std::string(kNames[state.range(0)]) + (state.range(1) ? "+ppi" : ""));
}

void BM_WLAN_Decode(benchmark::State& state) {
  const Frame f = Make(FrameHex(static_cast<int>(state.range(0))), state.range(1) != 0);
  std::vector<char> text(WLANDEC_TEXT_CAPACITY);
  int64_t xml_bytes = 0;
  for (auto _ : state) {
    // The export appends to the text already in the buffer, so without this reset the text would
    // grow with each iteration.
    text[0] = '\0';
    int32_t length = 0;
    benchmark::DoNotOptimize(
        WLAN_Decode(f.flags, static_cast<int32_t>(f.bytes.size()), f.bytes.data(), &length, text.data()));
    // Sums the text produced, not the frame bytes read, so bytes_per_second is an output rate.
    xml_bytes += length;
    // Makes the compiler treat the buffer writes as observed, so that they stay inside the timed
    // loop.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(xml_bytes);
  Label(state);
}

void BM_GetMessageInfoAndXML(benchmark::State& state) {
  const Frame f = Make(FrameHex(static_cast<int>(state.range(0))), state.range(1) != 0);
  std::vector<char> text(WLANDEC_TEXT_CAPACITY);
  MessageInfo info;
  int64_t xml_bytes = 0;
  for (auto _ : state) {
    text[0] = '\0';
    int32_t length = 0;
    benchmark::DoNotOptimize(GetMessageInfoAndXML(f.flags, static_cast<int32_t>(f.bytes.size()), f.bytes.data(),
                                                  &length, text.data(), &info));
    xml_bytes += length;
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(xml_bytes);
  Label(state);
}

// Writes no text, so only the frame rate is set.
void BM_GetMessageInfo(benchmark::State& state) {
  const Frame f = Make(FrameHex(static_cast<int>(state.range(0))), state.range(1) != 0);
  MessageInfo info;
  for (auto _ : state) {
    benchmark::DoNotOptimize(GetMessageInfo(f.flags, static_cast<int32_t>(f.bytes.size()), f.bytes.data(), &info));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  Label(state);
}

void BM_GetAirpInfo(benchmark::State& state) {
  const Frame f = Make(FrameHex(static_cast<int>(state.range(0))), state.range(1) != 0);
  AirpInfo info;
  for (auto _ : state) {
    benchmark::DoNotOptimize(GetAirpInfo(f.flags, static_cast<int32_t>(f.bytes.size()), f.bytes.data(), &info));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  Label(state);
}

// Walks the codes 0 to 1023 instead of repeating one lookup; the mask takes 1023 + 1 back to 0.
void BM_GetSubtypeName(benchmark::State& state) {
  int32_t code = 0;
  for (auto _ : state) {
    int32_t length;
    benchmark::DoNotOptimize(GetSubtypeName(code, &length));
    code = (code + 1) & 0x3FF;
  }
  state.SetItemsProcessed(state.iterations());
}

// Registers five frames with and without PPI: ten argument pairs per benchmark.
void Frames(benchmark::internal::Benchmark* b) {
  for (int frame = 0; frame < 5; ++frame)
    for (int ppi = 0; ppi < 2; ++ppi) b->Args({frame, ppi});
}

}  // namespace

BENCHMARK(BM_WLAN_Decode)->Apply(Frames);
BENCHMARK(BM_GetMessageInfoAndXML)->Apply(Frames);
BENCHMARK(BM_GetMessageInfo)->Apply(Frames);
BENCHMARK(BM_GetAirpInfo)->Apply(Frames);
BENCHMARK(BM_GetSubtypeName);

BENCHMARK_MAIN();

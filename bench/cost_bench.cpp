// Cost against work: ns per call of the records-only and text exports on
// beacons of 0, 10, 50 and 200 elements and on data frames of 100, 1,500
// and 20,000 bytes, for the per-element and per-byte slopes scripts/bench
// prints.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "wlandec/wlandec.h"

namespace {

// A beacon of n elements after its SSID: alternating Supported Rates-sized
// vendor elements and HT-like 26-byte ones, each with the length it says.
std::vector<uint8_t> Beacon(int elements) {
  std::vector<uint8_t> f = {0x80, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00, 0x11,
                            0x22, 0x33, 0x44, 0x55, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x10, 0x00};
  f.insert(f.end(), 8, 0);                              // timestamp
  f.insert(f.end(), {0x64, 0x00, 0x11, 0x04});          // interval, capability
  f.insert(f.end(), {0x00, 0x04, 't', 'e', 's', 't'});  // SSID
  for (int i = 0; i < elements; ++i) {
    if (i % 2 == 0) {
      f.insert(f.end(), {0xdd, 0x08, 0x00, 0x50, 0xf2, 0x02, 0x01, 0x01, 0x00, 0x00});  // vendor
    } else {
      f.insert(f.end(), {0x2d, 0x1a});  // HT Capabilities
      f.insert(f.end(), {0xef, 0x01, 0x1b, 0xff, 0xff});
      f.insert(f.end(), 21, 0);
    }
  }
  return f;
}

// A QoS data frame of n bytes, DataTextSize trailer included.
std::vector<uint8_t> Data(std::size_t bytes) {
  std::vector<uint8_t> f = {0x88, 0x41, 0x30, 0x00, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x00, 0xaa, 0xbb,
                            0xcc, 0xdd, 0xee, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x30, 0x00, 0x00, 0x00};
  f.resize(bytes - 4, 0x5a);
  f.insert(f.end(), {0x04, 0x00, 0x00, 0x00});
  return f;
}

std::vector<uint8_t> Work(int64_t kind, int64_t size) {
  return kind == 0 ? Beacon(static_cast<int>(size)) : Data(static_cast<std::size_t>(size));
}

void BM_Records(benchmark::State& state) {
  const std::vector<uint8_t> f = Work(state.range(0), state.range(1));
  MessageInfo info;
  for (auto _ : state) {
    GetMessageInfo(WLANDEC_FLAGS(WLANDEC_KIND_NONE, 0), static_cast<int32_t>(f.size()), f.data(), &info);
    benchmark::DoNotOptimize(info);
  }
}

void BM_Text(benchmark::State& state) {
  const std::vector<uint8_t> f = Work(state.range(0), state.range(1));
  std::string text(WLANDEC_TEXT_CAPACITY, '\0');
  MessageInfo info;
  int64_t bytes = 0;
  for (auto _ : state) {
    text[0] = '\0';
    int32_t length = 0;
    GetMessageInfoAndXML(WLANDEC_FLAGS(WLANDEC_KIND_NONE, 0), static_cast<int32_t>(f.size()), f.data(), &length,
                         &text[0], &info);
    bytes += length;
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(bytes);
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (const int64_t n : {0, 10, 50, 200}) b->Args({0, n});    // beacon elements
  for (const int64_t n : {100, 1500, 20000}) b->Args({1, n});  // data frame bytes
}

BENCHMARK(BM_Records)->Apply(Sizes);
BENCHMARK(BM_Text)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();

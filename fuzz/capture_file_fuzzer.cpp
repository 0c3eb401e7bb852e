// Whole capture files (pcap and pcapng, either byte order) through the capture
// tool's readers, from memory, decoded as `wlandec json` decodes them. On
// every input:
//   - 1 and 4 threads give the same output, damage notes and counts;
//   - the tool's own readers (a plain pcap file's records walked from the
//     bytes, pcapng blocks walked by the tool) and libpcap give the same
//     frames wherever both read them: libpcap stops at what it does not take
//     (a pcapng interface of a second link type, say), so the frames both
//     give agree one by one up to where the shorter reading ends.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "capture_batch.h"
#include "capture_reader.h"
#include "capture_source.h"
#include "jobs.h"
#include "options.h"
#include "progress.h"

namespace {

using namespace wlandec_tool;

struct Result {
  bool opened = false;
  std::string output;  // JSON Lines
  std::string notes;   // damage notes, as the tool would print them
  uint64_t offered = 0;
  uint64_t decoded = 0;
  bool bad_time = false;  // a record's fraction of a second was out of its range
};

FILE* g_null = std::fopen("/dev/null", "w");

Result Decode(const uint8_t* data, std::size_t size, bool only_libpcap, unsigned threads, FcsPolicy fcs) {
  Result r;
  std::string error;
  std::unique_ptr<CaptureReader> reader = CaptureReader::OpenBuffer(data, size, &error, only_libpcap);
  if (!reader) return r;
  r.opened = true;
  Options options;
  options.fcs = fcs;
  options.jobs = threads;
  AdapterConfig config;
  char* out_text = nullptr;
  std::size_t out_size = 0;
  FILE* out = open_memstream(&out_text, &out_size);
  char* note_text = nullptr;
  std::size_t note_size = 0;
  FILE* notes = open_memstream(&note_text, &note_size);
  {
    Progress progress(false, 0);
    DamageReport damage("capture", &progress);
    damage.set_stream(notes);
    Output output;
    output.file = out;
    output.damage = &damage;
    output.progress = &progress;
    OutputEstimate estimate;
    estimate.fixed = estimate.max_frame = 4096;
    estimate.budget = 64 << 10;  // small batches: more hand-overs between threads
    CaptureSource source(reader.get(), options, config, 16, estimate);
    output.source = &source;
    JsonJob job(&output);
    OrderedPool(threads, &job, &source).Run();
    if (!source.damage().empty()) damage.File(source.damage());
    r.offered = output.counts.offered;
    r.bad_time = output.counts.bad_times > 0;
    r.decoded = output.counts.decoded;
  }
  std::fclose(out);
  std::fclose(notes);
  r.output.assign(out_text, out_size);
  r.notes.assign(note_text, note_size);
  std::free(out_text);
  std::free(note_text);
  return r;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

[[noreturn]] void Finding(const char* what, const std::string& a, const std::string& b) {
  std::fprintf(stderr, "capture_file_fuzzer: %s\n--- one:\n%.2000s\n--- other:\n%.2000s\n", what, a.c_str(), b.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const Result one = Decode(data, size, false, 1, FcsPolicy::kAuto);
  const Result four = Decode(data, size, false, 4, FcsPolicy::kAuto);
  if (one.output != four.output) Finding("1 and 4 threads differ", one.output, four.output);
  if (one.notes != four.notes) Finding("1 and 4 threads note different damage", one.notes, four.notes);
  if (one.offered != four.offered || one.decoded != four.decoded) Finding("counts differ", one.notes, four.notes);

  // The FCS verdict may rest on frames only one of the readings gets to:
  // the comparison with libpcap leaves it out. libpcap reads a fraction of
  // 2^31 microseconds or more as a negative number; such a file is left out.
  const Result ours = Decode(data, size, false, 2, FcsPolicy::kNo);
  const Result libpcap = Decode(data, size, true, 2, FcsPolicy::kNo);
  if (!ours.opened || !libpcap.opened || ours.bad_time || libpcap.bad_time) return 0;
  std::vector<std::string> a = Lines(ours.output);
  std::vector<std::string> b = Lines(libpcap.output);
  // libpcap converts pcapng times of units finer than nanoseconds (10^19, or
  // 2^63, a second) in 64-bit arithmetic that overflows; the tool's exact
  // conversion is checked against tshark at the resolutions captures use.
  const bool pcapng = size >= 4 && data[0] == 0x0A && data[1] == 0x0D && data[2] == 0x0D && data[3] == 0x0A;
  if (pcapng) {
    for (std::vector<std::string>* lines : {&a, &b}) {
      for (std::string& line : *lines) {
        const std::size_t at = line.find(",\"time\":");
        const std::size_t end = at == std::string::npos ? at : line.find(',', at + 1);
        if (end != std::string::npos) line.erase(at, end - at);
      }
    }
  }
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) Finding("the tool's reader and libpcap read a frame differently", a[i], b[i]);
  return 0;
}

// The capture library's statistics: gathered from a file, merged, saved
// and loaded, written as texts and as the report's page.
#include "capture_handle.h"

#include "wlandec/capture.h"

#include <pcap/pcap.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "capture_batch.h"
#include "capture_reader.h"
#include "capture_source.h"
#include "jobs.h"
#include "report.h"
#include "run_options.h"
#include "selection.h"
#include "stats.h"
#include "text_format.h"

using namespace wlandec::capture;

namespace {

// Gathers capture statistics behind a C interface. A value comes from reading a capture file, from
// bytes saved earlier, or as a copy of what a capture handle holds; it can then be merged, written
// as text or joined with others on one report page. Clone makes the copy that leaves a handle or
// feeds a self-merge, giving it a ReportCollector of its own. Returned texts come from malloc and
// go back through wlandec_string_free, values through wlandec_stats_free.
std::unique_ptr<wlandec_stats> Clone(const wlandec_stats& s) {
  auto copy = std::make_unique<wlandec_stats>();
  copy->collector = s.collector;
  copy->file = s.file;
  copy->linktype = s.linktype;
  if (s.report) copy->report = std::make_unique<ReportCollector>(*s.report);
  copy->linktypes = s.linktypes;
  copy->skipped = s.skipped;
  copy->damage = s.damage;
  return copy;
}

}  // namespace

extern "C" {

int wlandec_stats_open(const char* path, const wlandec_capture_options* options, wlandec_stats** stats, char* error,
                       size_t error_size) {
  if (stats == nullptr || path == nullptr) return WLANDEC_CAPTURE_EUSAGE;
  *stats = nullptr;
  try {
    Run run;
    std::string message;
    if (!TakeCaptureOptions(path, options, &run.options, &message)) {
      SetError(error, error_size, message);
      return WLANDEC_CAPTURE_EUSAGE;
    }
    // The run's reader and source are used only once Start has succeeded; a failure leaves here
    // with *stats still null.
    const int rc = run.Start(nullptr, 0, 2048, &message);
    if (rc != WLANDEC_CAPTURE_OK) {
      SetError(error, error_size, message);
      return rc;
    }
    std::unique_ptr<wlandec_stats> s(new wlandec_stats);
    s->file = run.options.input;
    s->linktype = run.reader->linktype();
    // The job writes straight into the new value's collector, so s has to outlive the pool's run.
    StatsJob job(&run.output, &s->collector);
    OrderedPool(run.options.jobs, &job, run.source.get()).Run();
    const std::string damage = run.Damage();
    *stats = s.release();
    // Damage is reported after the value is handed over: with WLANDEC_CAPTURE_EDAMAGED the caller
    // still receives statistics and must free them.
    if (!damage.empty()) {
      SetError(error, error_size, damage);
      return WLANDEC_CAPTURE_EDAMAGED;
    }
  } catch (const std::bad_alloc&) {
    SetError(error, error_size, "out of memory");
    return WLANDEC_CAPTURE_EMEMORY;
  }
  return WLANDEC_CAPTURE_OK;
}

void wlandec_stats_merge(wlandec_stats* into, const wlandec_stats* later) {
  if (into == nullptr || later == nullptr) return;
  try {
    // Merging a value into itself reads what it writes: a copy is merged.
    std::unique_ptr<wlandec_stats> copy;
    if (into == later) {
      copy = Clone(*later);
      // The copy is declared outside this block so that later stays valid for the rest of the
      // merge.
      later = copy.get();
    }
    into->collector.Merge(later->collector);
    // The first name that isn't empty wins: merging b.pcap into a value named a.pcap keeps a.pcap.
    if (into->file.empty()) into->file = later->file;
    if (later->report) {
      if (!into->report) into->report = std::make_unique<ReportCollector>();
      into->report->Merge(*later->report);
    }
    for (const auto& l : later->linktypes) into->ListLinktype(l);
    into->skipped += later->skipped;
    if (into->damage.empty()) into->damage = later->damage;
  } catch (const std::bad_alloc&) {
    // Nothing to tell a void merge: the value is as far as it got.
  }
}

char* wlandec_stats_json(const wlandec_stats* stats) {
  if (stats == nullptr) return nullptr;
  std::string json;
  stats->collector.WriteJson(&json, stats->file, stats->linktype, CaptureReader::LinktypeName(stats->linktype));
  char* out = static_cast<char*>(std::malloc(json.size() + 1));
  if (out == nullptr) return nullptr;
  // The extra byte copies the terminator that c_str() guarantees.
  std::memcpy(out, json.c_str(), json.size() + 1);
  return out;
}

char* wlandec_stats_save(const wlandec_stats* stats, size_t* size) {
  if (stats == nullptr) return nullptr;
  try {
    // The file and link type the JSON names, then the collector.
    std::string bytes;
    const uint64_t n = stats->file.size();
    // The name's length goes first, low byte first whatever the machine's byte order: 300 is
    // written as 44, 1 and six zeros. With the four link type bytes after the name, a 6-byte name
    // puts the collector's data at offset 18.
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>(n >> (8 * i)));
    bytes += stats->file;
    const auto linktype = static_cast<uint32_t>(stats->linktype);
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(linktype >> (8 * i)));
    stats->collector.Save(&bytes);
    char* out = static_cast<char*>(std::malloc(bytes.size() + 1));
    if (out == nullptr) return nullptr;
    std::memcpy(out, bytes.data(), bytes.size());
    // The terminator is not counted in *size. The length bytes usually contain zeros, so a caller
    // has to go by *size and not by strlen.
    out[bytes.size()] = '\0';
    if (size != nullptr) *size = bytes.size();
    return out;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

int wlandec_stats_load(const void* data, size_t size, wlandec_stats** stats, char* error, size_t error_size) {
  // Null data with size 0 passes here and is turned down by the length check below, before p is
  // read.
  if (stats == nullptr || (data == nullptr && size > 0)) return WLANDEC_CAPTURE_EUSAGE;
  *stats = nullptr;
  const auto* p = static_cast<const uint8_t*>(data);
  try {
    std::unique_ptr<wlandec_stats> s(new wlandec_stats);
    uint64_t n = 0;
    // The smallest input is 12 bytes: the 8-byte name length and the 4-byte link type around an
    // empty name.
    if (size < 12) {
      SetError(error, error_size, "statistics cut short");
      return WLANDEC_CAPTURE_EUSAGE;
    }
    for (int i = 0; i < 8; ++i) n |= uint64_t{p[i]} << (8 * i);
    // Subtracting from size, already known to be at least 12, avoids the wrap that n + 12 could
    // have for a huge n. With size 20, n may be at most 8: the link type then fills bytes 16 to 19
    // and the collector gets 0 bytes.
    if (n > size - 12) {
      SetError(error, error_size, "statistics cut short");
      return WLANDEC_CAPTURE_EUSAGE;
    }
    s->file.assign(reinterpret_cast<const char*>(p + 8), static_cast<std::size_t>(n));
    const std::size_t at = 8 + static_cast<std::size_t>(n);
    uint32_t linktype = 0;
    for (int i = 0; i < 4; ++i) linktype |= uint32_t{p[at + static_cast<std::size_t>(i)]} << (8 * i);
    s->linktype = static_cast<int>(linktype);
    std::string message;
    // The collector takes all bytes after the link type. If it refuses them, s is freed on return
    // and *stats stays null.
    if (!s->collector.Load(p + at + 4, size - at - 4, &message)) {
      SetError(error, error_size, message);
      return WLANDEC_CAPTURE_EUSAGE;
    }
    *stats = s.release();
  } catch (const std::bad_alloc&) {
    SetError(error, error_size, "out of memory");
    return WLANDEC_CAPTURE_EMEMORY;
  }
  return WLANDEC_CAPTURE_OK;
}

uint64_t wlandec_stats_frames(const wlandec_stats* stats) { return stats != nullptr ? stats->collector.frames() : 0; }

wlandec_stats* wlandec_capture_stats(const wlandec_capture* capture) {
  if (capture == nullptr || !capture->stats) return nullptr;
  try {
    // The caller owns this copy, which neither changes with the handle's statistics nor ends with
    // them.
    return Clone(*capture->stats).release();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

namespace {

// Copies a text into a malloc block with a terminator that *size leaves out. On failure *size is
// untouched, which is why the callers set it to 0 first.
char* CopyOut(const std::string& text, size_t* size) {
  char* out = static_cast<char*>(std::malloc(text.size() + 1));
  if (out == nullptr) return nullptr;
  std::memcpy(out, text.data(), text.size());
  out[text.size()] = '\0';
  if (size != nullptr) *size = text.size();
  return out;
}

}  // namespace

char* wlandec_stats_text(const wlandec_stats* stats, int form, size_t* size) {
  if (size != nullptr) *size = 0;
  if (stats == nullptr) return nullptr;
  try {
    std::string text;
    const std::string name = CaptureReader::LinktypeName(stats->linktype);
    switch (form) {
      case WLANDEC_STATS_TABLE: stats->collector.WriteTable(&text, stats->file, stats->linktype, name); break;
      case WLANDEC_STATS_JSON: stats->collector.WriteJson(&text, stats->file, stats->linktype, name); break;
      case WLANDEC_STATS_APS_CSV: stats->collector.WriteApsCsv(&text); break;
      case WLANDEC_STATS_STATIONS_CSV: stats->collector.WriteStationsCsv(&text); break;
      // An unknown form gives nullptr, with *size already 0.
      default: return nullptr;
    }
    return CopyOut(text, size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

char* wlandec_report_page(const wlandec_stats* const* captures, size_t count, size_t* size) {
  if (size != nullptr) *size = 0;
  // A null array is accepted with count 0, which gives a page without files.
  if (captures == nullptr && count > 0) return nullptr;
  try {
    StatsCollector stats;
    ReportCollector all;
    std::vector<ReportFile> files;
    for (std::size_t i = 0; i < count; ++i) {
      const wlandec_stats* s = captures[i];
      // One null entry gives up the whole page rather than leaving that capture out.
      if (s == nullptr) return nullptr;
      stats.Merge(s->collector);
      ReportFile f;
      f.name = s->file;
      f.linktypes = s->linktypes;
      // A value without a report, such as one from wlandec_stats_load, keeps default figures in
      // its row, while its collector still counts in the merged statistics.
      if (s->report) {
        f.figures = s->report->figures();
        all.Merge(*s->report);
      }
      f.skipped = s->skipped;
      f.damage = s->damage;
      files.push_back(std::move(f));
    }
    std::string page;
    WriteReport(&page, files, stats, all);
    return CopyOut(page, size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void wlandec_stats_free(wlandec_stats* stats) { delete stats; }

// Pairs with the malloc of the functions above; delete would not match it.
void wlandec_string_free(char* text) { std::free(text); }

}  // extern "C"

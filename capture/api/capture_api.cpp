// The capture library's C interface (include/wlandec/capture.h) over the
// capture tool's pieces: the readers, the adapter, the ordered pool and the
// statistics. A handle runs the pool on a thread of its own, which hands the
// decoded batches over through a short queue; the caller takes them in file
// order, each an allocation of its own that lives until the caller frees it.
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
#include "column_blocks.h"
#include "jobs.h"
#include "options.h"
#include "report.h"
#include "selection.h"
#include "stats.h"
#include "text_format.h"

namespace wlandec::capture {
namespace {

// The keys a selection string may name (capture.h): the tool's selection
// options, and none of its others, whose settings have fields of their own
// or none in a library.
constexpr const char* kSelectionKeys[] = {"type", "subtype", "bssid", "ssid", "address", "bpf"};

bool IsSelectionKey(const std::string& key) {
  return std::find(std::begin(kSelectionKeys), std::end(kSelectionKeys), key) != std::end(kSelectionKeys);
}

std::string SelectionKeyList() {
  std::string list;
  for (const char* key : kSelectionKeys) list += std::string(list.empty() ? "" : ", ") + key;
  return list;
}

// A part's offsets are a caller's numbers: both inside the file (size bytes;
// 0 when unknown, which the reader refuses for any part) and in order,
// before a reader walks a byte of them.
bool PartInsideFile(const Options& o, uint64_t size, std::string* error) {
  if ((o.start_offset == 0 && o.end_offset == 0) || size == 0) return true;
  const auto beyond = [&](const char* name, uint64_t offset) {
    *error = std::string(name) + " " + std::to_string(offset) + " is beyond the end of the file (" +
             std::to_string(size) + " bytes)";
    return false;
  };
  if (o.start_offset > size) return beyond("start_offset", o.start_offset);
  if (o.end_offset > size) return beyond("end_offset", o.end_offset);
  if (o.end_offset != 0 && o.start_offset > o.end_offset) {
    *error = "start_offset " + std::to_string(o.start_offset) + " is past end_offset " + std::to_string(o.end_offset);
    return false;
  }
  return true;
}

}  // namespace

void SetError(char* error, std::size_t size, const std::string& message) {
  if (error == nullptr || size == 0) return;
  const std::size_t n = std::min(size - 1, message.size());
  std::memcpy(error, message.data(), n);
  error[n] = '\0';
}

// The options as the tool's command line spells them, parsed by the tool's
// own parser so that both take the same values and give the same messages.
bool ParseCaptureOptions(const char* path, const wlandec_capture_options* in, Command command, Options* o,
                         std::string* error) {
  wlandec_capture_options defaults;
  wlandec_capture_options_init(&defaults);
  const wlandec_capture_options& c = in != nullptr ? *in : defaults;
  // Options of a library before figures_only are taken as they were.
  if (c.size < offsetof(wlandec_capture_options, fcs_verdicts) + sizeof c.fcs_verdicts) {
    *error = "wlandec_capture_options: size " + std::to_string(c.size) + " is not that of this library's options";
    return false;
  }
  std::vector<std::string> args = {"wlandec", command == Command::kStats ? "stats" : "json", "-q"};
  if (c.threads < 0) {
    *error = "threads: " + std::to_string(c.threads) + " is negative";
    return false;
  }
  if (c.threads > 0) args.insert(args.end(), {"-j", std::to_string(c.threads)});
  switch (c.fcs) {
    case WLANDEC_CAPTURE_FCS_AUTO: break;
    case WLANDEC_CAPTURE_FCS_YES: args.insert(args.end(), {"--fcs", "yes"}); break;
    case WLANDEC_CAPTURE_FCS_NO: args.insert(args.end(), {"--fcs", "no"}); break;
    default: *error = "fcs: " + std::to_string(c.fcs) + " is not a WLANDEC_CAPTURE_FCS_ value"; return false;
  }
  if (c.kind != 0) {
    args.insert(args.end(), {"--kind", std::to_string(c.kind), "--trailer-mode", std::to_string(c.trailer_mode)});
  } else if (c.trailer_mode != 0) {
    *error = "trailer_mode goes with kind";
    return false;
  }
  if (c.only_libpcap != 0) args.push_back("--libpcap");
  if (c.frames != nullptr) args.insert(args.end(), {"--frames", c.frames});
  for (const char* const* s = c.select; s != nullptr && *s != nullptr; ++s) {
    const char* eq = std::strchr(*s, '=');
    if (eq == nullptr) {
      *error = std::string("select: \"") + *s + "\" is not KEY=VALUE";
      return false;
    }
    const std::string key(*s, static_cast<std::size_t>(eq - *s));
    if (!IsSelectionKey(key)) {
      *error = "select: \"" + key + "\" is not a selection (" + SelectionKeyList() + ")";
      return false;
    }
    args.push_back("--" + key);
    args.push_back(eq + 1);
  }
  args.push_back("--");
  args.push_back(path);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  if (!ParseOptions(static_cast<int>(argv.size()), argv.data(), o, error)) return false;
  o->start_offset = c.start_offset;
  o->end_offset = c.end_offset;
  o->start_frame = c.start_frame > 0 ? c.start_frame : 1;
  if (c.fcs_verdicts != nullptr) o->fcs_verdicts = c.fcs_verdicts;
  const auto has = [&c](std::size_t offset) { return c.size >= offset + sizeof(int32_t); };
  o->figures_only = has(offsetof(wlandec_capture_options, figures_only)) && c.figures_only != 0;
  o->any_linktype = has(offsetof(wlandec_capture_options, any_linktype)) && c.any_linktype != 0;
  o->statistics = has(offsetof(wlandec_capture_options, statistics)) ? c.statistics : 0;
  const std::size_t where_end = offsetof(wlandec_capture_options, where) + sizeof c.where;
  if (c.size >= where_end && c.where != nullptr) {
    o->has_where = true;
    o->where = c.where;
  }
  if (o->statistics < 0 || o->statistics > WLANDEC_CAPTURE_REPORT) {
    *error = "statistics: " + std::to_string(o->statistics) + " is not WLANDEC_CAPTURE_STATISTICS or _REPORT";
    return false;
  }
  return true;
}

// A reader of the options' file (or buffer), its range set and its link
// types checked; the error code and message when there is none.
int OpenReader(const Options& o, const void* data, std::size_t size, std::unique_ptr<CaptureReader>* reader,
               std::string* error) {
  int open_errno = 0;
  if (data != nullptr || o.input.empty()) {
    *reader = CaptureReader::OpenBuffer(static_cast<const uint8_t*>(data), size, error, o.only_libpcap);
  } else {
    *reader = CaptureReader::Open(o.input, error, o.only_libpcap, &open_errno);
  }
  if (!*reader) {
    *error = o.input + ": cannot be read as a pcap or pcapng capture: " + *error;
    return open_errno == ENOENT ? WLANDEC_CAPTURE_ENOENT : WLANDEC_CAPTURE_EOPEN;
  }
  if (!PartInsideFile(o, (*reader)->size(), error) || !(*reader)->SetRange(o.start_offset, o.end_offset, error)) {
    *error = o.input + ": " + *error;
    return WLANDEC_CAPTURE_EUSAGE;
  }
  // Refused only when no interface of the file is 802.11: frames of the
  // others are skipped and counted.
  const std::vector<int>& linktypes = (*reader)->linktypes();
  bool adaptable = o.raw || o.any_linktype || linktypes.empty();
  for (const int linktype : linktypes) adaptable = adaptable || Adaptable(linktype);
  if (!adaptable) {
    std::string types;
    for (const int linktype : linktypes)
      types +=
          (types.empty() ? "" : ", ") + std::to_string(linktype) + " (" + CaptureReader::LinktypeName(linktype) + ")";
    *error = o.input + ": link type " + types + " is not 802.11 as the library adapts it";
    return WLANDEC_CAPTURE_ELINK;
  }
  return WLANDEC_CAPTURE_OK;
}

}  // namespace wlandec::capture

using namespace wlandec::capture;

extern "C" {

void wlandec_capture_options_init(wlandec_capture_options* options) {
  if (options == nullptr) return;
  std::memset(options, 0, sizeof *options);
  options->size = sizeof *options;
}

static int OpenCapture(const char* path, const void* data, std::size_t size, const wlandec_capture_options* options,
                       wlandec_capture** capture, char* error, std::size_t error_size) {
  if (capture == nullptr) return WLANDEC_CAPTURE_EUSAGE;
  *capture = nullptr;
  std::unique_ptr<wlandec_capture> c(new (std::nothrow) wlandec_capture);
  if (!c) return WLANDEC_CAPTURE_EMEMORY;
  std::string message;
  try {
    if (!ParseCaptureOptions(path, options, Command::kJson, &c->run.options, &message)) {
      SetError(error, error_size, message);
      return WLANDEC_CAPTURE_EUSAGE;
    }
    if (data != nullptr) c->run.options.input = path;
    const int rc = c->run.Start(data, size, kRowsPerBatch, &message);
    if (rc != WLANDEC_CAPTURE_OK) {
      SetError(error, error_size, message);
      return rc;
    }
    c->want_xml = options != nullptr && options->want_xml != 0;
    c->figures_only = c->run.options.figures_only;
  } catch (const std::bad_alloc&) {
    SetError(error, error_size, "out of memory");
    return WLANDEC_CAPTURE_EMEMORY;
  }
  *capture = c.release();
  return WLANDEC_CAPTURE_OK;
}

int wlandec_capture_open(const char* path, const wlandec_capture_options* options, wlandec_capture** capture,
                         char* error, size_t error_size) {
  if (path == nullptr) {
    SetError(error, error_size, "no path");
    return WLANDEC_CAPTURE_EUSAGE;
  }
  return OpenCapture(path, nullptr, 0, options, capture, error, error_size);
}

int wlandec_capture_open_memory(const void* data, size_t size, const wlandec_capture_options* options,
                                wlandec_capture** capture, char* error, size_t error_size) {
  static const uint8_t kNothing = 0;
  return OpenCapture("(memory)", data != nullptr ? data : &kNothing, data != nullptr ? size : 0, options, capture,
                     error, error_size);
}

static int ReadBatch(wlandec_capture* capture, wlandec_batch** batch);

int wlandec_capture_read(wlandec_capture* capture, wlandec_batch** batch) {
  if (capture == nullptr || batch == nullptr) return WLANDEC_CAPTURE_EUSAGE;
  *batch = nullptr;
  if (!capture->Enter()) return WLANDEC_CAPTURE_EBUSY;
  const int rc = ReadBatch(capture, batch);
  capture->Leave();
  return rc;
}

static int ReadBatch(wlandec_capture* capture, wlandec_batch** batch) {
  try {
    if (!capture->started) capture->StartReading();
  } catch (const std::exception&) {
    capture->error = "cannot start the reading thread";
    return WLANDEC_CAPTURE_EMEMORY;
  }
  std::unique_lock<std::mutex> lock(capture->mutex);
  const auto has_batch = [capture] { return !capture->ready.empty() || capture->finished || capture->closing; };
  if (!has_batch()) {
    ++capture->waiting;
    capture->changed.wait(lock, has_batch);
    --capture->waiting;
  }
  if (!capture->ready.empty()) {
    *batch = capture->ready.front();
    capture->ready.pop_front();
    if (capture->waiting > 0) capture->changed.notify_all();
    return WLANDEC_CAPTURE_OK;
  }
  if (!capture->finished) return WLANDEC_CAPTURE_EBUSY;  // another thread is closing the handle
  lock.unlock();
  if (capture->thread.joinable()) capture->thread.join();
  return capture->Finish();
}

void wlandec_capture_get_counts_sized(const wlandec_capture* capture, wlandec_capture_counts* counts, size_t size) {
  if (counts == nullptr) return;
  wlandec_capture_counts all{};
  if (capture != nullptr) {
    const BatchCounts& c = capture->run.output.counts;
    all.offered = c.offered;
    all.decoded = c.decoded;
    all.skipped = c.skipped_frames();
    all.short_originals = c.short_originals.count;
    all.first_short_original = c.short_originals.first;
    all.carried_fractions = c.carried_fractions.count;
    all.first_carried_fraction = c.carried_fractions.first;
    all.long_originals = c.long_originals.count;
    all.first_long_original = c.long_originals.first;
    all.untimed = c.untimed.count;
    all.first_untimed = c.untimed.first;
  }
  std::memcpy(counts, &all, std::min(size, sizeof all));
}

void wlandec_capture_get_counts(const wlandec_capture* capture, wlandec_capture_counts* counts) {
  // Callers built before the struct grew hold its first five fields only.
  wlandec_capture_get_counts_sized(capture, counts, offsetof(wlandec_capture_counts, carried_fractions));
}

const wlandec_skip* wlandec_capture_skips(const wlandec_capture* capture, size_t* count) {
  if (count != nullptr) *count = 0;
  if (capture == nullptr) return nullptr;
  auto* c = const_cast<wlandec_capture*>(capture);  // the list is kept beside the counts it is made of
  c->skips.clear();
  for (const SkipCount& s : capture->run.output.counts.skipped)
    c->skips.push_back({s.linktype, s.inside_ppi ? 1 : 0, s.frames});
  if (count != nullptr) *count = c->skips.size();
  return c->skips.data();
}

const char* wlandec_capture_damage(const wlandec_capture* capture) {
  return capture != nullptr && capture->run.source ? capture->run.source->damage().c_str() : "";
}

uint64_t wlandec_capture_size(const wlandec_capture* capture) {
  return capture != nullptr && capture->run.reader ? capture->run.reader->size() : 0;
}

size_t wlandec_capture_interface_count(const wlandec_capture* capture) {
  return capture != nullptr && capture->run.reader ? capture->run.reader->interface_count() : 0;
}

int wlandec_capture_interface_linktype(const wlandec_capture* capture, size_t i) {
  if (i >= wlandec_capture_interface_count(capture)) return 0;
  return capture->run.reader->interface(i).linktype;
}

int wlandec_capture_linktype(const wlandec_capture* capture) {
  if (capture == nullptr || !capture->run.reader) return 0;
  const CaptureReader& reader = *capture->run.reader;
  // The file's first 802.11 interface, wherever it is described.
  if (!capture->run.options.raw) {
    for (const int linktype : reader.linktypes())
      if (Adaptable(linktype)) return linktype;
  }
  for (std::size_t i = 0; i < reader.interface_count(); ++i)
    if (capture->run.options.raw || Adaptable(reader.interface(i).linktype)) return reader.interface(i).linktype;
  return reader.linktype();
}

int wlandec_capture_is_file(const wlandec_capture* capture, const char* path) {
  if (capture == nullptr || path == nullptr || !capture->run.reader) return 0;
  struct stat st {};
  if (::stat(path, &st) != 0) return 0;
  return capture->run.reader->SameFile(static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)) ? 1 : 0;
}

int wlandec_capture_columns(wlandec_capture* capture, const wlandec_column_request* requests, size_t count,
                            size_t request_size, wlandec_columns** columns) {
  return wlandec::capture::CollectColumns(capture, requests, count, request_size, columns);
}

const char* wlandec_capture_error(const wlandec_capture* capture) {
  return capture != nullptr ? capture->error.c_str() : "";
}

uint64_t wlandec_capture_skipped(const wlandec_capture* capture) {
  return capture != nullptr ? capture->run.output.counts.skipped_frames() : 0;
}

void wlandec_capture_close(wlandec_capture* capture) {
  if (capture == nullptr) return;
  bool from_visitor = false;
  {
    std::lock_guard<std::mutex> lock(capture->mutex);
    capture->closing = true;
    capture->changed.notify_all();
    from_visitor = capture->busy && t_visiting != nullptr && t_visiting == capture->run.output.source;
    capture->close_after_run = from_visitor;
  }
  if (capture->run.source) capture->run.source->Stop();
  // A visitor closing its own run: the run frees the handle as it returns.
  if (from_visitor) return;
  {
    // A read or run on another thread ends first (the reading stopped).
    std::unique_lock<std::mutex> lock(capture->mutex);
    capture->changed.wait(lock, [capture] { return !capture->busy; });
  }
  if (capture->thread.joinable()) capture->thread.join();
  for (wlandec_batch* b : capture->ready) delete b;
  delete capture;
}

const wlandec_frame_row* wlandec_batch_rows(const wlandec_batch* batch, size_t* count) {
  if (batch == nullptr) {
    if (count != nullptr) *count = 0;
    return nullptr;
  }
  if (count != nullptr) *count = batch->rows.size();
  return batch->rows.data();
}

const char* wlandec_batch_xml(const wlandec_batch* batch, size_t* size) {
  if (batch == nullptr) {
    if (size != nullptr) *size = 0;
    return "";
  }
  if (size != nullptr) *size = batch->xml.size();
  return batch->xml.c_str();
}

void wlandec_batch_free(wlandec_batch* batch) {
  if (batch != nullptr) BatchShelf::Give(batch);
}

}  // extern "C"

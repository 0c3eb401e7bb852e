// What the pieces of the capture library's C interface share: the batches
// handed out and their shelf, a run over a capture as the tool sets it up,
// the rows a batch's frames make, and the handles of a capture and of its
// statistics (capture_api.cpp, capture_runs.cpp, capture_statistics.cpp).
#pragma once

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

struct BatchShelf;

struct wlandec_batch {
  std::vector<wlandec_frame_row> rows;
  std::string xml;
  // Where the batch goes back to when freed, while it is handed out.
  std::shared_ptr<BatchShelf> shelf;
};

// Freed batches kept for the next ones of the same handle, their memory
// with them: a batch of rows is some 0.5 MB, which the allocator would hand
// back to the system (and fault in again) at every batch. A few are kept,
// as many as the handle keeps ready and the caller may hold; the shelf
// lives as long as the handle or a batch handed out from it.
struct BatchShelf {
  static constexpr std::size_t kKept = 8;
  std::mutex mutex;
  std::vector<wlandec_batch*> kept;

  ~BatchShelf() {
    for (wlandec_batch* b : kept) delete b;
  }
  // A kept batch, or a new one (null without memory).
  static wlandec_batch* Take(const std::shared_ptr<BatchShelf>& shelf) {
    wlandec_batch* b = nullptr;
    {
      std::lock_guard<std::mutex> lock(shelf->mutex);
      if (!shelf->kept.empty()) {
        b = shelf->kept.back();
        shelf->kept.pop_back();
      }
    }
    if (b == nullptr) b = new (std::nothrow) wlandec_batch;
    if (b != nullptr) b->shelf = shelf;
    return b;
  }
  static void Give(wlandec_batch* b) {
    const std::shared_ptr<BatchShelf> shelf = std::move(b->shelf);
    if (shelf) {
      b->rows.clear();
      b->xml.clear();
      std::lock_guard<std::mutex> lock(shelf->mutex);
      if (shelf->kept.size() < kKept) {
        shelf->kept.push_back(b);
        return;
      }
    }
    delete b;
  }
};

// A batch as a run's visitor sees it.
struct wlandec_part {
  wlandec::capture::Batch* batch;
};

namespace wlandec::capture {

// The message into the caller's buffer of size bytes, cut to fit.
void SetError(char* error, std::size_t size, const std::string& message);

// The caller's options checked (each message names its field) and taken;
// the text fields of older callers read as the tool reads the same text.
bool TakeCaptureOptions(const char* path, const wlandec_capture_options* in, RunOptions* o, std::string* error);

// A reader of the options' file (or buffer), its range set and its link
// types checked; the error code and message when there is none.
int OpenReader(const RunOptions& o, const void* data, std::size_t size, std::unique_ptr<CaptureReader>* reader,
               std::string* error);

// Everything one run over a capture needs, as the tool sets it up.
struct Run {
  RunOptions options;
  std::unique_ptr<CaptureReader> reader;
  std::unique_ptr<Selection> selection;
  std::unique_ptr<CaptureSource> source;
  Output output;  // without a file: the jobs keep their batches' text

  int Start(const void* data, std::size_t size, std::size_t batch_frames, std::string* error) {
    const int rc = OpenReader(options, data, size, &reader, error);
    if (rc != WLANDEC_CAPTURE_OK) return rc;
    selection = std::make_unique<Selection>(options);
    for (std::size_t i = 0; i < reader->interface_count(); ++i) {
      if (!selection->Compile(reader->interface(i).linktype, error)) {
        *error = "--bpf: " + *error;
        return WLANDEC_CAPTURE_EUSAGE;
      }
    }
    AdapterConfig config;
    config.raw = options.raw;
    config.raw_flags = WLANDEC_FLAGS(options.kind, options.trailer_mode);
    OutputEstimate estimate;
    estimate.fixed = estimate.max_frame = WLANDEC_FRAME_ROW_SIZE;
    estimate.budget = 4 << 20;
    source = std::make_unique<CaptureSource>(reader.get(), options, config, batch_frames, estimate);
    source->set_selection(selection.get());
    output.source = source.get();
    output.selection = selection->active() ? selection.get() : nullptr;
    return WLANDEC_CAPTURE_OK;
  }

  // The damage that ended the reading early, if any.
  std::string Damage() {
    if (source && !source->damage().empty()) return options.input + ": " + source->damage();
    return "";
  }
};

// Rows a batch of the readers holds at most.
constexpr std::size_t kRowsPerBatch = 1024;

// A packet's row, as far as the run's options fill it: how it was read and
// adapted, and unless figures_only, both records from one decode and the
// frame's own facts. False when it has none: a link type the library does
// not adapt, or a frame no selection takes.
//
// The row is the same one frame after frame, cleared once: every field is
// written for each frame, but the records and the facts, which are cleared
// only when they were set for an earlier frame and are not for this one, so
// that a row of figures only costs no clearing of them.
struct RowMaker {
  const Selection* selection = nullptr;
  bool figures_only = false;

  struct Row {
    wlandec_frame_row r;
    bool records_set = false;
    bool facts_set = false;
    Row() { std::memset(&r, 0, sizeof r); }
    void ClearRecords() {
      if (!records_set) return;
      std::memset(&r.info, 0, sizeof r.info);
      std::memset(&r.airp, 0, sizeof r.airp);
      records_set = false;
    }
    void ClearFacts() {
      if (!facts_set) return;
      std::memset(r.ra, 0, sizeof r.ra);
      std::memset(r.ta, 0, sizeof r.ta);
      std::memset(r.ssid, 0, sizeof r.ssid);
      std::memset(r.da, 0, sizeof r.da);
      std::memset(r.sa, 0, sizeof r.sa);
      std::memset(r.bssid, 0, sizeof r.bssid);
      r.has_ra = r.has_ta = r.has_da = r.has_sa = r.has_bssid = 0;
      r.has_frame_control = r.frame_type = r.frame_flags = 0;
      r.has_ssid = r.ssid_length = 0;
      PutRadioElements(RadioElements{}, &r);
      facts_set = false;
    }
  };

  bool Make(Batch* batch, const PacketRef& p, Scratch* scratch, Row* row, AdaptedFrame* a, FrameFacts* facts) const {
    const Adapted adapted = AdaptAndNote(batch, p, scratch, selection, a);
    if (adapted == Adapted::kSkipped || adapted == Adapted::kUnselected) return false;
    wlandec_frame_row* r = &row->r;
    r->number = p.number;
    // The two's complement seconds of a time before 1970 are its signed value.
    r->seconds = static_cast<int64_t>(p.header.seconds);
    r->nanoseconds = p.header.nanoseconds;
    r->time_ns = p.header.seconds * 1000000000u + p.header.nanoseconds;
    r->has_time = (p.header.notes & kNoteNoTime) == 0 ? 1 : 0;
    r->original_length = p.header.original;
    r->captured_length = p.header.captured;
    r->linktype = p.config->linktype;
    r->interface_id = p.header.interface;
    r->header_length = a->header_in;
    r->data_pad = a->data_pad;
    r->data_text_size = -1;
    r->decode_flags = 0;
    r->library_header = r->library_length = 0;
    r->fcs_present = r->fcs_invalid = r->damaged = r->decoded = 0;
    r->has_signal = r->has_channel = r->has_noise = r->has_trailer = 0;
    // A damaged header's facts are all unknown (the adapter left them so).
    PutRadioFacts(a->radio, r);
    r->xml_offset = 0;
    r->xml_length = 0;
    const bool records = !figures_only || (selection != nullptr && selection->records_active());
    if (adapted == Adapted::kDamaged) {
      r->damaged = 1;
      row->ClearRecords();
      row->ClearFacts();
      return true;
    }
    if (records) {
      // Both records from one decode.
      DecodeRecords(*a, scratch->frame.data(), &r->info, &r->airp);
      row->records_set = true;
      const uint32_t code = RecordU32(&r->info, offsetof(MessageInfo, TypeSubtypeCode)) >> 16;
      r->decoded = Decoded(code);
      batch->counts.decoded += r->decoded;
      if (!Selected(selection, r->info)) return false;
    } else {
      row->ClearRecords();
    }
    r->decode_flags = a->flags;
    r->library_header = a->header_out;
    r->library_length = a->length;
    if (a->trailer) r->data_text_size = a->data_text_size;
    r->has_trailer = a->trailer;
    r->fcs_present = a->fcs_present;
    r->fcs_invalid = a->fcs_invalid;
    r->has_signal = a->has_signal;
    r->has_channel = a->has_channel;
    r->has_noise = a->has_noise;
    if (figures_only) {
      row->ClearFacts();
      return true;
    }
    ReadAdaptedFacts(*a, scratch->frame.data(), p.config->raw, facts);
    row->facts_set = true;
    std::memcpy(r->ra, facts->ra, 6);
    std::memcpy(r->ta, facts->ta, 6);
    std::memcpy(r->da, facts->da, 6);
    std::memcpy(r->sa, facts->sa, 6);
    std::memcpy(r->bssid, facts->bssid, 6);
    r->has_ra = facts->has_ra;
    r->has_ta = facts->has_ta;
    r->has_da = facts->has_da;
    r->has_sa = facts->has_sa;
    r->has_bssid = facts->has_bssid;
    r->has_frame_control = facts->has_frame_control;
    r->frame_type = static_cast<uint8_t>(facts->kind);
    r->frame_flags = facts->flags;
    r->has_ssid = facts->has_ssid;
    r->ssid_length = facts->ssid_length;
    const std::size_t kept = std::min<std::size_t>(facts->ssid_length, sizeof r->ssid);
    std::memcpy(r->ssid, facts->ssid, kept);
    std::memset(r->ssid + kept, 0, sizeof r->ssid - kept);
    PutRadioElements(ReadAdaptedRadioElements(*a, scratch->frame.data(), p.config->raw, *facts), r);
    return true;
  }
};

// Rows of the frames of a batch, and their XML text on request.
class RowsJob : public FrameJob {
 public:
  RowsJob(Output* output, bool want_xml, bool figures_only)
      : FrameJob(output), want_xml_(want_xml), maker_{output->selection, figures_only} {}

  struct RowsBatch : BatchState {
    std::vector<wlandec_frame_row> rows;
  };

  void Work(Batch* batch, Scratch* scratch) override {
    if (!batch->state) batch->state = std::make_unique<RowsBatch>();
    std::vector<wlandec_frame_row>& rows = static_cast<RowsBatch&>(*batch->state).rows;
    rows.clear();
    rows.reserve(batch->packets.size());
    FrameFacts facts;
    RowMaker::Row row;
    wlandec_frame_row& r = row.r;
    for (const PacketRef& p : batch->packets) {
      AdaptedFrame a;
      if (!maker_.Make(batch, p, scratch, &row, &a, &facts)) continue;
      if (want_xml_ && r.damaged == 0) {
        char* out = batch->text.Reserve(WLANDEC_TEXT_CAPACITY);
        *out = '\0';
        int32_t length = 0;
        WLAN_DecodeEx(a.flags, static_cast<int32_t>(a.length), scratch->frame.data(), &length, out,
                      WLANDEC_TEXT_CAPACITY);
        r.xml_offset = batch->text.size();
        r.xml_length = length > 0 ? static_cast<uint32_t>(length) : 0u;
        batch->text.Commit(out + r.xml_length);
      }
      rows.push_back(r);
    }
  }

 protected:
  void CollectMore(Batch* batch) override {
    if (!batch->state) return;
    wlandec_batch* b = BatchShelf::Take(shelf_);
    if (b == nullptr) return;
    // The rows change hands with the kept batch's (empty) vector, whose
    // memory the next batch of this one fills.
    b->rows.swap(static_cast<RowsBatch&>(*batch->state).rows);
    b->xml.assign(batch->text.data(), batch->text.size());
    if (deliver_) deliver_(b);
  }

 public:
  std::function<void(wlandec_batch*)> deliver_;

 private:
  std::shared_ptr<BatchShelf> shelf_ = std::make_shared<BatchShelf>();
  bool want_xml_;
  RowMaker maker_;
};

// The source of the run whose visitor a thread is calling, if any: a close
// from inside a visitor is told from one on another thread by it.
inline thread_local const BatchSource* t_visiting = nullptr;
struct Visiting {
  const BatchSource* outer;
  explicit Visiting(const BatchSource* source) : outer(t_visiting) { t_visiting = source; }
  ~Visiting() { t_visiting = outer; }
  Visiting(const Visiting&) = delete;
  Visiting& operator=(const Visiting&) = delete;
};

}  // namespace wlandec::capture

struct wlandec_capture {
  wlandec::capture::Run run;
  bool want_xml = false;
  bool figures_only = false;
  std::unique_ptr<wlandec::capture::RowsJob> job;
  std::thread thread;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<wlandec_batch*> ready;
  int waiting = 0;       // threads waiting on changed: the caller, the pool's collector
  bool started = false;  // read from, or run
  bool finished = false;
  bool closing = false;
  // The handle is one thread's at a time: a read or run while another is
  // under way (on another thread, or from a visitor of the run) is turned
  // away with WLANDEC_CAPTURE_EBUSY instead of racing it; a close waits
  // for it to end. Under the mutex.
  bool busy = false;
  bool close_after_run = false;  // closed from a visitor of its own run
  std::string error;
  std::vector<wlandec_skip> skips;
  std::unique_ptr<wlandec_stats> stats;  // a statistics run's

  // Batches waiting for the caller: a few, so that decoding runs ahead of
  // the caller without the capture's memory piling up.
  static constexpr std::size_t kReady = 4;

  void Deliver(wlandec_batch* b) {
    std::unique_lock<std::mutex> lock(mutex);
    const auto room = [this] { return closing || ready.size() < kReady; };
    if (!room()) {
      ++waiting;
      changed.wait(lock, room);
      --waiting;
    }
    if (closing) {
      delete b;
      return;
    }
    ready.push_back(b);
    // A caller still busy with an earlier batch takes this one without a
    // wake-up.
    if (waiting > 0) changed.notify_all();
  }

  // The pool on a thread of its own, handing batches to the reader; started
  // by the first read, so that a handle may be run instead.
  void StartReading() {
    started = true;
    job = std::make_unique<wlandec::capture::RowsJob>(&run.output, want_xml, figures_only);
    job->deliver_ = [this](wlandec_batch* b) { Deliver(b); };
    thread = std::thread([this] {
      wlandec::capture::OrderedPool(run.options.jobs, job.get(), run.source.get()).Run();
      std::lock_guard<std::mutex> lock(mutex);
      finished = true;
      changed.notify_all();
    });
  }

  bool Enter() {
    std::lock_guard<std::mutex> lock(mutex);
    if (busy) return false;
    busy = true;
    return true;
  }
  // True when the handle was closed during the call, to be freed now.
  bool Leave() {
    std::lock_guard<std::mutex> lock(mutex);
    busy = false;
    changed.notify_all();
    return close_after_run;
  }

  // After the last batch: the damage that ended the reading, as the result.
  int Finish() {
    const std::string damage = run.Damage();
    if (!damage.empty()) {
      error = damage;
      return WLANDEC_CAPTURE_EDAMAGED;
    }
    return WLANDEC_CAPTURE_END;
  }
};

struct wlandec_stats {
  wlandec::capture::StatsCollector collector;
  std::string file;
  int linktype = 0;
  // Gathered by a run with WLANDEC_CAPTURE_REPORT: the report's figures,
  // and what its page says of the capture.
  std::unique_ptr<wlandec::capture::ReportCollector> report;
  std::vector<std::pair<int, std::string>> linktypes;  // of its interfaces, each once
  uint64_t skipped = 0;
  std::string damage;

  // A link type and its name, unless listed.
  void ListLinktype(const std::pair<int, std::string>& type) {
    for (const auto& have : linktypes)
      if (have.first == type.first) return;
    linktypes.push_back(type);
  }
};

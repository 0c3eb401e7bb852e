// The capture library's runs over a capture (a visitor shown its frames and
// parts, or statistics gathered while it is) and the parts a file is cut
// into: a part's text and notes, and the index of a file's records.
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

namespace wlandec::capture {
namespace {

int IndexRecords(const std::string& path, uint64_t every, std::vector<wlandec_index_entry>* entries, uint64_t* frames,
                 std::string* error) {
  int open_errno = 0;
  std::unique_ptr<CaptureReader> reader = CaptureReader::Open(path, error, false, &open_errno);
  if (!reader) {
    *error = path + ": cannot be read as a pcap or pcapng capture: " + *error;
    return open_errno == ENOENT ? WLANDEC_CAPTURE_ENOENT : WLANDEC_CAPTURE_EOPEN;
  }
  std::vector<CaptureReader::IndexEntry> found;
  if (!reader->Index(every, &found, frames, error)) {
    *error = path + ": " + *error;
    return WLANDEC_CAPTURE_EUSAGE;
  }
  for (const CaptureReader::IndexEntry& e : found) entries->push_back({e.offset, e.frame});
  return WLANDEC_CAPTURE_OK;
}

// A visitor shown each batch in file order, until it says stop (and the
// source stops reading).
struct PartShower {
  wlandec_visitor visitor;
  int stopped = 0;
  uint64_t text_end = 0;  // of the parts shown

  void Show(Batch* batch, BatchSource* source) {
    if (stopped != 0 || visitor.part == nullptr) return;
    const wlandec_part part{batch};
    const Visiting visiting(source);
    batch->text_offset = text_end;
    stopped = visitor.part(visitor.user, &part);
    if (stopped != 0) {
      source->Stop();
      return;
    }
    batch->shown = true;
    text_end += batch->text.size();
  }
  // Out of the order, each part shown, on several threads at once.
  void Place(Batch* batch, const BatchSource* source) const {
    if (!batch->shown || visitor.placed == nullptr) return;
    const wlandec_part part{batch};
    const Visiting visiting(source);
    visitor.placed(visitor.user, &part);
  }
};

// Every frame of a batch shown to a visitor on the thread that decodes it,
// and the batch shown once more in file order.
class VisitJob : public FrameJob {
 public:
  // text_budget: what a part's text stays under, when the visitor said what
  // its frames write (0: it did not).
  VisitJob(Output* output, const wlandec_visitor& visitor, bool figures_only, uint64_t text_budget)
      : FrameJob(output),
        parts_{visitor},
        maker_{output->selection, figures_only, output->where},
        text_budget_(text_budget) {}

  void Work(Batch* batch, Scratch* scratch) override {
    ReserveText(batch);
    wlandec_part part{batch};
    FrameFacts facts;
    const bool counts_decoded = !maker_.records();
    RowMaker::Row row;
    const wlandec_frame_row& r = row.r;
    const Visiting visiting(output_->source);
    for (const PacketRef& p : batch->packets) {
      AdaptedFrame a;
      if (!maker_.Make(batch, p, scratch, &row, &a, &facts)) continue;
      wlandec_frame frame;
      frame.row = &r;
      frame.bytes = r.damaged != 0 ? nullptr : scratch->frame.data();
      frame.ssid = facts.ssid;
      frame.damage = a.damage.c_str();
      const wlandec_visitor& v = parts_.visitor;
      const int decoded = v.frame != nullptr ? v.frame(v.user, &part, &frame) : 0;
      if (counts_decoded && r.damaged == 0) batch->counts.decoded += decoded != 0;
    }
  }

  int stopped() const { return parts_.stopped; }

 protected:
  void CollectMore(Batch* batch) override { parts_.Show(batch, output_->source); }
  void Release(Batch* batch) override { parts_.Place(batch, output_->source); }

 private:
  // The room the batch's frames may write, at once: grown by doubling
  // instead, a part's text was copied at each step and its memory touched
  // about twice (xml -j15 of 1 M frames: 22,700 page faults, 46% of them in
  // the copies). The estimate bounds the text from above; pages the text
  // does not reach are never touched. Without the memory, the frames find
  // none either and say so.
  void ReserveText(Batch* batch) const {
    if (text_budget_ == 0 || batch->estimate == 0) return;
    const uint64_t room = batch->estimate < text_budget_ ? batch->estimate : text_budget_;
    try {
      batch->text.Reserve(static_cast<std::size_t>(room));
    } catch (const std::bad_alloc&) {
    }
  }

  PartShower parts_;
  RowMaker maker_;
  uint64_t text_budget_;
};

// A job that gathers statistics (StatsJob, ReportJob), showing a visitor
// its parts in file order.
template <class Gather>
class PartsJob : public Gather {
 public:
  template <class... Args>
  PartsJob(const wlandec_visitor& visitor, Output* output, Args... args) : Gather(output, args...), parts_{visitor} {}
  int stopped() const { return parts_.stopped; }

 protected:
  void CollectMore(Batch* batch) override {
    Gather::CollectMore(batch);
    parts_.Show(batch, this->output_->source);
  }
  void Release(Batch* batch) override { parts_.Place(batch, this->output_->source); }

 private:
  PartShower parts_;
};

}  // namespace
}  // namespace wlandec::capture

using namespace wlandec::capture;

extern "C" {

static int RunCapture(wlandec_capture* capture, const wlandec_visitor* visitor);

int wlandec_capture_run(wlandec_capture* capture, const wlandec_visitor* visitor) {
  // A caller built before `placed` hands a shorter visitor: the fields it
  // does not know are null.
  if (capture == nullptr || visitor == nullptr || visitor->size < offsetof(wlandec_visitor, placed))
    return WLANDEC_CAPTURE_EUSAGE;
  wlandec_visitor v{};
  std::memcpy(&v, visitor, std::min<std::size_t>(visitor->size, sizeof v));
  v.size = sizeof v;
  if (!capture->Enter()) return WLANDEC_CAPTURE_EBUSY;
  const int rc = RunCapture(capture, &v);
  if (capture->Leave()) wlandec_capture_close(capture);
  return rc;
}

static int RunCapture(wlandec_capture* capture, const wlandec_visitor* visitor) {
  if (capture->started) {
    capture->error = "wlandec_capture_run: the capture has been read from";
    return WLANDEC_CAPTURE_EUSAGE;
  }
  capture->started = true;
  try {
    const wlandec_visitor& v = *visitor;
    uint64_t text_budget = 0;
    if (capture->run.options.statistics != 0) {
      // A frame's share of a part takes a few bytes of figures.
      OutputEstimate e;
      e.budget = 3 << 20;
      e.fixed = e.max_frame = 64;
      capture->run.source->set_batching(2048, e);
    }
    if (v.part_frames != 0 || v.part_text != 0 || v.frame_text != 0 || v.frame_text_per_byte != 0 ||
        v.frame_text_max != 0) {
      OutputEstimate e;
      e.fixed = v.frame_text != 0 ? v.frame_text : WLANDEC_FRAME_ROW_SIZE;
      e.per_byte = v.frame_text_per_byte;
      e.max_frame = v.frame_text_max != 0 ? v.frame_text_max : e.fixed;
      e.budget = v.part_text != 0 ? v.part_text : uint64_t{4} << 20;
      text_budget = e.budget;
      capture->run.source->set_batching(v.part_frames != 0 ? v.part_frames : kRowsPerBatch, e);
    }
    int stopped = 0;
    const int statistics = capture->run.options.statistics;
    if (statistics != 0) {
      auto stats = std::make_unique<wlandec_stats>();
      stats->file = capture->run.options.input;
      stats->linktype = wlandec_capture_linktype(capture);
      if (statistics == WLANDEC_CAPTURE_REPORT) {
        stats->report = std::make_unique<ReportCollector>();
        PartsJob<ReportJob> job(*visitor, &capture->run.output, &stats->collector, stats->report.get());
        OrderedPool(capture->run.options.jobs, &job, capture->run.source.get()).Run();
        stopped = job.stopped();
      } else {
        PartsJob<StatsJob> job(*visitor, &capture->run.output, &stats->collector);
        OrderedPool(capture->run.options.jobs, &job, capture->run.source.get()).Run();
        stopped = job.stopped();
      }
      const CaptureReader& reader = *capture->run.reader;
      for (std::size_t i = 0; i < reader.interface_count(); ++i) {
        const int linktype = reader.interface(i).linktype;
        stats->ListLinktype({linktype, CaptureReader::LinktypeName(linktype)});
      }
      stats->skipped = capture->run.output.counts.skipped_frames();
      stats->damage = capture->run.source->damage();
      capture->stats = std::move(stats);
    } else {
      VisitJob job(&capture->run.output, *visitor, capture->figures_only, text_budget);
      OrderedPool(capture->run.options.jobs, &job, capture->run.source.get()).Run();
      stopped = job.stopped();
    }
    capture->finished = true;
    if (stopped != 0) return WLANDEC_CAPTURE_ESTOPPED;
  } catch (const std::bad_alloc&) {
    capture->error = "out of memory";
    return WLANDEC_CAPTURE_EMEMORY;
  }
  const int rc = capture->Finish();
  return rc == WLANDEC_CAPTURE_END ? WLANDEC_CAPTURE_OK : rc;
}

char* wlandec_part_reserve(wlandec_part* part, size_t size) {
  if (part == nullptr) return nullptr;
  try {
    return part->batch->text.Reserve(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void wlandec_part_commit(wlandec_part* part, const char* end) {
  // An end outside the room would make the text's size a stranger's number.
  if (part != nullptr && end != nullptr && part->batch->text.InRoom(end)) part->batch->text.Commit(end);
}

const char* wlandec_part_text(const wlandec_part* part, size_t* size) {
  if (part == nullptr || part->batch->text.empty()) {
    if (size != nullptr) *size = 0;
    return "";
  }
  if (size != nullptr) *size = part->batch->text.size();
  return part->batch->text.data();
}

size_t wlandec_part_note_count(const wlandec_part* part) { return part != nullptr ? part->batch->damage.size() : 0; }

const char* wlandec_part_note(const wlandec_part* part, size_t i) {
  if (part == nullptr || i >= part->batch->damage.size()) return "";
  return part->batch->damage[i].c_str();
}

uint64_t wlandec_part_records(const wlandec_part* part) { return part != nullptr ? part->batch->packets.size() : 0; }

uint64_t wlandec_part_position(const wlandec_part* part) { return part != nullptr ? part->batch->read_position : 0; }

uint64_t wlandec_part_text_offset(const wlandec_part* part) { return part != nullptr ? part->batch->text_offset : 0; }

int wlandec_capture_index(const char* path, const wlandec_capture_options* options, uint64_t every,
                          wlandec_index** index, char* error, size_t error_size) {
  if (index == nullptr || path == nullptr || every == 0) {
    SetError(error, error_size, "wlandec_capture_index: a path, an index pointer and every > 0");
    return WLANDEC_CAPTURE_EUSAGE;
  }
  *index = nullptr;
  try {
    Run run;
    std::string message;
    if (!TakeCaptureOptions(path, options, &run.options, &message)) {
      SetError(error, error_size, message);
      return WLANDEC_CAPTURE_EUSAGE;
    }
    if (run.options.only_libpcap) {
      SetError(error, error_size, "an index cuts a file the library reads in blocks; only_libpcap reads it whole");
      return WLANDEC_CAPTURE_EUSAGE;
    }
    run.options.start_offset = run.options.end_offset = 0;
    run.options.start_frame = 1;
    run.options.fcs_verdicts.clear();
    run.options.frames = FrameRanges();
    std::vector<wlandec_index_entry> entries;
    uint64_t frames = 0;
    const int rc = IndexRecords(run.options.input, every, &entries, &frames, &message);
    if (rc != WLANDEC_CAPTURE_OK) {
      SetError(error, error_size, message);
      return rc;
    }
    // The verdicts: the file read as a whole reader reads it, nothing decoded.
    const int started = run.Start(nullptr, 0, 4096, &message);
    if (started != WLANDEC_CAPTURE_OK) {
      SetError(error, error_size, message);
      return started;
    }
    Batch batch;
    while (run.source->Fill(&batch)) batch.Clear();
    const std::string verdicts = run.source->Verdicts();
    auto* out = static_cast<wlandec_index*>(std::calloc(1, sizeof(wlandec_index)));
    if (out == nullptr) return WLANDEC_CAPTURE_EMEMORY;
    out->entries = static_cast<wlandec_index_entry*>(std::malloc(entries.size() * sizeof(wlandec_index_entry) + 1));
    out->fcs_verdicts = static_cast<char*>(std::malloc(verdicts.size() + 1));
    if (out->entries == nullptr || out->fcs_verdicts == nullptr) {
      wlandec_index_free(out);
      return WLANDEC_CAPTURE_EMEMORY;
    }
    if (!entries.empty()) std::memcpy(out->entries, entries.data(), entries.size() * sizeof(wlandec_index_entry));
    out->count = entries.size();
    out->frames = frames;
    std::memcpy(out->fcs_verdicts, verdicts.c_str(), verdicts.size() + 1);
    *index = out;
  } catch (const std::bad_alloc&) {
    SetError(error, error_size, "out of memory");
    return WLANDEC_CAPTURE_EMEMORY;
  }
  return WLANDEC_CAPTURE_OK;
}

void wlandec_index_free(wlandec_index* index) {
  if (index == nullptr) return;
  std::free(index->entries);
  std::free(index->fcs_verdicts);
  std::free(index);
}

}  // extern "C"

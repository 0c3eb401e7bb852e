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
#include "report.h"
#include "run_options.h"
#include "selection.h"
#include "stats.h"
#include "text_format.h"

namespace wlandec::capture {
namespace {

// A part's offsets are a caller's numbers: both inside the file (size bytes;
// 0 when unknown, which the reader refuses for any part) and in order,
// before a reader walks a byte of them.
bool PartInsideFile(const RunOptions& o, uint64_t size, std::string* error) {
  // Offsets 0 and 0 mean the whole file, so there is nothing to check; an unknown size leaves the
  // decision to the reader's SetRange.
  if ((o.start_offset == 0 && o.end_offset == 0) || size == 0) return true;
  // Returns false after writing the message, so a check can report and fail in one return
  // statement.
  const auto beyond = [&](const char* name, uint64_t offset) {
    *error = std::string(name) + " " + std::to_string(offset) + " is beyond the end of the file (" +
             std::to_string(size) + " bytes)";
    return false;
  };
  // An offset equal to the size passes: in a file of 1000 bytes, 1000 is accepted as an empty rest
  // and 1001 is refused.
  if (o.start_offset > size) return beyond("start_offset", o.start_offset);
  if (o.end_offset > size) return beyond("end_offset", o.end_offset);
  // An end_offset of 0 stands for no end given, so it must not be compared with the start: start
  // 500 with end 0 is in order, start 500 with end 400 is not.
  if (o.end_offset != 0 && o.start_offset > o.end_offset) {
    *error = "start_offset " + std::to_string(o.start_offset) + " is past end_offset " + std::to_string(o.end_offset);
    return false;
  }
  return true;
}

}  // namespace

// Copies the message into a caller's buffer, cut to fit and always ended by a NUL: a buffer of 8
// takes the first 7 bytes of a longer message. With no buffer or a size of 0 nothing is written,
// which also keeps size - 1 from wrapping round.
void SetError(char* error, std::size_t size, const std::string& message) {
  if (error == nullptr || size == 0) return;
  const std::size_t n = std::min(size - 1, message.size());
  std::memcpy(error, message.data(), n);
  error[n] = '\0';
}

namespace {

// The field's name in a message: "selection.bssids[1]".
std::string Item(const char* field, std::size_t i) { return std::string(field) + "[" + std::to_string(i) + "]"; }

// Four hex digits hold any uint16_t, so the text is 6 characters and a NUL, within the 8 bytes of
// the array.
std::string CodeText(uint16_t code) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(code));
  return text;
}

// A list of count items at items: NULL only when empty.
template <class T>
bool ListGiven(const char* field, const T* items, std::size_t count, std::string* error) {
  // A pointer with a count of 0 is fine too; what is refused is a count that would make the loops
  // read through NULL.
  if (items != nullptr || count == 0) return true;
  *error = std::string(field) + ": NULL with a count of " + std::to_string(count);
  return false;
}

// Checks the caller's frame ranges and adds them to o->frames one by one. On failure the ranges
// before the bad one have already been added, so a caller must not go on with the options after
// false.
bool TakeRanges(const wlandec_capture_options& c, RunOptions* o, std::string* error) {
  if (!ListGiven("frame_ranges", c.frame_ranges, c.frame_range_count, error)) return false;
  for (std::size_t i = 0; i < c.frame_range_count; ++i) {
    const wlandec_frame_range& r = c.frame_ranges[i];
    if (r.first == 0) {
      *error = Item("frame_ranges", i) + ": first is 0 (frames count from 1)";
      return false;
    }
    // Both ends belong to the range, so first equal to last is one frame and is accepted.
    if (r.last < r.first) {
      *error = Item("frame_ranges", i) + ": first " + std::to_string(r.first) + " after last " + std::to_string(r.last);
      return false;
    }
    o->frames.Add(r.first, r.last);
  }
  return true;
}

// Checks the structured selection and appends it to the lists in o. As with the ranges, a failure
// can leave o partly filled.
bool TakeSelection(const wlandec_capture_selection& s, RunOptions* o, std::string* error) {
  // All five lists are checked before the first is walked, because the loops below index them
  // without looking at the pointer again.
  if (!ListGiven("selection.types", s.types, s.type_count, error) ||
      !ListGiven("selection.subtype_codes", s.subtype_codes, s.subtype_code_count, error) ||
      !ListGiven("selection.bssids", s.bssids, s.bssid_count, error) ||
      !ListGiven("selection.addresses", s.addresses, s.address_count, error) ||
      !ListGiven("selection.ssids", s.ssids, s.ssid_count, error))
    return false;
  for (std::size_t i = 0; i < s.type_count; ++i) {
    if (s.types[i] < 0 || s.types[i] >= kFrameTypes) {
      *error = Item("selection.types", i) + ": " + std::to_string(s.types[i]) + " is not a frame type (0 to 3)";
      return false;
    }
    o->types.push_back(s.types[i]);
  }
  for (std::size_t i = 0; i < s.subtype_code_count; ++i) {
    // A code carries the type in bits 8 and up and the subtype in the low bits, under a set top
    // bit: type 2 with subtype 8 is 0x8208.
    if (!IsSubtypeCode(s.subtype_codes[i])) {
      *error = Item("selection.subtype_codes", i) + ": " + CodeText(s.subtype_codes[i]) +
               " is not a code 0x8000|type<<8|subtype";
      return false;
    }
    o->subtype_codes.push_back(s.subtype_codes[i]);
  }
  // Shared by the BSSID and address lists, which the caller lays out as consecutive 6-byte arrays.
  // The bytes are copied, so the caller's lists need not outlive the call.
  const auto macs = [](const uint8_t(*from)[6], std::size_t count, std::vector<MacAddress>* to) {
    for (std::size_t i = 0; i < count; ++i) {
      MacAddress mac{};
      std::memcpy(mac.data(), from[i], mac.size());
      to->push_back(mac);
    }
  };
  macs(s.bssids, s.bssid_count, &o->bssids);
  macs(s.addresses, s.address_count, &o->addresses);
  for (std::size_t i = 0; i < s.ssid_count; ++i) {
    const wlandec_bytes& ssid = s.ssids[i];
    // The size is tested before the bytes are used, so an empty or overlong entry is refused even
    // with a valid pointer. A zero-length SSID cannot be selected this way.
    if (ssid.size == 0 || ssid.size > kMaxSsid || ssid.data == nullptr) {
      *error = Item("selection.ssids", i) + ": an SSID has 1 to 32 bytes (this one " + std::to_string(ssid.size) +
               (ssid.data == nullptr ? " at NULL)" : ")");
      return false;
    }
    // Built from pointer and length, not as a C string, so an SSID holding a zero byte keeps its
    // full length.
    o->ssids.emplace_back(reinterpret_cast<const char*>(ssid.data), ssid.size);
  }
  if (s.bpf != nullptr) {
    const std::string bpf = s.bpf;
    // A blank expression is refused rather than taken as no filter; NULL is the way to ask for
    // none.
    if (bpf.find_first_not_of(" \t\n") == std::string::npos) {
      *error = "selection.bpf: no filter expression (pcap-filter(7))";
      return false;
    }
    // Filters are alternatives. The parentheses keep each one whole: "a and b" joined with "c or
    // d" becomes "(a and b) or (c or d)", whatever operators either contains.
    o->bpf = o->bpf.empty() ? bpf : "(" + o->bpf + ") or (" + bpf + ")";
  }
  return true;
}

// The text fields older callers fill, read as the tool reads its options.
bool TakeTexts(const wlandec_capture_options& c, RunOptions* o, std::string* error) {
  // ParseMore works on the same o->frames that TakeRanges filled, so textual and structured ranges
  // end up in one set.
  if (c.frames != nullptr && !o->frames.ParseMore(c.frames, error)) return false;
  SelectionText texts;
  // The select array ends at a NULL entry; a NULL array means no selections.
  for (const char* const* s = c.select; s != nullptr && *s != nullptr; ++s) {
    // The split is at the first '=', so a value may contain more of them: KEY=a=b gives the key
    // KEY and the value a=b.
    const char* eq = std::strchr(*s, '=');
    if (eq == nullptr) {
      *error = std::string("select: \"") + *s + "\" is not KEY=VALUE";
      return false;
    }
    const std::string key(*s, static_cast<std::size_t>(eq - *s));
    if (!SelectionText::IsKey(key)) {
      *error = "select: \"" + key + "\" is not a selection (" + SelectionText::KeyList() + ")";
      return false;
    }
    if (!texts.Add(key, eq + 1, o, error)) return false;
  }
  // Finish runs once, after the last entry has been added, and has its own chance to refuse the
  // selection.
  return texts.Finish(o, error);
}

}  // namespace

// The caller's options checked and taken, each message naming its field.
bool TakeCaptureOptions(const char* path, const wlandec_capture_options* in, RunOptions* o, std::string* error) {
  // With no options given, an initialised set goes through the same checks as a caller's, so there
  // is one path for both.
  wlandec_capture_options defaults;
  wlandec_capture_options_init(&defaults);
  const wlandec_capture_options& c = in != nullptr ? *in : defaults;
  // Options of a library before figures_only are taken as they were.
  if (c.size < offsetof(wlandec_capture_options, fcs_verdicts) + sizeof c.fcs_verdicts) {
    *error = "wlandec_capture_options: size " + std::to_string(c.size) + " is not that of this library's options";
    return false;
  }
  // True when a field lies wholly within the size the caller stated. Fields added later must be
  // read only behind this test: c refers to the caller's own struct, and beyond c.size there may
  // be memory that is not part of it.
  const auto has = [&c](std::size_t offset, std::size_t size) { return c.size >= offset + size; };
  // The path must not be NULL here, as it is made into a string; the C entry points see to that
  // before calling.
  o->input = path;
  if (c.threads < 0) {
    *error = "threads: " + std::to_string(c.threads) + " is negative";
    return false;
  }
  // Checked as a signed number before the cast to unsigned below, together with the negative case
  // above.
  if (c.threads > 1024) {
    *error = "threads: " + std::to_string(c.threads) + " is more than 1024";
    return false;
  }
  o->jobs = static_cast<unsigned>(c.threads);
  // 0 asks for one job per core. hardware_concurrency may return 0 when it cannot tell, and then
  // one job is used, so o->jobs is at least 1.
  if (o->jobs == 0) {
    const unsigned cores = std::thread::hardware_concurrency();
    o->jobs = cores == 0 ? 1 : cores;
  }
  switch (c.fcs) {
    case WLANDEC_CAPTURE_FCS_AUTO: o->fcs = FcsPolicy::kAuto; break;
    case WLANDEC_CAPTURE_FCS_YES: o->fcs = FcsPolicy::kYes; break;
    case WLANDEC_CAPTURE_FCS_NO: o->fcs = FcsPolicy::kNo; break;
    default: *error = "fcs: " + std::to_string(c.fcs) + " is not a WLANDEC_CAPTURE_FCS_ value"; return false;
  }
  // A kind other than 0 switches to raw passing, where packets go to the library unadapted; only
  // then does trailer_mode have a meaning, so it is refused on its own.
  if (c.kind != 0) {
    if (c.kind < WLANDEC_KIND_PPI || c.kind > WLANDEC_KIND_NONE) {
      *error =
          "kind: " + std::to_string(c.kind) + " is not a capture header kind (1 PPI, 2 metadata, 3 Radiotap, 4 none)";
      return false;
    }
    if (c.trailer_mode < 0 || c.trailer_mode > WLANDEC_TRAILER_MODE_MASK) {
      *error = "trailer_mode: " + std::to_string(c.trailer_mode) + " is not a TrailerMode from 0 to 255";
      return false;
    }
    o->raw = true;
    o->kind = c.kind;
    o->trailer_mode = c.trailer_mode;
  } else if (c.trailer_mode != 0) {
    *error = "trailer_mode goes with kind";
    return false;
  }
  o->only_libpcap = c.only_libpcap != 0;
  // The pointer and its count are tested as one block, since neither is of use without the other.
  if (has(offsetof(wlandec_capture_options, frame_ranges), sizeof c.frame_ranges + sizeof c.frame_range_count) &&
      !TakeRanges(c, o, error))
    return false;
  if (has(offsetof(wlandec_capture_options, selection), sizeof c.selection) && !TakeSelection(c.selection, o, error))
    return false;
  // Comes after the structured fields, so that text entries add to what those have set.
  if (!TakeTexts(c, o, error)) return false;
  // Sorting has to come first, because unique drops only neighbouring duplicates: 0x8208, 0x8004,
  // 0x8208 becomes 0x8004, 0x8208. Both steps wait until the structured and the text fields have
  // been read, since either may bring codes.
  std::sort(o->subtype_codes.begin(), o->subtype_codes.end());
  o->subtype_codes.erase(std::unique(o->subtype_codes.begin(), o->subtype_codes.end()), o->subtype_codes.end());
  o->start_offset = c.start_offset;
  o->end_offset = c.end_offset;
  // Frames count from 1, so an unset start_frame of 0 becomes 1.
  o->start_frame = c.start_frame > 0 ? c.start_frame : 1;
  if (c.fcs_verdicts != nullptr) o->fcs_verdicts = c.fcs_verdicts;
  // The three fields from here on may be absent from an older caller's struct; each then counts as
  // 0, which is also its value after wlandec_capture_options_init.
  o->figures_only = has(offsetof(wlandec_capture_options, figures_only), sizeof c.figures_only) && c.figures_only != 0;
  o->any_linktype = has(offsetof(wlandec_capture_options, any_linktype), sizeof c.any_linktype) && c.any_linktype != 0;
  o->statistics = has(offsetof(wlandec_capture_options, statistics), sizeof c.statistics) ? c.statistics : 0;
  if (o->statistics < 0 || o->statistics > WLANDEC_CAPTURE_REPORT) {
    *error = "statistics: " + std::to_string(o->statistics) + " is not WLANDEC_CAPTURE_STATISTICS or _REPORT";
    return false;
  }
  return true;
}

// A reader of the options' file (or buffer), its range set and its link
// types checked; the error code and message when there is none.
int OpenReader(const RunOptions& o, const void* data, std::size_t size, std::unique_ptr<CaptureReader>* reader,
               std::string* error) {
  // Set only by the file branch. For a buffer it stays 0, so a failure there is reported as EOPEN
  // and not as a missing file.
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
  // The order matters: the offsets are held against the file size first, and SetRange runs only if
  // they pass. Either one leaves its reason in *error, which then gets the input's name in front.
  if (!PartInsideFile(o, (*reader)->size(), error) || !(*reader)->SetRange(o.start_offset, o.end_offset, error)) {
    *error = o.input + ": " + *error;
    return WLANDEC_CAPTURE_EUSAGE;
  }
  // Refused only when no interface of the file is 802.11: frames of the
  // others are skipped and counted.
  const std::vector<int>& linktypes = (*reader)->linktypes();
  // Raw passing and any_linktype lift the link type check, and so does a reader that lists no link
  // types, as there is nothing to judge by. Otherwise one adaptable type is enough.
  bool adaptable = o.raw || o.any_linktype || linktypes.empty();
  for (const int linktype : linktypes) adaptable = adaptable || Adaptable(linktype);
  if (!adaptable) {
    // Names each link type found, joined by commas, so that the message shows what the file does
    // contain.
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

// Shared by the file and memory entry points: takes the options, starts the run and hands the
// handle over only when everything has succeeded. On any error after the first check *capture is
// NULL and the half-built handle is freed by its unique_ptr.
static int OpenCapture(const char* path, const void* data, std::size_t size, const wlandec_capture_options* options,
                       wlandec_capture** capture, char* error, std::size_t error_size) {
  if (capture == nullptr) return WLANDEC_CAPTURE_EUSAGE;
  *capture = nullptr;
  // The nothrow form gives NULL instead of an exception, since this allocation stands outside the
  // try block.
  std::unique_ptr<wlandec_capture> c(new (std::nothrow) wlandec_capture);
  if (!c) return WLANDEC_CAPTURE_EMEMORY;
  std::string message;
  // An exception must not cross the C interface, so running out of memory is turned into a return
  // code here.
  try {
    if (!TakeCaptureOptions(path, options, &c->run.options, &message)) {
      SetError(error, error_size, message);
      return WLANDEC_CAPTURE_EUSAGE;
    }
    if (data != nullptr) c->run.options.input = path;
    // A NULL data pointer makes the reader open the path from the options; otherwise it reads the
    // caller's bytes.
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
  // From here the caller owns the handle and gives it back through wlandec_capture_close.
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
  // Stands in for a NULL buffer. OpenReader tells memory from a file by the data pointer, so
  // without it a NULL buffer would be looked up as a file called "(memory)". The size passed with
  // it is 0, so its byte is not part of the capture.
  static const uint8_t kNothing = 0;
  return OpenCapture("(memory)", data != nullptr ? data : &kNothing, data != nullptr ? size : 0, options, capture,
                     error, error_size);
}

static int ReadBatch(wlandec_capture* capture, wlandec_batch** batch);

// Gives the next batch in file order. Enter admits one operation on the handle at a time and Leave
// ends it, so a second thread gets EBUSY instead of sharing the queue. *batch stays NULL unless
// the result is OK.
int wlandec_capture_read(wlandec_capture* capture, wlandec_batch** batch) {
  if (capture == nullptr || batch == nullptr) return WLANDEC_CAPTURE_EUSAGE;
  *batch = nullptr;
  if (!capture->Enter()) return WLANDEC_CAPTURE_EBUSY;
  const int rc = ReadBatch(capture, batch);
  capture->Leave();
  return rc;
}

// Waits for a batch, the end of the run or a close, in that order of preference: batches still
// queued are delivered before the end is reported. Must be called between Enter and Leave.
static int ReadBatch(wlandec_capture* capture, wlandec_batch** batch) {
  try {
    // The reading thread starts with the first read, not at open, so opening a capture alone
    // decodes nothing through this queue.
    if (!capture->started) capture->StartReading();
  } catch (const std::exception&) {
    capture->error = "cannot start the reading thread";
    return WLANDEC_CAPTURE_EMEMORY;
  }
  std::unique_lock<std::mutex> lock(capture->mutex);
  // Evaluated with the mutex held, both directly and inside wait, which also covers wakeups
  // without a cause.
  const auto has_batch = [capture] { return !capture->ready.empty() || capture->finished || capture->closing; };
  if (!has_batch()) {
    // The count of waiting threads is kept under the mutex, so that a thread changing the queue
    // can skip the notification when nobody waits.
    ++capture->waiting;
    capture->changed.wait(lock, has_batch);
    --capture->waiting;
  }
  if (!capture->ready.empty()) {
    *batch = capture->ready.front();
    capture->ready.pop_front();
    // This thread has already taken itself out of the count, so anything above 0 is another
    // thread, to be told that the queue has shrunk.
    if (capture->waiting > 0) capture->changed.notify_all();
    return WLANDEC_CAPTURE_OK;
  }
  if (!capture->finished) return WLANDEC_CAPTURE_EBUSY;  // another thread is closing the handle
  // The mutex is released before the join, so that a reading thread that still needs it on its way
  // out can end. Finish then gives the run's result; joinable keeps a further read after the end
  // from joining twice.
  lock.unlock();
  if (capture->thread.joinable()) capture->thread.join();
  return capture->Finish();
}

// Fills a local struct and copies at most size bytes of it, so a caller with a shorter, older
// struct gets the leading fields only and one with a longer struct keeps its tail untouched. A
// NULL capture gives zeros.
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

// Rebuilds the handle's list on each call, so the returned pointer holds until the next call on
// the same handle or its close. The caller does not free it.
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
  // The count is 0 for a NULL handle or one without a reader, so this one comparison covers those
  // cases too.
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
  // Falls back on the interfaces known to the reader: the first of them under raw, otherwise the
  // first adaptable one. If none fits, the reader's own link type is the answer.
  for (std::size_t i = 0; i < reader.interface_count(); ++i)
    if (capture->run.options.raw || Adaptable(reader.interface(i).linktype)) return reader.interface(i).linktype;
  return reader.linktype();
}

// Compares device and inode numbers instead of names, so another path or a symbolic link to the
// same file counts as that file. A path that stat cannot resolve gives 0.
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

// Ends the run and frees the handle, and can be called while another thread reads or from within a
// visitor of the same run. The order is fixed: announce the close, stop the source, wait for the
// operation in progress, join the thread, then free.
void wlandec_capture_close(wlandec_capture* capture) {
  if (capture == nullptr) return;
  bool from_visitor = false;
  {
    std::lock_guard<std::mutex> lock(capture->mutex);
    // Set under the mutex and followed by a notification, so a reader blocked in ReadBatch wakes,
    // sees closing and returns EBUSY.
    capture->closing = true;
    capture->changed.notify_all();
    // True when this very thread is inside a visitor of this run. Waiting for busy to clear would
    // then never end, because it clears only after the visitor has returned; close_after_run
    // passes the freeing on to the run.
    from_visitor = capture->busy && t_visiting != nullptr && t_visiting == capture->run.output.source;
    capture->close_after_run = from_visitor;
  }
  // Stopping comes before the waiting below, so that the close need not sit through the rest of
  // the capture.
  if (capture->run.source) capture->run.source->Stop();
  // A visitor closing its own run: the run frees the handle as it returns.
  if (from_visitor) return;
  {
    // A read or run on another thread ends first (the reading stopped).
    std::unique_lock<std::mutex> lock(capture->mutex);
    capture->changed.wait(lock, [capture] { return !capture->busy; });
  }
  // Joined before the queue is emptied, as a running thread could still add batches to it.
  if (capture->thread.joinable()) capture->thread.join();
  // Batches that nobody took still belong to the handle; those already handed out are the caller's
  // and are not touched.
  for (wlandec_batch* b : capture->ready) delete b;
  delete capture;
}

// The rows stay the batch's own and are valid until it is freed.
const wlandec_frame_row* wlandec_batch_rows(const wlandec_batch* batch, size_t* count) {
  if (batch == nullptr) {
    if (count != nullptr) *count = 0;
    return nullptr;
  }
  if (count != nullptr) *count = batch->rows.size();
  return batch->rows.data();
}

// The text is NUL-terminated and belongs to the batch. Without a batch the result is an empty
// string, not NULL, unlike the rows.
const char* wlandec_batch_xml(const wlandec_batch* batch, size_t* size) {
  if (batch == nullptr) {
    if (size != nullptr) *size = 0;
    return "";
  }
  if (size != nullptr) *size = batch->xml.size();
  return batch->xml.c_str();
}

void wlandec_batch_free(wlandec_batch* batch) {
  // The batch goes to the shelf and not straight to delete, and the caller must not use it, its
  // rows or its XML afterwards.
  if (batch != nullptr) BatchShelf::Give(batch);
}

}  // extern "C"

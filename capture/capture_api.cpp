// The capture library's C interface (include/wlandec/capture.h) over the
// capture tool's pieces: the readers, the adapter, the ordered pool and the
// statistics. A handle runs the pool on a thread of its own, which hands the
// decoded batches over through a short queue; the caller takes them in file
// order, each an allocation of its own that lives until the caller frees it.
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

// Bindings read a row by offset, so a field added or widened ahead of info, airp or da stops the
// build here instead of shifting data under them. The distances also bound the records: 425 - 136
// = 289 bytes from info to airp, and 516 - 425 = 91 from airp to da.
static_assert(sizeof(wlandec_frame_row) == WLANDEC_FRAME_ROW_SIZE, "frame row size");
static_assert(offsetof(wlandec_frame_row, info) == 136, "frame row: info offset");
static_assert(offsetof(wlandec_frame_row, airp) == 425, "frame row: airp offset");
static_assert(offsetof(wlandec_frame_row, da) == 516, "frame row: da offset");

// Declared ahead because a batch points to its shelf while the shelf's own methods need the batch
// complete; a shared_ptr member can do with an incomplete type.
struct BatchShelf;

// What a read hands to the caller: the rows and, when the handle was opened with want_xml, the
// frames' texts end to end. A row finds its text in xml by its xml_offset and xml_length.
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
  // Caps what an idle handle holds on to: 8 batches of some 0.5 MB of rows are about 4 MB, with
  // the capacity of their xml strings on top. Give deletes a batch that comes back to a full
  // shelf.
  static constexpr std::size_t kKept = 8;
  // Take runs where the pool collects its batches and Give on whatever thread the caller frees
  // one, so the list of kept batches is touched under this lock.
  std::mutex mutex;
  std::vector<wlandec_batch*> kept;

  // A kept batch has an empty shelf pointer, because Give moved it out. Were it still set, shelf
  // and batch would hold each other and this destructor would never run.
  ~BatchShelf() {
    for (wlandec_batch* b : kept) delete b;
  }
  // A kept batch, or a new one (null without memory).
  static wlandec_batch* Take(const std::shared_ptr<BatchShelf>& shelf) {
    // Looks on the shelf first, under the lock, and allocates after the lock is released. A batch
    // from the shelf comes with cleared rows and text but with their old capacity.
    wlandec_batch* b = nullptr;
    {
      std::lock_guard<std::mutex> lock(shelf->mutex);
      if (!shelf->kept.empty()) {
        b = shelf->kept.back();
        shelf->kept.pop_back();
      }
    }
    if (b == nullptr) b = new (std::nothrow) wlandec_batch;
    // The reference lets a batch outlive its handle: a caller may close the capture first and free
    // the batch later, and the shelf is still there to take it.
    if (b != nullptr) b->shelf = shelf;
    return b;
  }
  static void Give(wlandec_batch* b) {
    // The pointer moves into a local declared before the lock, so the lock is released before this
    // reference goes. When the handle is gone and this was the last reference, the batch is
    // shelved and the shelf's destructor then deletes it, with the mutex already unlocked.
    const std::shared_ptr<BatchShelf> shelf = std::move(b->shelf);
    if (shelf) {
      // clear() drops the contents but keeps the capacity, which is what makes a shelved batch
      // worth having. It runs before the lock is taken, so a free on one thread holds up the
      // collector on another as briefly as it can.
      b->rows.clear();
      b->xml.clear();
      std::lock_guard<std::mutex> lock(shelf->mutex);
      if (shelf->kept.size() < kKept) {
        shelf->kept.push_back(b);
        return;
      }
    }
    // Reached by a batch without a shelf and by one whose shelf already keeps kKept batches.
    delete b;
  }
};

// A batch as a run's visitor sees it.
struct wlandec_part {
  // Points at the pool's own batch. The part itself is a local of VisitJob::Work or
  // PartShower::Show, so a visitor must not keep its pointer beyond the call it was given in.
  wlandec_tool::Batch* batch;
};

namespace wlandec_tool {
namespace {

// Cuts a message that is too long and ends it with a NUL whenever there is room for one byte. With
// size 8, "cannot start" leaves min(7, 12) = 7 characters, "cannot ", and the NUL. A null buffer
// or size 0 means that the caller wants no text.
void SetError(char* error, std::size_t size, const std::string& message) {
  if (error == nullptr || size == 0) return;
  const std::size_t n = std::min(size - 1, message.size());
  std::memcpy(error, message.data(), n);
  error[n] = '\0';
}

// The keys a selection string may name (capture.h): the tool's selection
// options, and none of its others, whose settings have fields of their own
// or none in a library.
constexpr const char* kSelectionKeys[] = {"type", "subtype", "bssid", "ssid", "address", "bpf"};

// The match is exact and tells upper from lower case, so "BSSID" is refused. std::find compares
// the array's C strings with a std::string, hence by their characters and not by address.
bool IsSelectionKey(const std::string& key) {
  return std::find(std::begin(kSelectionKeys), std::end(kSelectionKeys), key) != std::end(kSelectionKeys);
}

// Gives "type, subtype, bssid, ssid, address, bpf" for the error message, built from the same
// array that IsSelectionKey searches, so that the two cannot drift apart.
std::string SelectionKeyList() {
  std::string list;
  for (const char* key : kSelectionKeys) list += std::string(list.empty() ? "" : ", ") + key;
  return list;
}

// The options as the tool's command line spells them, parsed by the tool's
// own parser so that both take the same values and give the same messages.
bool ParseCaptureOptions(const char* path, const wlandec_capture_options* in, Command command, Options* o,
                         std::string* error) {
  // Stands in when the caller passes no options, so the rest of the function has one path. It must
  // stay in this scope, as c may refer to it.
  wlandec_capture_options defaults;
  wlandec_capture_options_init(&defaults);
  // c may be the caller's own struct, and shorter than this library's. Up to and including
  // fcs_verdicts its fields are vouched for by the size check that follows; the later ones may be
  // read only after has() below has said that they are there.
  const wlandec_capture_options& c = in != nullptr ? *in : defaults;
  // Options of a library before figures_only are taken as they were.
  if (c.size < offsetof(wlandec_capture_options, fcs_verdicts) + sizeof c.fcs_verdicts) {
    *error = "wlandec_capture_options: size " + std::to_string(c.size) + " is not that of this library's options";
    return false;
  }
  // Laid out as an argv: the program's name, the command, then options. The command decides which
  // tool mode the parser fills the options for.
  std::vector<std::string> args = {"wlandec", command == Command::kStats ? "stats" : "json", "-q"};
  if (c.threads < 0) {
    *error = "threads: " + std::to_string(c.threads) + " is negative";
    return false;
  }
  // Zero threads adds no -j, which leaves the number to the parser's own default.
  if (c.threads > 0) args.insert(args.end(), {"-j", std::to_string(c.threads)});
  switch (c.fcs) {
    case WLANDEC_CAPTURE_FCS_AUTO: break;
    case WLANDEC_CAPTURE_FCS_YES: args.insert(args.end(), {"--fcs", "yes"}); break;
    case WLANDEC_CAPTURE_FCS_NO: args.insert(args.end(), {"--fcs", "no"}); break;
    default: *error = "fcs: " + std::to_string(c.fcs) + " is not a WLANDEC_CAPTURE_FCS_ value"; return false;
  }
  // A nonzero kind brings its trailer mode along, even a mode of 0. A trailer mode without a kind
  // is refused, so that a setting without effect is not silently dropped.
  if (c.kind != 0) {
    args.insert(args.end(), {"--kind", std::to_string(c.kind), "--trailer-mode", std::to_string(c.trailer_mode)});
  } else if (c.trailer_mode != 0) {
    *error = "trailer_mode goes with kind";
    return false;
  }
  if (c.only_libpcap != 0) args.push_back("--libpcap");
  if (c.frames != nullptr) args.insert(args.end(), {"--frames", c.frames});
  // The list is an array of strings ended by a null pointer; a null list is one without entries.
  for (const char* const* s = c.select; s != nullptr && *s != nullptr; ++s) {
    // Splits at the first '=', so a value may hold more of them: "bpf=wlan[0]==128" gives the key
    // "bpf" and the value "wlan[0]==128".
    const char* eq = std::strchr(*s, '=');
    if (eq == nullptr) {
      *error = std::string("select: \"") + *s + "\" is not KEY=VALUE";
      return false;
    }
    const std::string key(*s, static_cast<std::size_t>(eq - *s));
    // Without this check a select string could name another of the tool's options and set it
    // behind the struct's own fields.
    if (!IsSelectionKey(key)) {
      *error = "select: \"" + key + "\" is not a selection (" + SelectionKeyList() + ")";
      return false;
    }
    // Key and value become two arguments: "ssid=Guest" turns into "--ssid" and "Guest". An empty
    // value, as in "ssid=", is passed on as an empty argument for the parser to judge.
    args.push_back("--" + key);
    args.push_back(eq + 1);
  }
  // By the usual convention "--" ends the options, so a path that starts with a dash is still
  // taken as the file. The path must not be null here, since a std::string is made of it.
  args.push_back("--");
  args.push_back(path);
  // These pointers reach into the strings of args, so args must not grow or change from here until
  // the parser has returned.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(&a[0]);
  if (!ParseOptions(static_cast<int>(argv.size()), argv.data(), o, error)) return false;
  // From here on the settings are written straight from the struct, after the parser has run, so
  // what is set here replaces what the parser left in the same fields.
  o->start_offset = c.start_offset;
  o->end_offset = c.end_offset;
  // Frame numbers count from 1, so a start_frame left at 0 means the first frame.
  o->start_frame = c.start_frame > 0 ? c.start_frame : 1;
  if (c.fcs_verdicts != nullptr) o->fcs_verdicts = c.fcs_verdicts;
  // Tells whether the caller's struct reaches to the end of a 32-bit field. For a field at offset
  // 96, a size of 99 says no and a size of 100 says yes; a field that is not there counts as 0, so
  // callers built against a shorter struct keep their behaviour.
  const auto has = [&c](std::size_t offset) { return c.size >= offset + sizeof(int32_t); };
  o->figures_only = has(offsetof(wlandec_capture_options, figures_only)) && c.figures_only != 0;
  o->any_linktype = has(offsetof(wlandec_capture_options, any_linktype)) && c.any_linktype != 0;
  o->statistics = has(offsetof(wlandec_capture_options, statistics)) ? c.statistics : 0;
  // Refused here because RunCapture treats a nonzero value other than WLANDEC_CAPTURE_REPORT as
  // plain statistics, and a wrong number would pass for one.
  if (o->statistics < 0 || o->statistics > WLANDEC_CAPTURE_REPORT) {
    *error = "statistics: " + std::to_string(o->statistics) + " is not WLANDEC_CAPTURE_STATISTICS or _REPORT";
    return false;
  }
  return true;
}

// A part's offsets are a caller's numbers: both inside the file (size bytes;
// 0 when unknown, which the reader refuses for any part) and in order,
// before a reader walks a byte of them.
bool PartInsideFile(const Options& o, uint64_t size, std::string* error) {
  // Two zero offsets ask for the whole file, which needs no check. With a size of 0 there is
  // nothing to compare with, and SetRange, called next by OpenReader, has the say.
  if ((o.start_offset == 0 && o.end_offset == 0) || size == 0) return true;
  // Writes the message and returns false, so that a check can report and fail in one statement.
  const auto beyond = [&](const char* name, uint64_t offset) {
    *error = std::string(name) + " " + std::to_string(offset) + " is beyond the end of the file (" +
             std::to_string(size) + " bytes)";
    return false;
  };
  // An offset equal to the size is still accepted: in a file of 1000 bytes an end_offset of 1000
  // passes and 1001 does not.
  if (o.start_offset > size) return beyond("start_offset", o.start_offset);
  if (o.end_offset > size) return beyond("end_offset", o.end_offset);
  // An end_offset of 0 sets no end and is left out of the order check, so start 900 with end 0
  // passes, while start 900 with end 100 is refused.
  if (o.end_offset != 0 && o.start_offset > o.end_offset) {
    *error = "start_offset " + std::to_string(o.start_offset) + " is past end_offset " + std::to_string(o.end_offset);
    return false;
  }
  return true;
}

// A reader of the options' file (or buffer), its range set and its link
// types checked; the error code and message when there is none.
int OpenReader(const Options& o, const void* data, std::size_t size, std::unique_ptr<CaptureReader>* reader,
               std::string* error) {
  // Stays 0 when a buffer is opened, so a buffer that is no capture gives WLANDEC_CAPTURE_EOPEN.
  // Only opening a path can end in WLANDEC_CAPTURE_ENOENT.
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
  // The order matters: || stops at the first failure, so SetRange sees offsets only after
  // PartInsideFile has let them pass. Both leave their reason in *error, which then gets the
  // input's name in front.
  if (!PartInsideFile(o, (*reader)->size(), error) || !(*reader)->SetRange(o.start_offset, o.end_offset, error)) {
    *error = o.input + ": " + *error;
    return WLANDEC_CAPTURE_EUSAGE;
  }
  // Refused only when no interface of the file is 802.11: frames of the
  // others are skipped and counted.
  const std::vector<int>& linktypes = (*reader)->linktypes();
  // Raw reading, any_linktype and a file that names no link type yet are let through without
  // looking further. Otherwise one adaptable interface is enough, whatever the others are.
  bool adaptable = o.raw || o.any_linktype || linktypes.empty();
  for (const int linktype : linktypes) adaptable = adaptable || Adaptable(linktype);
  if (!adaptable) {
    // Built on refusal alone: lists the link types by number and name, so that the message says
    // what the file does hold.
    std::string types;
    for (const int linktype : linktypes)
      types +=
          (types.empty() ? "" : ", ") + std::to_string(linktype) + " (" + CaptureReader::LinktypeName(linktype) + ")";
    *error = o.input + ": link type " + types + " is not 802.11 as the library adapts it";
    return WLANDEC_CAPTURE_ELINK;
  }
  return WLANDEC_CAPTURE_OK;
}

// Everything one run over a capture needs, as the tool sets it up.
struct Run {
  // To be filled in before Start. The members below are declared in the order they depend on each
  // other: the source is given the reader and the selection, so it is declared after them and
  // destroyed before them.
  Options options;
  std::unique_ptr<CaptureReader> reader;
  std::unique_ptr<Selection> selection;
  std::unique_ptr<CaptureSource> source;
  Output output;  // without a file: the jobs keep their batches' text

  // Sets up reader, selection and source in that order, since the selection is compiled for the
  // reader's link types and the source is built on both. With data null the file of options.input
  // is opened. On failure the code is returned, the text is in *error, and the run must not be
  // used.
  int Start(const void* data, std::size_t size, std::size_t batch_frames, std::string* error) {
    const int rc = OpenReader(options, data, size, &reader, error);
    if (rc != WLANDEC_CAPTURE_OK) return rc;
    selection = std::make_unique<Selection>(options);
    // A filter expression is compiled against a link type, so this is done for the interfaces
    // known at opening. A failure for one of them fails the whole opening, before a frame is read.
    for (std::size_t i = 0; i < reader->interface_count(); ++i) {
      if (!selection->Compile(reader->interface(i).linktype, error)) {
        *error = "--bpf: " + *error;
        return WLANDEC_CAPTURE_EUSAGE;
      }
    }
    AdapterConfig config;
    config.raw = options.raw;
    config.raw_flags = WLANDEC_FLAGS(options.kind, options.trailer_mode);
    // What a frame is expected to put out, for cutting the batches. Here a frame counts as one
    // row, fixed and at most; 1024 rows are some 0.5 MB, well within the budget of 4 MiB.
    OutputEstimate estimate;
    estimate.fixed = estimate.max_frame = WLANDEC_FRAME_ROW_SIZE;
    estimate.budget = 4 << 20;
    source = std::make_unique<CaptureSource>(reader.get(), options, config, batch_frames, estimate);
    source->set_selection(selection.get());
    output.source = source.get();
    // For the jobs a null selection means that frames are not being chosen. They look at the
    // pointer to decide whether the records have to be decoded, so an inactive selection must not
    // be passed on.
    output.selection = selection->active() ? selection.get() : nullptr;
    return WLANDEC_CAPTURE_OK;
  }

  // The damage that ended the reading early, if any.
  std::string Damage() {
    // The input's name goes in front, as in the opening errors. wlandec_capture_damage gives the
    // same text without it.
    if (source && !source->damage().empty()) return options.input + ": " + source->damage();
    return "";
  }
};

// Rows a batch of the readers holds at most.
constexpr std::size_t kRowsPerBatch = 1024;

// Walks the file with a reader of its own, opened without the libpcap setting, and appends what it
// finds to entries. The run that wlandec_capture_index starts afterwards opens the file afresh and
// so begins at its start.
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
  // Null takes frames without a choice.
  const Selection* selection = nullptr;
  // Leaves out the facts, and the records too unless the selection needs them to choose by.
  bool figures_only = false;

  struct Row {
    wlandec_frame_row r;
    // These two flags say whether the row still holds an earlier frame's records or facts. They
    // must be set wherever those are written, or the clearing below is skipped and old data shows
    // in a later row.
    bool records_set = false;
    bool facts_set = false;
    // The one clearing of the whole row. It also zeroes what Make never writes, such as the
    // reserved fields, so that copies of the row carry no stray memory.
    Row() { std::memset(&r, 0, sizeof r); }
    // Cheap to call for every frame: after a decoded frame, a damaged one clears the records, and
    // a second damaged one returns at the first line.
    void ClearRecords() {
      if (!records_set) return;
      std::memset(&r.info, 0, sizeof r.info);
      std::memset(&r.airp, 0, sizeof r.airp);
      records_set = false;
    }
    // Must name each field that Make copies from the facts. A fact added there and not here would
    // leave the previous frame's value in the row of a damaged frame.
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
      facts_set = false;
    }
  };

  // Fills *row from one packet and leaves the adapted frame's bytes in scratch->frame, where they
  // stay until the next packet is adapted. The counts go to the batch, also for frames that end up
  // without a row. After false the row may be half written and must not be used.
  bool Make(Batch* batch, const PacketRef& p, Scratch* scratch, Row* row, AdaptedFrame* a, FrameFacts* facts) const {
    const Adapted adapted = AdaptAndNote(batch, p, scratch, selection, a);
    // These frames are turned away before anything is written to the row. Frames that can be
    // judged only by their records are refused further down.
    if (adapted == Adapted::kSkipped || adapted == Adapted::kUnselected) return false;
    wlandec_frame_row* r = &row->r;
    r->number = p.number;
    // The two's complement seconds of a time before 1970 are its signed value.
    r->seconds = static_cast<int64_t>(p.header.seconds);
    r->nanoseconds = p.header.nanoseconds;
    // Seconds and nanoseconds in one number: 2 s and 5 ns give 2000000005. The sum is unsigned, so
    // a time before 1970 comes out as its two's complement value, to be read as a signed number.
    r->time_ns = p.header.seconds * 1000000000u + p.header.nanoseconds;
    // The time fields are copied in either case; this flag is what tells a reader whether they
    // mean a time.
    r->has_time = (p.header.notes & kNoteNoTime) == 0 ? 1 : 0;
    r->original_length = p.header.original;
    r->captured_length = p.header.captured;
    r->linktype = p.config->linktype;
    r->interface_id = p.header.interface;
    r->header_length = a->header_in;
    r->data_pad = a->data_pad;
    // From here to xml_length the row gets its values for a frame that nothing more is known of.
    // The row is reused, so without these lines a damaged frame would carry the figures of the
    // frame before it. The -1 says that there is no size, which 0 could not.
    r->data_text_size = -1;
    r->decode_flags = 0;
    r->library_header = r->library_length = 0;
    r->fcs_present = r->fcs_invalid = r->damaged = r->decoded = 0;
    r->has_signal = r->has_channel = r->has_noise = r->has_trailer = 0;
    r->xml_offset = 0;
    r->xml_length = 0;
    // A run of figures only still decodes the records when the selection chooses by them; a run
    // without figures_only decodes them in any case.
    const bool records = !figures_only || (selection != nullptr && selection->records_active());
    // Damaged frames keep their row, with number, time and lengths but without records or facts.
    // They return before the selection by records below, which has nothing to judge them by.
    if (adapted == Adapted::kDamaged) {
      r->damaged = 1;
      row->ClearRecords();
      row->ClearFacts();
      return true;
    }
    if (records) {
      // Both records from one decode.
      DecodeRecords(*a, scratch->frame.data(), &r->info, &r->airp);
      // Set before the selection can refuse the frame, because the records are in the row from the
      // decode on, whatever becomes of this frame.
      row->records_set = true;
      // The code is the upper half of the 32-bit field: a value of 0x00080003 gives 8. It is read
      // by its offset in the record.
      const uint32_t code = RecordU32(&r->info, offsetof(MessageInfo, TypeSubtypeCode)) >> 16;
      r->decoded = Decoded(code);
      // Counted ahead of the selection, so a frame that decodes and is then refused still counts
      // as decoded.
      batch->counts.decoded += r->decoded;
      // A refused frame leaves its records in the shared row. The next frame either overwrites
      // them or clears them.
      if (!Selected(selection, r->info)) return false;
    } else {
      row->ClearRecords();
    }
    r->decode_flags = a->flags;
    r->library_header = a->header_out;
    r->library_length = a->length;
    // Without a trailer the field keeps the -1 set above.
    if (a->trailer) r->data_text_size = a->data_text_size;
    r->has_trailer = a->trailer;
    r->fcs_present = a->fcs_present;
    r->fcs_invalid = a->fcs_invalid;
    r->has_signal = a->has_signal;
    r->has_channel = a->has_channel;
    r->has_noise = a->has_noise;
    // Records that were decoded for the selection's sake stay in the row even here. ClearFacts
    // costs one test, as a maker of figures only never sets the facts.
    if (figures_only) {
      row->ClearFacts();
      return true;
    }
    // Reads the addresses, the network name and the frame control from the adapted bytes, so it
    // must run while scratch->frame still holds this frame.
    ReadAdaptedFacts(*a, scratch->frame.data(), p.config->raw, facts);
    row->facts_set = true;
    // The bytes are copied whether or not the frame has the address; the has_ fields below tell
    // which of them count.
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
    // ssid_length keeps the frame's own length even when it exceeds the row's field, while the
    // bytes are cut to fit. The rest is zeroed because the row is reused: a 4-byte name after a
    // 10-byte one would otherwise end in six old bytes.
    const std::size_t kept = std::min<std::size_t>(facts->ssid_length, sizeof r->ssid);
    std::memcpy(r->ssid, facts->ssid, kept);
    std::memset(r->ssid + kept, 0, sizeof r->ssid - kept);
    return true;
  }
};

// Rows of the frames of a batch, and their XML text on request.
class RowsJob : public FrameJob {
 public:
  // Takes the selection from the output as it stands now, so Run::Start must have set it before a
  // job is made.
  RowsJob(Output* output, bool want_xml, bool figures_only)
      : FrameJob(output), want_xml_(want_xml), maker_{output->selection, figures_only} {}

  // Hangs on the pool's batch, so that the vector's memory is there again when the batch is filled
  // the next time.
  struct RowsBatch : BatchState {
    std::vector<wlandec_frame_row> rows;
  };

  void Work(Batch* batch, Scratch* scratch) override {
    // The cast below relies on this job being the one that gives these batches their state.
    if (!batch->state) batch->state = std::make_unique<RowsBatch>();
    std::vector<wlandec_frame_row>& rows = static_cast<RowsBatch&>(*batch->state).rows;
    rows.clear();
    // A packet gives at most one row, so this room is enough and push_back does not have to move
    // the rows.
    rows.reserve(batch->packets.size());
    FrameFacts facts;
    // One row serves the whole batch and is copied out by push_back. That sharing is why Make has
    // to reset or clear what an earlier frame left behind.
    RowMaker::Row row;
    wlandec_frame_row& r = row.r;
    for (const PacketRef& p : batch->packets) {
      AdaptedFrame a;
      if (!maker_.Make(batch, p, scratch, &row, &a, &facts)) continue;
      // Damaged frames have no text: their offset and length stay 0 as Make set them.
      if (want_xml_ && r.damaged == 0) {
        // The decoder writes straight into the batch's text, in room for the longest text it may
        // give. What it did not use is not committed, and the next frame's text starts there.
        char* out = batch->text.Reserve(WLANDEC_TEXT_CAPACITY);
        *out = '\0';
        int32_t length = 0;
        WLAN_DecodeEx(a.flags, static_cast<int32_t>(a.length), scratch->frame.data(), &length, out,
                      WLANDEC_TEXT_CAPACITY);
        // Taken before the commit, so it is where this text begins. Two texts of 300 and 250 bytes
        // get the offsets 0 and 300, and the batch's text is then 550 bytes long.
        r.xml_offset = batch->text.size();
        // A length of 0 or below means no text; the commit below then adds nothing to the batch.
        r.xml_length = length > 0 ? static_cast<uint32_t>(length) : 0u;
        batch->text.Commit(out + r.xml_length);
      }
      rows.push_back(r);
    }
  }

 protected:
  // Turns a decoded batch into one for the caller and hands it over. The swap moves the rows
  // without copying; the text is copied, so the pool's batch keeps its buffer. deliver_ may block
  // while the caller is behind, and that is what holds the pool back.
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
  // Receives a batch and owns it from then on. To be set before the pool starts, as StartReading
  // does.
  std::function<void(wlandec_batch*)> deliver_;

 private:
  // Shared with the batches handed out, so that one freed after this job is gone still finds its
  // shelf.
  std::shared_ptr<BatchShelf> shelf_ = std::make_shared<BatchShelf>();
  bool want_xml_;
  RowMaker maker_;
};

// The source of the run whose visitor a thread is calling, if any: a close
// from inside a visitor is told from one on another thread by it.
thread_local const BatchSource* t_visiting = nullptr;
// Marks this thread as being inside a visitor of the given source for as long as the object lives.
// The former mark is put back at the end, so a visitor that runs a second capture inside the first
// is recognised for the right one again when the inner run is over.
struct Visiting {
  const BatchSource* outer;
  explicit Visiting(const BatchSource* source) : outer(t_visiting) { t_visiting = source; }
  ~Visiting() { t_visiting = outer; }
  Visiting(const Visiting&) = delete;
  Visiting& operator=(const Visiting&) = delete;
};

// A visitor shown each batch in file order, until it says stop (and the
// source stops reading).
struct PartShower {
  wlandec_visitor visitor;
  // The visitor's first nonzero answer, kept as it was given. It also bars later parts from being
  // shown.
  int stopped = 0;

  // After a stop the pool may still collect batches that were already read; they arrive here and
  // are not shown. If the visitor answers 1 at the third part, a fourth that is already decoded
  // goes unseen, and the source reads no more. A null part callback shows nothing and so cannot
  // stop the run.
  void Show(Batch* batch, BatchSource* source) {
    if (stopped != 0 || visitor.part == nullptr) return;
    const wlandec_part part{batch};
    // In place before the callback runs, so that wlandec_capture_close called from inside it knows
    // the run as its own.
    const Visiting visiting(source);
    stopped = visitor.part(visitor.user, &part);
    if (stopped != 0) source->Stop();
  }
};

// Every frame of a batch shown to a visitor on the thread that decodes it,
// and the batch shown once more in file order.
class VisitJob : public FrameJob {
 public:
  // The visitor is copied into parts_, and Work reads its callbacks there; the user pointer in it
  // stays the caller's.
  VisitJob(Output* output, const wlandec_visitor& visitor, bool figures_only)
      : FrameJob(output), parts_{visitor}, maker_{output->selection, figures_only} {}

  // Runs on the pool's threads, several batches at a time, so the frame callback may be entered by
  // more than one thread with the same user pointer, and the caller has to guard what that points
  // to. Within one batch the frames come in file order, one after another.
  void Work(Batch* batch, Scratch* scratch) override {
    wlandec_part part{batch};
    FrameFacts facts;
    // When the row maker does not decode the records, the callback's answer is the only word on
    // whether a frame was decoded. When it does, Make has already counted the frame, and counting
    // again would double it.
    const bool counts_decoded =
        maker_.figures_only && (maker_.selection == nullptr || !maker_.selection->records_active());
    RowMaker::Row row;
    const wlandec_frame_row& r = row.r;
    const Visiting visiting(output_->source);
    for (const PacketRef& p : batch->packets) {
      AdaptedFrame a;
      if (!maker_.Make(batch, p, scratch, &row, &a, &facts)) continue;
      // Holds pointers to the shared row, the scratch bytes and this iteration's adapted frame.
      // They are overwritten or gone with the next packet, so a callback has to copy what it wants
      // to keep.
      wlandec_frame frame;
      frame.row = &r;
      // A damaged frame has no adapted bytes to show, and the scratch may still hold those of
      // another one.
      frame.bytes = r.damaged != 0 ? nullptr : scratch->frame.data();
      frame.ssid = facts.ssid;
      frame.damage = a.damage.c_str();
      const wlandec_visitor& v = parts_.visitor;
      // A nonzero answer says that the callback decoded the frame; it does not stop the run, which
      // only the part callback can do. Without a frame callback the answer is 0.
      const int decoded = v.frame != nullptr ? v.frame(v.user, &part, &frame) : 0;
      // Adds one whatever the nonzero answer was: a 7 counts the frame once.
      if (counts_decoded && r.damaged == 0) batch->counts.decoded += decoded != 0;
    }
  }

  // To be asked when the pool's Run has returned and nothing is being shown any more.
  int stopped() const { return parts_.stopped; }

 protected:
  void CollectMore(Batch* batch) override { parts_.Show(batch, output_->source); }

 private:
  PartShower parts_;
  RowMaker maker_;
};

// A job that gathers statistics (StatsJob, ReportJob), showing a visitor
// its parts in file order.
template <class Gather>
class PartsJob : public Gather {
 public:
  // The further arguments go on to the gathering job's constructor after the output, such as the
  // collectors it writes to.
  template <class... Args>
  PartsJob(const wlandec_visitor& visitor, Output* output, Args... args) : Gather(output, args...), parts_{visitor} {}
  int stopped() const { return parts_.stopped; }

 protected:
  void CollectMore(Batch* batch) override {
    // The part's figures are gathered before it is shown. After a stop this line still runs for
    // batches already read while Show does nothing, so the statistics may cover parts the visitor
    // never saw.
    Gather::CollectMore(batch);
    parts_.Show(batch, this->output_->source);
  }

 private:
  PartShower parts_;
};

}  // namespace
}  // namespace wlandec_tool

using namespace wlandec_tool;

// An open capture, used in one of two ways. Reads start the pool on a thread of its own, which
// fills ready for the caller to empty; a run works the pool from the calling thread and shows the
// parts to a visitor. Whichever comes first sets started, and the pool runs once in the life of a
// handle.
struct wlandec_capture {
  Run run;
  bool want_xml = false;
  bool figures_only = false;
  // Made by the first read and null in a handle that is run. Declared after run, whose output it
  // points to, so it is destroyed before it.
  std::unique_ptr<RowsJob> job;
  // Uses nearly everything else in the handle, so it must be joined before the handle is deleted;
  // destroying a std::thread that is still joinable ends the program.
  std::thread thread;
  std::mutex mutex;
  // One condition for several events: room in the queue, a batch in it, the end of the reading, a
  // close, and the end of a call. Waiters for different events may sleep on it together, so it is
  // signalled with notify_all; waking just one could wake the wrong one.
  std::condition_variable changed;
  std::deque<wlandec_batch*> ready;
  int waiting = 0;       // threads waiting on changed: the caller, the pool's collector
  bool started = false;  // read from, or run
  bool finished = false;
  // Set by a close and never taken back. It lets a waiting Deliver and a waiting read go on
  // without room or a batch.
  bool closing = false;
  // The handle is one thread's at a time: a read or run while another is
  // under way (on another thread, or from a visitor of the run) is turned
  // away with WLANDEC_CAPTURE_EBUSY instead of racing it; a close waits
  // for it to end. Under the mutex.
  bool busy = false;
  bool close_after_run = false;  // closed from a visitor of its own run
  // wlandec_capture_error hands out a pointer into this string, which a later failure on the
  // handle replaces.
  std::string error;
  std::vector<wlandec_skip> skips;
  std::unique_ptr<wlandec_stats> stats;  // a statistics run's

  // Batches waiting for the caller: a few, so that decoding runs ahead of
  // the caller without the capture's memory piling up.
  static constexpr std::size_t kReady = 4;

  // Called where the pool collects, and owns the batch it is given. With four batches ready the
  // fifth waits here until a read takes one or the handle is closed. While it waits the collector
  // stands still, which bounds how far decoding gets ahead of the caller.
  void Deliver(wlandec_batch* b) {
    std::unique_lock<std::mutex> lock(mutex);
    const auto room = [this] { return closing || ready.size() < kReady; };
    if (!room()) {
      ++waiting;
      changed.wait(lock, room);
      --waiting;
    }
    // Nobody will read again, so the batch is dropped at once. That lets the pool run to its end,
    // and the close can join its thread.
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
    job = std::make_unique<RowsJob>(&run.output, want_xml, figures_only);
    // Set before the thread starts, because the pool may deliver its first batch right away.
    job->deliver_ = [this](wlandec_batch* b) { Deliver(b); };
    thread = std::thread([this] {
      OrderedPool(run.options.jobs, job.get(), run.source.get()).Run();
      // finished is changed under the mutex so that a reader cannot look at it, find it false and
      // go to sleep in the moment between the change and the signal.
      std::lock_guard<std::mutex> lock(mutex);
      finished = true;
      changed.notify_all();
    });
  }

  // Claims the handle for one call without waiting: a second caller gets false and reports
  // WLANDEC_CAPTURE_EBUSY. A true must be followed by Leave.
  bool Enter() {
    std::lock_guard<std::mutex> lock(mutex);
    if (busy) return false;
    busy = true;
    return true;
  }
  // True when the handle was closed during the call, to be freed now.
  bool Leave() {
    // Wakes a close that waits for the call to end. That close may then free the handle, so a
    // caller of Leave must not touch the handle afterwards unless the answer was true, which makes
    // the freeing its own task.
    std::lock_guard<std::mutex> lock(mutex);
    busy = false;
    changed.notify_all();
    return close_after_run;
  }

  // After the last batch: the damage that ended the reading, as the result.
  int Finish() {
    // Can be asked more than once and gives the same answer, so a read past the end repeats the
    // result of the first one there.
    const std::string damage = run.Damage();
    if (!damage.empty()) {
      error = damage;
      return WLANDEC_CAPTURE_EDAMAGED;
    }
    return WLANDEC_CAPTURE_END;
  }
};

// Statistics of one capture, or of several merged. Collector, file and linktype are filled however
// the value came about; report, linktypes, skipped and damage come from a statistics run over an
// open capture or a merge of such values, and wlandec_stats_save does not write them.
struct wlandec_stats {
  StatsCollector collector;
  std::string file;
  int linktype = 0;
  // Gathered by a run with WLANDEC_CAPTURE_REPORT: the report's figures,
  // and what its page says of the capture.
  std::unique_ptr<ReportCollector> report;
  std::vector<std::pair<int, std::string>> linktypes;  // of its interfaces, each once
  uint64_t skipped = 0;
  std::string damage;

  // A link type and its name, unless listed.
  void ListLinktype(const std::pair<int, std::string>& type) {
    // Compares by number and keeps the first name and the order of arrival: adding the types 105
    // and 127 to a list of 1 and 105 leaves 1, 105, 127. The lists are short, so a plain search
    // does.
    for (const auto& have : linktypes)
      if (have.first == type.first) return;
    linktypes.push_back(type);
  }
};

namespace {

// Written out by hand because the unique_ptr inside makes the struct uncopyable. A field added to
// wlandec_stats has to be added here too, or copies lose it. Throws std::bad_alloc, which the
// callers catch.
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

// The size tells ParseCaptureOptions how far the caller's struct reaches, so options that did not
// go through here need it set by hand. The zeros leave offsets, threads, kind and selections
// unset.
void wlandec_capture_options_init(wlandec_capture_options* options) {
  if (options == nullptr) return;
  std::memset(options, 0, sizeof *options);
  options->size = sizeof *options;
}

// Shared by the file and the memory opening. *capture is null unless the result is
// WLANDEC_CAPTURE_OK. Until the last step the handle belongs to a unique_ptr, so a failure on the
// way frees what was built; no thread exists yet, and deleting is enough.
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
    // For a buffer the path is merely a label. OpenReader goes by data, and the messages then
    // begin with "(memory): ".
    if (data != nullptr) c->run.options.input = path;
    // Opens the input and checks it now, so that a wrong file or range is reported by the opening
    // and not by the first read. Frames are not decoded yet.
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
  // An empty buffer may come with a null pointer, but a null pointer tells OpenReader to open a
  // file, here one called "(memory)". The address of this byte with size 0 keeps it on the
  // buffer's path.
  static const uint8_t kNothing = 0;
  return OpenCapture("(memory)", data != nullptr ? data : &kNothing, data != nullptr ? size : 0, options, capture,
                     error, error_size);
}

static int ReadBatch(wlandec_capture* capture, wlandec_batch** batch);
static int RunCapture(wlandec_capture* capture, const wlandec_visitor* visitor);

// Gives the next batch in file order, which the caller frees with wlandec_batch_free. *batch is
// null for every other result: WLANDEC_CAPTURE_END after the last one, WLANDEC_CAPTURE_EDAMAGED
// when damage ended the reading, WLANDEC_CAPTURE_EBUSY when another call has the handle.
int wlandec_capture_read(wlandec_capture* capture, wlandec_batch** batch) {
  if (capture == nullptr || batch == nullptr) return WLANDEC_CAPTURE_EUSAGE;
  *batch = nullptr;
  if (!capture->Enter()) return WLANDEC_CAPTURE_EBUSY;
  const int rc = ReadBatch(capture, batch);
  // The answer can be passed over: it is true only after a close from a visitor, and a read calls
  // none.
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
  // The three things worth waking for: a batch to take, the end of the reading, and a close on
  // another thread.
  const auto has_batch = [capture] { return !capture->ready.empty() || capture->finished || capture->closing; };
  if (!has_batch()) {
    // Counted under the mutex, so that Deliver knows whether anyone sleeps and can spare the
    // signal when nobody does.
    ++capture->waiting;
    capture->changed.wait(lock, has_batch);
    --capture->waiting;
  }
  // Looked at before finished, because the pool may have ended with batches still in the queue,
  // and they must reach the caller before the end is reported.
  if (!capture->ready.empty()) {
    *batch = capture->ready.front();
    capture->ready.pop_front();
    // The collector may be asleep in Deliver for want of room, and this read has just made some.
    if (capture->waiting > 0) capture->changed.notify_all();
    return WLANDEC_CAPTURE_OK;
  }
  if (!capture->finished) return WLANDEC_CAPTURE_EBUSY;  // another thread is closing the handle
  lock.unlock();
  // Setting finished is the last thing the pool's thread does, so this does not wait long. On a
  // repeated read at the end the thread is no longer joinable and only the result is formed again.
  if (capture->thread.joinable()) capture->thread.join();
  return capture->Finish();
}

// Blocks until the whole capture has been shown or the visitor has stopped it. The size check
// turns away a visitor struct shorter than this library's, whose last members would be read from
// beyond its end.
int wlandec_capture_run(wlandec_capture* capture, const wlandec_visitor* visitor) {
  if (capture == nullptr || visitor == nullptr || visitor->size < sizeof(wlandec_visitor))
    return WLANDEC_CAPTURE_EUSAGE;
  if (!capture->Enter()) return WLANDEC_CAPTURE_EBUSY;
  const int rc = RunCapture(capture, visitor);
  // True when the visitor closed the handle during the run. The close could not free it then, with
  // the pool still at work; now it can, and rc was taken before, so nothing of the handle is read
  // after this.
  if (capture->Leave()) wlandec_capture_close(capture);
  return rc;
}

static int RunCapture(wlandec_capture* capture, const wlandec_visitor* visitor) {
  // A capture is gone through once, so a handle that was read from or run is refused.
  if (capture->started) {
    capture->error = "wlandec_capture_run: the capture has been read from";
    return WLANDEC_CAPTURE_EUSAGE;
  }
  capture->started = true;
  try {
    const wlandec_visitor& v = *visitor;
    if (capture->run.options.statistics != 0) {
      // A frame's share of a part takes a few bytes of figures.
      OutputEstimate e;
      // For statistics a part may hold 2048 frames. At 64 bytes each they come to 131072 bytes,
      // far below the budget of 3 MiB.
      e.budget = 3 << 20;
      e.fixed = e.max_frame = 64;
      capture->run.source->set_batching(2048, e);
    }
    // One nonzero figure from the visitor is enough to replace the batching as a whole. This
    // stands after the statistics' own setting so that the caller's wish wins over it.
    if (v.part_frames != 0 || v.part_text != 0 || v.frame_text != 0 || v.frame_text_per_byte != 0 ||
        v.frame_text_max != 0) {
      OutputEstimate e;
      // Figures left at 0 get defaults. A visitor that sets frame_text to 2000 and nothing else
      // has 2000 as the fixed and the greatest size of a frame, a budget of 4 MiB and 1024 frames
      // a part.
      e.fixed = v.frame_text != 0 ? v.frame_text : WLANDEC_FRAME_ROW_SIZE;
      e.per_byte = v.frame_text_per_byte;
      e.max_frame = v.frame_text_max != 0 ? v.frame_text_max : e.fixed;
      e.budget = v.part_text != 0 ? v.part_text : uint64_t{4} << 20;
      capture->run.source->set_batching(v.part_frames != 0 ? v.part_frames : kRowsPerBatch, e);
    }
    int stopped = 0;
    const int statistics = capture->run.options.statistics;
    if (statistics != 0) {
      // Kept apart from the handle until the run is over, so a run that fails for want of memory
      // leaves the handle without half-filled statistics. The job writes through pointers into it
      // and is gone before it is moved.
      auto stats = std::make_unique<wlandec_stats>();
      stats->file = capture->run.options.input;
      stats->linktype = wlandec_capture_linktype(capture);
      if (statistics == WLANDEC_CAPTURE_REPORT) {
        stats->report = std::make_unique<ReportCollector>();
        PartsJob<ReportJob> job(*visitor, &capture->run.output, &stats->collector, stats->report.get());
        // Unlike a read, the pool is run from the calling thread, and this line returns when the
        // run is over.
        OrderedPool(capture->run.options.jobs, &job, capture->run.source.get()).Run();
        stopped = job.stopped();
      } else {
        PartsJob<StatsJob> job(*visitor, &capture->run.output, &stats->collector);
        OrderedPool(capture->run.options.jobs, &job, capture->run.source.get()).Run();
        stopped = job.stopped();
      }
      const CaptureReader& reader = *capture->run.reader;
      // Done after the pool, because a pcapng file may describe an interface further on than its
      // start. Several interfaces of one link type are listed once.
      for (std::size_t i = 0; i < reader.interface_count(); ++i) {
        const int linktype = reader.interface(i).linktype;
        stats->ListLinktype({linktype, CaptureReader::LinktypeName(linktype)});
      }
      stats->skipped = capture->run.output.counts.skipped_frames();
      stats->damage = capture->run.source->damage();
      // Also reached when the visitor stopped the run, so wlandec_capture_stats then gives the
      // figures gathered up to that point.
      capture->stats = std::move(stats);
    } else {
      VisitJob job(&capture->run.output, *visitor, capture->figures_only);
      OrderedPool(capture->run.options.jobs, &job, capture->run.source.get()).Run();
      stopped = job.stopped();
    }
    capture->finished = true;
    // A stop is reported ahead of damage: the caller who ended the run gets its own doing as the
    // result, and the damage is still there to be asked for.
    if (stopped != 0) return WLANDEC_CAPTURE_ESTOPPED;
  } catch (const std::bad_alloc&) {
    capture->error = "out of memory";
    return WLANDEC_CAPTURE_EMEMORY;
  }
  const int rc = capture->Finish();
  // For a run, reaching the end is plain success; WLANDEC_CAPTURE_END has a meaning only for
  // reads.
  return rc == WLANDEC_CAPTURE_END ? WLANDEC_CAPTURE_OK : rc;
}

// Fills a struct of this library's layout and copies as much of it as the caller has room for. A
// shorter struct gets the leading fields; in a longer one the bytes beyond this library's fields
// are left as they were. A null capture gives zeros.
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

// Builds the list anew from the counts, so the pointer holds until the next call for the same
// handle or its close. With nothing skipped the count is 0, and the pointer must not be read
// through.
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

// The text is the source's own, without the input's name. It is empty while no damage has been
// met, and the pointer is good no longer than the handle.
const char* wlandec_capture_damage(const wlandec_capture* capture) {
  return capture != nullptr && capture->run.source ? capture->run.source->damage().c_str() : "";
}

uint64_t wlandec_capture_size(const wlandec_capture* capture) {
  return capture != nullptr && capture->run.reader ? capture->run.reader->size() : 0;
}

size_t wlandec_capture_interface_count(const wlandec_capture* capture) {
  return capture != nullptr && capture->run.reader ? capture->run.reader->interface_count() : 0;
}

// The count is 0 for a null capture or one without a reader, so this one test also guards the line
// below.
int wlandec_capture_interface_linktype(const wlandec_capture* capture, size_t i) {
  if (i >= wlandec_capture_interface_count(capture)) return 0;
  return capture->run.reader->interface(i).linktype;
}

// Goes from the best answer to the last resort: the first adaptable type the reader lists, then
// the first interface that can be adapted, then the reader's own type, as for a file opened with
// any_linktype that has no 802.11 in it. A raw capture skips the first step and answers with its
// first interface.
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

// Compares device and inode, not names, so another spelling of the path, a symbolic link or a hard
// link is recognised as the same file. A path that cannot be looked up gives 0.
int wlandec_capture_is_file(const wlandec_capture* capture, const char* path) {
  if (capture == nullptr || path == nullptr || !capture->run.reader) return 0;
  struct stat st {};
  if (::stat(path, &st) != 0) return 0;
  return capture->run.reader->SameFile(static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)) ? 1 : 0;
}

int wlandec_capture_columns(wlandec_capture* capture, const wlandec_column_request* requests, size_t count,
                            size_t request_size, wlandec_columns** columns) {
  return wlandec_tool::CollectColumns(capture, requests, count, request_size, columns);
}

// Gives room at the end of the part's text for the caller to write into. It counts as text only
// once wlandec_part_commit is told how far it was filled. Null means a null part or no memory.
char* wlandec_part_reserve(wlandec_part* part, size_t size) {
  if (part == nullptr) return nullptr;
  try {
    return part->batch->text.Reserve(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// The end is one past the last byte written: after 300 bytes from p it is p + 300. An end outside
// the reserved room is ignored and the text stays as it was.
void wlandec_part_commit(wlandec_part* part, const char* end) {
  // An end outside the room would make the text's size a stranger's number.
  if (part != nullptr && end != nullptr && part->batch->text.InRoom(end)) part->batch->text.Commit(end);
}

// The part's committed text, still owned by the part. Its length is what size gives, so the caller
// should not look for a NUL to find the end.
const char* wlandec_part_text(const wlandec_part* part, size_t* size) {
  if (part == nullptr || part->batch->text.empty()) {
    if (size != nullptr) *size = 0;
    return "";
  }
  if (size != nullptr) *size = part->batch->text.size();
  return part->batch->text.data();
}

size_t wlandec_part_note_count(const wlandec_part* part) { return part != nullptr ? part->batch->damage.size() : 0; }

// An index past the last note gives an empty string, so a loop that runs too far reads nothing
// foreign. The text belongs to the batch and lasts as long as the part is being shown.
const char* wlandec_part_note(const wlandec_part* part, size_t i) {
  if (part == nullptr || i >= part->batch->damage.size()) return "";
  return part->batch->damage[i].c_str();
}

// Counts the packets read into the batch, also those that were skipped or refused and gave no
// frame.
uint64_t wlandec_part_records(const wlandec_part* part) { return part != nullptr ? part->batch->packets.size() : 0; }

uint64_t wlandec_part_position(const wlandec_part* part) { return part != nullptr ? part->batch->read_position : 0; }

const char* wlandec_capture_error(const wlandec_capture* capture) {
  return capture != nullptr ? capture->error.c_str() : "";
}

uint64_t wlandec_capture_skipped(const wlandec_capture* capture) {
  return capture != nullptr ? capture->run.output.counts.skipped_frames() : 0;
}

// Ends the reading, waits for a call that is under way and frees the handle. Called from a visitor
// of the handle's own run it cannot wait, since that run waits for the visitor; it then leaves a
// mark, and wlandec_capture_run frees the handle on its way out. Batches already handed out stay
// the caller's.
void wlandec_capture_close(wlandec_capture* capture) {
  if (capture == nullptr) return;
  bool from_visitor = false;
  {
    std::lock_guard<std::mutex> lock(capture->mutex);
    // First of all, so that a collector waiting for room and a read waiting for a batch both wake
    // and give up; the waits further down depend on them.
    capture->closing = true;
    capture->changed.notify_all();
    // Two conditions together: a call holds the handle, and this very thread is inside a visitor
    // of this handle's source. A visitor that closes some other handle is not mistaken for it and
    // goes the ordinary way.
    from_visitor = capture->busy && t_visiting != nullptr && t_visiting == capture->run.output.source;
    capture->close_after_run = from_visitor;
  }
  // Keeps the source from reading on, so the pool has just the batches it already holds to get
  // through.
  if (capture->run.source) capture->run.source->Stop();
  // A visitor closing its own run: the run frees the handle as it returns.
  if (from_visitor) return;
  {
    // A read or run on another thread ends first (the reading stopped).
    std::unique_lock<std::mutex> lock(capture->mutex);
    // The call under way still uses the handle, and its Leave gives this signal.
    capture->changed.wait(lock, [capture] { return !capture->busy; });
  }
  // The pool's thread may be delivering its last batches, so it must have ended before the queue
  // below is emptied without the mutex.
  if (capture->thread.joinable()) capture->thread.join();
  // Batches that were decoded but never read; nobody else owns them.
  for (wlandec_batch* b : capture->ready) delete b;
  delete capture;
}

// The rows stay the batch's and go with it. A batch whose frames were all refused has a count of
// 0, and its pointer must not be read through.
const wlandec_frame_row* wlandec_batch_rows(const wlandec_batch* batch, size_t* count) {
  if (batch == nullptr) {
    if (count != nullptr) *count = 0;
    return nullptr;
  }
  if (count != nullptr) *count = batch->rows.size();
  return batch->rows.data();
}

// Empty unless the capture was opened with want_xml. A row's part of it starts at xml_offset and
// runs for xml_length bytes; the texts are not separated by NULs.
const char* wlandec_batch_xml(const wlandec_batch* batch, size_t* size) {
  if (batch == nullptr) {
    if (size != nullptr) *size = 0;
    return "";
  }
  if (size != nullptr) *size = batch->xml.size();
  return batch->xml.c_str();
}

// Hands the batch back to its shelf for reuse, so pointers to its rows or xml are void from here
// on. It may be called after the handle was closed and from another thread than the reading one.
void wlandec_batch_free(wlandec_batch* batch) {
  if (batch != nullptr) BatchShelf::Give(batch);
}

}  // extern "C"

namespace {
// Where the two records begin in a row. A member's place in the row is the sum of both offsets:
// one that lies 10 bytes into MessageInfo is listed at 136 + 10 = 146.
constexpr uint32_t kInfoMessage = offsetof(wlandec_frame_row, info);
constexpr uint32_t kInfoAirp = offsetof(wlandec_frame_row, airp);
// Every field of a row and of its records, written from the header's own
// declarations (offsetof and sizeof), so that a binding never types a
// layout twice.
const wlandec_field kRowFields[] = {
    {"number", offsetof(wlandec_frame_row, number), sizeof(wlandec_frame_row::number), 'u'},
    {"time_ns", offsetof(wlandec_frame_row, time_ns), sizeof(wlandec_frame_row::time_ns), 'u'},
    {"seconds", offsetof(wlandec_frame_row, seconds), sizeof(wlandec_frame_row::seconds), 'i'},
    {"nanoseconds", offsetof(wlandec_frame_row, nanoseconds), sizeof(wlandec_frame_row::nanoseconds), 'u'},
    {"original_length", offsetof(wlandec_frame_row, original_length), sizeof(wlandec_frame_row::original_length), 'u'},
    {"captured_length", offsetof(wlandec_frame_row, captured_length), sizeof(wlandec_frame_row::captured_length), 'u'},
    {"linktype", offsetof(wlandec_frame_row, linktype), sizeof(wlandec_frame_row::linktype), 'i'},
    {"interface_id", offsetof(wlandec_frame_row, interface_id), sizeof(wlandec_frame_row::interface_id), 'u'},
    {"decode_flags", offsetof(wlandec_frame_row, decode_flags), sizeof(wlandec_frame_row::decode_flags), 'i'},
    {"header_length", offsetof(wlandec_frame_row, header_length), sizeof(wlandec_frame_row::header_length), 'u'},
    {"library_header", offsetof(wlandec_frame_row, library_header), sizeof(wlandec_frame_row::library_header), 'u'},
    {"library_length", offsetof(wlandec_frame_row, library_length), sizeof(wlandec_frame_row::library_length), 'u'},
    {"data_pad", offsetof(wlandec_frame_row, data_pad), sizeof(wlandec_frame_row::data_pad), 'u'},
    {"data_text_size", offsetof(wlandec_frame_row, data_text_size), sizeof(wlandec_frame_row::data_text_size), 'i'},
    {"fcs_present", offsetof(wlandec_frame_row, fcs_present), sizeof(wlandec_frame_row::fcs_present), 'u'},
    {"fcs_invalid", offsetof(wlandec_frame_row, fcs_invalid), sizeof(wlandec_frame_row::fcs_invalid), 'u'},
    {"damaged", offsetof(wlandec_frame_row, damaged), sizeof(wlandec_frame_row::damaged), 'u'},
    {"decoded", offsetof(wlandec_frame_row, decoded), sizeof(wlandec_frame_row::decoded), 'u'},
    {"has_signal", offsetof(wlandec_frame_row, has_signal), sizeof(wlandec_frame_row::has_signal), 'u'},
    {"has_channel", offsetof(wlandec_frame_row, has_channel), sizeof(wlandec_frame_row::has_channel), 'u'},
    {"has_ta", offsetof(wlandec_frame_row, has_ta), sizeof(wlandec_frame_row::has_ta), 'u'},
    {"ssid_length", offsetof(wlandec_frame_row, ssid_length), sizeof(wlandec_frame_row::ssid_length), 'u'},
    {"has_ssid", offsetof(wlandec_frame_row, has_ssid), sizeof(wlandec_frame_row::has_ssid), 'u'},
    {"ra", offsetof(wlandec_frame_row, ra), sizeof(wlandec_frame_row::ra), 'b'},
    {"ta", offsetof(wlandec_frame_row, ta), sizeof(wlandec_frame_row::ta), 'b'},
    {"ssid", offsetof(wlandec_frame_row, ssid), sizeof(wlandec_frame_row::ssid), 'b'},
    {"has_time", offsetof(wlandec_frame_row, has_time), sizeof(wlandec_frame_row::has_time), 'u'},
    {"reserved", offsetof(wlandec_frame_row, reserved), sizeof(wlandec_frame_row::reserved), 'b'},
    {"xml_offset", offsetof(wlandec_frame_row, xml_offset), sizeof(wlandec_frame_row::xml_offset), 'u'},
    {"xml_length", offsetof(wlandec_frame_row, xml_length), sizeof(wlandec_frame_row::xml_length), 'u'},
    {"info.CaptureTimestamp", kInfoMessage + offsetof(MessageInfo, CaptureTimestamp),
     sizeof(MessageInfo::CaptureTimestamp), 'u'},
    {"info.TypeSubtypeCode", kInfoMessage + offsetof(MessageInfo, TypeSubtypeCode),
     sizeof(MessageInfo::TypeSubtypeCode), 'i'},
    {"info.PhyFlags", kInfoMessage + offsetof(MessageInfo, PhyFlags), sizeof(MessageInfo::PhyFlags), 'u'},
    {"info.DsChannelFrequency", kInfoMessage + offsetof(MessageInfo, DsChannelFrequency),
     sizeof(MessageInfo::DsChannelFrequency), 'i'},
    {"info.DsChannel", kInfoMessage + offsetof(MessageInfo, DsChannel), sizeof(MessageInfo::DsChannel), 'i'},
    {"info.CaptureChannelFrequency", kInfoMessage + offsetof(MessageInfo, CaptureChannelFrequency),
     sizeof(MessageInfo::CaptureChannelFrequency), 'i'},
    {"info.CaptureChannelNumber", kInfoMessage + offsetof(MessageInfo, CaptureChannelNumber),
     sizeof(MessageInfo::CaptureChannelNumber), 'i'},
    {"info.CaptureRate", kInfoMessage + offsetof(MessageInfo, CaptureRate), sizeof(MessageInfo::CaptureRate), 'i'},
    {"info.SourceAddress", kInfoMessage + offsetof(MessageInfo, SourceAddress), sizeof(MessageInfo::SourceAddress),
     'b'},
    {"info.DestinationAddress", kInfoMessage + offsetof(MessageInfo, DestinationAddress),
     sizeof(MessageInfo::DestinationAddress), 'b'},
    {"info.ReasonCode", kInfoMessage + offsetof(MessageInfo, ReasonCode), sizeof(MessageInfo::ReasonCode), 'i'},
    {"info.Reserved", kInfoMessage + offsetof(MessageInfo, Reserved), sizeof(MessageInfo::Reserved), 'i'},
    {"info.UnicastFlag", kInfoMessage + offsetof(MessageInfo, UnicastFlag), sizeof(MessageInfo::UnicastFlag), 'i'},
    {"info.MulticastFlag", kInfoMessage + offsetof(MessageInfo, MulticastFlag), sizeof(MessageInfo::MulticastFlag),
     'i'},
    {"info.BroadcastFlag", kInfoMessage + offsetof(MessageInfo, BroadcastFlag), sizeof(MessageInfo::BroadcastFlag),
     'i'},
    {"info.RetryFlag", kInfoMessage + offsetof(MessageInfo, RetryFlag), sizeof(MessageInfo::RetryFlag), 'i'},
    {"info.ValidRetryFlag", kInfoMessage + offsetof(MessageInfo, ValidRetryFlag), sizeof(MessageInfo::ValidRetryFlag),
     'i'},
    {"info.FcsStatus", kInfoMessage + offsetof(MessageInfo, FcsStatus), sizeof(MessageInfo::FcsStatus), 'i'},
    {"info.ManagementFlag", kInfoMessage + offsetof(MessageInfo, ManagementFlag), sizeof(MessageInfo::ManagementFlag),
     'i'},
    {"info.ControlFlag", kInfoMessage + offsetof(MessageInfo, ControlFlag), sizeof(MessageInfo::ControlFlag), 'i'},
    {"info.DataFlag", kInfoMessage + offsetof(MessageInfo, DataFlag), sizeof(MessageInfo::DataFlag), 'i'},
    {"info.UnicastBytes", kInfoMessage + offsetof(MessageInfo, UnicastBytes), sizeof(MessageInfo::UnicastBytes), 'i'},
    {"info.MulticastBytes", kInfoMessage + offsetof(MessageInfo, MulticastBytes), sizeof(MessageInfo::MulticastBytes),
     'i'},
    {"info.BroadcastBytes", kInfoMessage + offsetof(MessageInfo, BroadcastBytes), sizeof(MessageInfo::BroadcastBytes),
     'i'},
    {"info.RetryBytes", kInfoMessage + offsetof(MessageInfo, RetryBytes), sizeof(MessageInfo::RetryBytes), 'i'},
    {"info.FcsErrorBytes", kInfoMessage + offsetof(MessageInfo, FcsErrorBytes), sizeof(MessageInfo::FcsErrorBytes),
     'i'},
    {"info.ValidRetryBytes", kInfoMessage + offsetof(MessageInfo, ValidRetryBytes),
     sizeof(MessageInfo::ValidRetryBytes), 'i'},
    {"info.ManagementBytes", kInfoMessage + offsetof(MessageInfo, ManagementBytes),
     sizeof(MessageInfo::ManagementBytes), 'i'},
    {"info.ControlBytes", kInfoMessage + offsetof(MessageInfo, ControlBytes), sizeof(MessageInfo::ControlBytes), 'i'},
    {"info.DataBytes", kInfoMessage + offsetof(MessageInfo, DataBytes), sizeof(MessageInfo::DataBytes), 'i'},
    {"info.TotalBytes", kInfoMessage + offsetof(MessageInfo, TotalBytes), sizeof(MessageInfo::TotalBytes), 'i'},
    {"info.DataSubtype", kInfoMessage + offsetof(MessageInfo, DataSubtype), sizeof(MessageInfo::DataSubtype), 'i'},
    {"info.EssBeaconFlag", kInfoMessage + offsetof(MessageInfo, EssBeaconFlag), sizeof(MessageInfo::EssBeaconFlag),
     'i'},
    {"info.IbssBeaconFlag", kInfoMessage + offsetof(MessageInfo, IbssBeaconFlag), sizeof(MessageInfo::IbssBeaconFlag),
     'i'},
    {"info.UplinkFlag", kInfoMessage + offsetof(MessageInfo, UplinkFlag), sizeof(MessageInfo::UplinkFlag), 'i'},
    {"info.TransmitterAddress", kInfoMessage + offsetof(MessageInfo, TransmitterAddress),
     sizeof(MessageInfo::TransmitterAddress), 'b'},
    {"info.Bssid", kInfoMessage + offsetof(MessageInfo, Bssid), sizeof(MessageInfo::Bssid), 'b'},
    {"info.Ssid", kInfoMessage + offsetof(MessageInfo, Ssid), sizeof(MessageInfo::Ssid), 'b'},
    {"info.SignalDbm", kInfoMessage + offsetof(MessageInfo, SignalDbm), sizeof(MessageInfo::SignalDbm), 'i'},
    {"info.NoiseDbm", kInfoMessage + offsetof(MessageInfo, NoiseDbm), sizeof(MessageInfo::NoiseDbm), 'i'},
    {"info.SignalToNoise", kInfoMessage + offsetof(MessageInfo, SignalToNoise), sizeof(MessageInfo::SignalToNoise),
     'i'},
    {"info.NetworkType", kInfoMessage + offsetof(MessageInfo, NetworkType), sizeof(MessageInfo::NetworkType), 'i'},
    {"info.PrivacyFlag", kInfoMessage + offsetof(MessageInfo, PrivacyFlag), sizeof(MessageInfo::PrivacyFlag), 'i'},
    {"info.SecurityType", kInfoMessage + offsetof(MessageInfo, SecurityType), sizeof(MessageInfo::SecurityType), 'i'},
    {"info.BeaconInterval", kInfoMessage + offsetof(MessageInfo, BeaconInterval), sizeof(MessageInfo::BeaconInterval),
     'i'},
    {"info.ShortPreambleFlag", kInfoMessage + offsetof(MessageInfo, ShortPreambleFlag),
     sizeof(MessageInfo::ShortPreambleFlag), 'i'},
    {"info.CfParameterSetFlag", kInfoMessage + offsetof(MessageInfo, CfParameterSetFlag),
     sizeof(MessageInfo::CfParameterSetFlag), 'i'},
    {"info.WdsFlag", kInfoMessage + offsetof(MessageInfo, WdsFlag), sizeof(MessageInfo::WdsFlag), 'i'},
    {"info.RateCount", kInfoMessage + offsetof(MessageInfo, RateCount), sizeof(MessageInfo::RateCount), 'i'},
    {"info.Rates", kInfoMessage + offsetof(MessageInfo, Rates), sizeof(MessageInfo::Rates), 'b'},
    {"info.HtChannelWidth", kInfoMessage + offsetof(MessageInfo, HtChannelWidth), sizeof(MessageInfo::HtChannelWidth),
     'i'},
    {"info.HtShortGi20", kInfoMessage + offsetof(MessageInfo, HtShortGi20), sizeof(MessageInfo::HtShortGi20), 'i'},
    {"info.HtShortGi40", kInfoMessage + offsetof(MessageInfo, HtShortGi40), sizeof(MessageInfo::HtShortGi40), 'i'},
    {"info.HtMaxAmpduFactor", kInfoMessage + offsetof(MessageInfo, HtMaxAmpduFactor),
     sizeof(MessageInfo::HtMaxAmpduFactor), 'i'},
    {"info.HtMinMpduSpacing", kInfoMessage + offsetof(MessageInfo, HtMinMpduSpacing),
     sizeof(MessageInfo::HtMinMpduSpacing), 'i'},
    {"info.HtRxMcsBitmask", kInfoMessage + offsetof(MessageInfo, HtRxMcsBitmask), sizeof(MessageInfo::HtRxMcsBitmask),
     'b'},
    {"airp.SourceAddress", kInfoAirp + offsetof(AirpInfo, SourceAddress), sizeof(AirpInfo::SourceAddress), 'b'},
    {"airp.DestinationAddress", kInfoAirp + offsetof(AirpInfo, DestinationAddress),
     sizeof(AirpInfo::DestinationAddress), 'b'},
    {"airp.Bssid", kInfoAirp + offsetof(AirpInfo, Bssid), sizeof(AirpInfo::Bssid), 'b'},
    {"airp.ProtocolVersion", kInfoAirp + offsetof(AirpInfo, ProtocolVersion), sizeof(AirpInfo::ProtocolVersion), 'i'},
    {"airp.ChannelNumber", kInfoAirp + offsetof(AirpInfo, ChannelNumber), sizeof(AirpInfo::ChannelNumber), 'i'},
    {"airp.Ssid", kInfoAirp + offsetof(AirpInfo, Ssid), sizeof(AirpInfo::Ssid), 'b'},
    {"airp.FrameType", kInfoAirp + offsetof(AirpInfo, FrameType), sizeof(AirpInfo::FrameType), 'i'},
    {"airp.FrameSubtype", kInfoAirp + offsetof(AirpInfo, FrameSubtype), sizeof(AirpInfo::FrameSubtype), 'i'},
    {"airp.SequenceNumber", kInfoAirp + offsetof(AirpInfo, SequenceNumber), sizeof(AirpInfo::SequenceNumber), 'i'},
    {"airp.FragmentNumber", kInfoAirp + offsetof(AirpInfo, FragmentNumber), sizeof(AirpInfo::FragmentNumber), 'i'},
    {"airp.BeaconInterval", kInfoAirp + offsetof(AirpInfo, BeaconInterval), sizeof(AirpInfo::BeaconInterval), 'i'},
    {"airp.FrameControlFlags", kInfoAirp + offsetof(AirpInfo, FrameControlFlags), sizeof(AirpInfo::FrameControlFlags),
     'i'},
    {"airp.FcsInvalid", kInfoAirp + offsetof(AirpInfo, FcsInvalid), sizeof(AirpInfo::FcsInvalid), 'i'},
    {"airp.DataTextSize", kInfoAirp + offsetof(AirpInfo, DataTextSize), sizeof(AirpInfo::DataTextSize), 'i'},
    {"da", offsetof(wlandec_frame_row, da), sizeof(wlandec_frame_row::da), 'b'},
    {"sa", offsetof(wlandec_frame_row, sa), sizeof(wlandec_frame_row::sa), 'b'},
    {"bssid", offsetof(wlandec_frame_row, bssid), sizeof(wlandec_frame_row::bssid), 'b'},
    {"has_ra", offsetof(wlandec_frame_row, has_ra), sizeof(wlandec_frame_row::has_ra), 'u'},
    {"has_da", offsetof(wlandec_frame_row, has_da), sizeof(wlandec_frame_row::has_da), 'u'},
    {"has_sa", offsetof(wlandec_frame_row, has_sa), sizeof(wlandec_frame_row::has_sa), 'u'},
    {"has_bssid", offsetof(wlandec_frame_row, has_bssid), sizeof(wlandec_frame_row::has_bssid), 'u'},
    {"has_noise", offsetof(wlandec_frame_row, has_noise), sizeof(wlandec_frame_row::has_noise), 'u'},
    {"has_frame_control", offsetof(wlandec_frame_row, has_frame_control), sizeof(wlandec_frame_row::has_frame_control),
     'u'},
    {"frame_type", offsetof(wlandec_frame_row, frame_type), sizeof(wlandec_frame_row::frame_type), 'u'},
    {"frame_flags", offsetof(wlandec_frame_row, frame_flags), sizeof(wlandec_frame_row::frame_flags), 'u'},
    {"has_trailer", offsetof(wlandec_frame_row, has_trailer), sizeof(wlandec_frame_row::has_trailer), 'u'},
    {"reserved2", offsetof(wlandec_frame_row, reserved2), sizeof(wlandec_frame_row::reserved2), 'u'},
};
}  // namespace

// The stride from one row to the next in wlandec_batch_rows, for bindings that walk the rows as
// bytes.
extern "C" size_t wlandec_frame_row_size(void) { return sizeof(wlandec_frame_row); }

// The table is constant and lives as long as the library, so it is not to be freed. The count
// comes from the array itself and follows when a field is added.
extern "C" const wlandec_field* wlandec_frame_row_fields(size_t* count) {
  if (count != nullptr) *count = sizeof kRowFields / sizeof kRowFields[0];
  return kRowFields;
}

extern "C" {

// Goes through the file at once, on the pool, and keeps only the statistics; no handle remains.
// The options are parsed as for the tool's stats command.
int wlandec_stats_open(const char* path, const wlandec_capture_options* options, wlandec_stats** stats, char* error,
                       size_t error_size) {
  if (stats == nullptr || path == nullptr) return WLANDEC_CAPTURE_EUSAGE;
  *stats = nullptr;
  try {
    Run run;
    std::string message;
    if (!ParseCaptureOptions(path, options, Command::kStats, &run.options, &message)) {
      SetError(error, error_size, message);
      return WLANDEC_CAPTURE_EUSAGE;
    }
    const int rc = run.Start(nullptr, 0, 2048, &message);
    if (rc != WLANDEC_CAPTURE_OK) {
      SetError(error, error_size, message);
      return rc;
    }
    // The job below writes into s->collector, so s is declared before the job and outlives it.
    std::unique_ptr<wlandec_stats> s(new wlandec_stats);
    s->file = run.options.input;
    s->linktype = run.reader->linktype();
    StatsJob job(&run.output, &s->collector);
    OrderedPool(run.options.jobs, &job, run.source.get()).Run();
    const std::string damage = run.Damage();
    *stats = s.release();
    // *stats is already set here: damage part way through still leaves the statistics of the
    // frames before it, and the caller has to free them for this result as for WLANDEC_CAPTURE_OK.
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

// Adds later's figures to into and leaves later as it is. The first file name and the first damage
// that are not empty stay, so merging in file order keeps those of the earliest part; into's link
// type is not changed.
void wlandec_stats_merge(wlandec_stats* into, const wlandec_stats* later) {
  if (into == nullptr || later == nullptr) return;
  try {
    // Merging a value into itself reads what it writes: a copy is merged.
    std::unique_ptr<wlandec_stats> copy;
    if (into == later) {
      copy = Clone(*later);
      later = copy.get();
    }
    into->collector.Merge(later->collector);
    if (into->file.empty()) into->file = later->file;
    if (later->report) {
      // A value without a report takes one on as soon as it meets one, starting from an empty
      // collector.
      if (!into->report) into->report = std::make_unique<ReportCollector>();
      into->report->Merge(*later->report);
    }
    for (const auto& l : later->linktypes) into->ListLinktype(l);
    // Skipped frames add up: 3 and 2 make 5.
    into->skipped += later->skipped;
    if (into->damage.empty()) into->damage = later->damage;
  } catch (const std::bad_alloc&) {
    // Nothing to tell a void merge: the value is as far as it got.
  }
}

// The copy comes from malloc and is freed with wlandec_string_free. It has no size to go with it,
// so the NUL is copied along to mark its end.
char* wlandec_stats_json(const wlandec_stats* stats) {
  if (stats == nullptr) return nullptr;
  std::string json;
  stats->collector.WriteJson(&json, stats->file, stats->linktype, CaptureReader::LinktypeName(stats->linktype));
  char* out = static_cast<char*>(std::malloc(json.size() + 1));
  if (out == nullptr) return nullptr;
  std::memcpy(out, json.c_str(), json.size() + 1);
  return out;
}

// Layout: eight bytes of name length, the name, four bytes of link type, then the collector. For
// the name "a.pcap" the length is 6, the link type starts at 8 + 6 = 14 and the collector at 18.
// wlandec_stats_load reads the same order, so the two must change together.
char* wlandec_stats_save(const wlandec_stats* stats, size_t* size) {
  if (stats == nullptr) return nullptr;
  try {
    // The file and link type the JSON names, then the collector.
    std::string bytes;
    const uint64_t n = stats->file.size();
    // Written byte by byte with the lowest first, so that the result does not depend on the
    // machine's byte order.
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>(n >> (8 * i)));
    bytes += stats->file;
    // Made unsigned so that the shifts below are well defined for a negative number too; loading
    // casts it back.
    const auto linktype = static_cast<uint32_t>(stats->linktype);
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(linktype >> (8 * i)));
    stats->collector.Save(&bytes);
    // The extra byte holds a NUL that is not counted in size. The content may have zero bytes of
    // its own, so size is what tells its length.
    char* out = static_cast<char*>(std::malloc(bytes.size() + 1));
    if (out == nullptr) return nullptr;
    std::memcpy(out, bytes.data(), bytes.size());
    out[bytes.size()] = '\0';
    if (size != nullptr) *size = bytes.size();
    return out;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Takes what wlandec_stats_save wrote. The lengths in it are checked before they are used, and
// *stats stays null unless the whole value loads.
int wlandec_stats_load(const void* data, size_t size, wlandec_stats** stats, char* error, size_t error_size) {
  if (stats == nullptr || (data == nullptr && size > 0)) return WLANDEC_CAPTURE_EUSAGE;
  *stats = nullptr;
  const auto* p = static_cast<const uint8_t*>(data);
  try {
    std::unique_ptr<wlandec_stats> s(new wlandec_stats);
    uint64_t n = 0;
    // Twelve bytes are the least there can be: eight of length and four of link type around an
    // empty name.
    if (size < 12) {
      SetError(error, error_size, "statistics cut short");
      return WLANDEC_CAPTURE_EUSAGE;
    }
    // Widened before the shift, since a byte is promoted to int, which is too narrow for shifts of
    // up to 56.
    for (int i = 0; i < 8; ++i) n |= uint64_t{p[i]} << (8 * i);
    // Compared by subtraction, which cannot wrap because size is at least 12 here; n + 12 could,
    // for a huge n. Of 30 bytes the name may take 18 at most.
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
    // The collector gets exactly what follows the link type, possibly nothing, and decides itself
    // whether that is complete.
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

// Gives a copy, which the caller frees with wlandec_stats_free and may keep after the handle is
// closed. Null when the handle has had no statistics run, or without memory for the copy.
wlandec_stats* wlandec_capture_stats(const wlandec_capture* capture) {
  if (capture == nullptr || !capture->stats) return nullptr;
  try {
    return Clone(*capture->stats).release();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

namespace {

// Copies into malloc memory, so that callers in C can hold it and wlandec_string_free can free it.
// The added NUL is not counted in size, and size is not written when there is no memory.
char* CopyOut(const std::string& text, size_t* size) {
  char* out = static_cast<char*>(std::malloc(text.size() + 1));
  if (out == nullptr) return nullptr;
  std::memcpy(out, text.data(), text.size());
  out[text.size()] = '\0';
  if (size != nullptr) *size = text.size();
  return out;
}

}  // namespace

// The form picks one of the collector's writers. The two CSV forms carry neither the file's name
// nor its link type. An unknown form gives null, as does a lack of memory; size is then 0.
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
      default: return nullptr;
    }
    return CopyOut(text, size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// One page over several captures: their statistics and reports are merged in the array's order
// while each also keeps an entry of its own. The captures are read and not changed. A null among
// them fails the whole page; a count of 0 gives a page without files.
char* wlandec_report_page(const wlandec_stats* const* captures, size_t count, size_t* size) {
  if (size != nullptr) *size = 0;
  if (captures == nullptr && count > 0) return nullptr;
  try {
    StatsCollector stats;
    ReportCollector all;
    std::vector<ReportFile> files;
    for (std::size_t i = 0; i < count; ++i) {
      const wlandec_stats* s = captures[i];
      if (s == nullptr) return nullptr;
      stats.Merge(s->collector);
      ReportFile f;
      f.name = s->file;
      f.linktypes = s->linktypes;
      // A capture whose statistics were gathered without a report still has its entry and its
      // share of the statistics, but no figures of its own.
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

// Memory from this library's malloc has to go back to the same library's free, which a caller
// built against another C runtime would not reach by itself. A null pointer is fine.
void wlandec_string_free(char* text) { std::free(text); }

// Goes over the file twice: IndexRecords collects the places at which it can be cut, then an
// ordinary source reads it through for its FCS verdicts. The options serve as for an opening,
// except for those that name a part of the file.
int wlandec_capture_index(const char* path, const wlandec_capture_options* options, uint64_t every,
                          wlandec_index** index, char* error, size_t error_size) {
  // *index is not touched for a call that is refused here, since the pointer to it may be the one
  // missing.
  if (index == nullptr || path == nullptr || every == 0) {
    SetError(error, error_size, "wlandec_capture_index: a path, an index pointer and every > 0");
    return WLANDEC_CAPTURE_EUSAGE;
  }
  *index = nullptr;
  try {
    Run run;
    std::string message;
    if (!ParseCaptureOptions(path, options, Command::kJson, &run.options, &message)) {
      SetError(error, error_size, message);
      return WLANDEC_CAPTURE_EUSAGE;
    }
    if (run.options.only_libpcap) {
      SetError(error, error_size, "an index cuts a file the library reads in blocks; only_libpcap reads it whole");
      return WLANDEC_CAPTURE_EUSAGE;
    }
    // An index describes the whole file, so a range, a first frame, frame numbers and earlier
    // verdicts in the options are dropped. With the old verdicts left in, the ones asked for below
    // would not rest on this reading alone.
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
    // Filled and emptied again until the source has no more. No pool is needed, as the frames
    // themselves are not looked at.
    Batch batch;
    while (run.source->Fill(&batch)) batch.Clear();
    // Asked for after the last batch, when the source has seen the whole file.
    const std::string verdicts = run.source->Verdicts();
    // Zeroed, so that wlandec_index_free can be given a half-built index: a pointer not set yet is
    // null, and freeing null does nothing.
    auto* out = static_cast<wlandec_index*>(std::calloc(1, sizeof(wlandec_index)));
    if (out == nullptr) return WLANDEC_CAPTURE_EMEMORY;
    // The extra byte keeps an index without entries from asking for 0 bytes, for which malloc may
    // return null and be mistaken for a lack of memory.
    out->entries = static_cast<wlandec_index_entry*>(std::malloc(entries.size() * sizeof(wlandec_index_entry) + 1));
    out->fcs_verdicts = static_cast<char*>(std::malloc(verdicts.size() + 1));
    if (out->entries == nullptr || out->fcs_verdicts == nullptr) {
      wlandec_index_free(out);
      return WLANDEC_CAPTURE_EMEMORY;
    }
    // An empty vector may have a null data pointer, which memcpy must not be given even for 0
    // bytes.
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

// Frees the two arrays before the struct that holds their addresses. The three come from malloc
// and calloc, so delete must not be used on them.
void wlandec_index_free(wlandec_index* index) {
  if (index == nullptr) return;
  std::free(index->entries);
  std::free(index->fcs_verdicts);
  std::free(index);
}

}  // extern "C"

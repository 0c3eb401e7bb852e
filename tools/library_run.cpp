#include "library_run.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "run_messages.h"

namespace wlandec_tool {
namespace {

// The writer threads copying the text of one decoding thread into place:
// two more than make pages at once, so that copies into pages made go on
// beside the making (xml -j 1 of 1 M frames into tmpfs: 0.61 s with six,
// 0.62 s with four, 0.66 s with three, 0.80 s with two, against 0.70 s for
// one writer writing in order; medians of seven, interleaved).
constexpr unsigned kPlacingWriters = PlacedOutput::kMakingThreads + 2;

// The capture library's options for the command line's: typed, the lists
// pointing into the command line's own.
struct LibraryOptions {
  wlandec_capture_options options;
  std::vector<wlandec_frame_range> ranges;
  std::vector<int32_t> types;
  std::vector<wlandec_bytes> ssids;
  std::unique_ptr<uint8_t[][6]> bssids;
  std::unique_ptr<uint8_t[][6]> addresses;

  static std::unique_ptr<uint8_t[][6]> Macs(const std::vector<MacAddress>& macs) {
    auto out = std::make_unique<uint8_t[][6]>(macs.size());
    for (std::size_t i = 0; i < macs.size(); ++i) std::memcpy(out[i], macs[i].data(), 6);
    return out;
  }

  explicit LibraryOptions(const Options& o) {
    wlandec_capture_options_init(&options);
    options.threads = static_cast<int32_t>(o.jobs);
    options.fcs = o.fcs == FcsPolicy::kYes  ? WLANDEC_CAPTURE_FCS_YES
                  : o.fcs == FcsPolicy::kNo ? WLANDEC_CAPTURE_FCS_NO
                                            : WLANDEC_CAPTURE_FCS_AUTO;
    if (o.raw) {
      options.kind = o.kind;
      options.trailer_mode = o.trailer_mode;
    }
    options.only_libpcap = o.only_libpcap ? 1 : 0;
    for (const auto& [first, last] : o.frames.ranges()) ranges.push_back({first, last});
    options.frame_ranges = ranges.data();
    options.frame_range_count = ranges.size();
    wlandec_capture_selection& s = options.selection;
    types.assign(o.types.begin(), o.types.end());
    s.types = types.data();
    s.type_count = types.size();
    s.subtype_codes = o.subtype_codes.data();
    s.subtype_code_count = o.subtype_codes.size();
    bssids = Macs(o.bssids);
    s.bssids = bssids.get();
    s.bssid_count = o.bssids.size();
    addresses = Macs(o.addresses);
    s.addresses = addresses.get();
    s.address_count = o.addresses.size();
    for (const std::string& ssid : o.ssids)
      ssids.push_back({reinterpret_cast<const uint8_t*>(ssid.data()), ssid.size()});
    s.ssids = ssids.data();
    s.ssid_count = ssids.size();
    s.bpf = o.bpf.empty() ? nullptr : o.bpf.c_str();
    options.where = o.has_where ? o.where.c_str() : nullptr;
    // The tool says itself which link types it does not take.
    options.any_linktype = 1;
  }
};

}  // namespace

LibraryRun::~LibraryRun() { wlandec_capture_close(capture_); }

bool LibraryRun::Open(const Options& o, const std::string& input, int statistics, const FrameWriter* writer) {
  o_ = &o;
  input_ = input;
  writer_ = writer;
  LibraryOptions library(o);
  library.options.figures_only = writer != nullptr && writer->figures_only() ? 1 : 0;
  library.options.statistics = statistics;
  char message[1024];
  if (wlandec_capture_open(input.c_str(), &library.options, &capture_, message, sizeof message) != WLANDEC_CAPTURE_OK) {
    std::fprintf(stderr, "wlandec: %s\n", message);
    return false;
  }
  progress_ = std::make_unique<Progress>(!o.quiet, wlandec_capture_size(capture_));
  damage_ = std::make_unique<DamageReport>(input, progress_.get());
  // Under --kind every link type is passed on; else one interface at least
  // must be of a link type the tool adapts: the capture's link type is the
  // file's first such interface, wherever the file describes it (a stream:
  // in front of its first packet).
  const std::size_t count = wlandec_capture_interface_count(capture_);
  if (o.raw || count == 0 || wlandec_linktype_adapted(wlandec_capture_linktype(capture_)) != 0) return true;
  std::string types;
  for (std::size_t i = 0; i < count; ++i) {
    const int linktype = wlandec_capture_interface_linktype(capture_, i);
    if (wlandec_linktype_adapted(linktype) != 0) return true;
    const std::string t = LinktypeText(linktype);
    if (types.find(t) == std::string::npos) types += (types.empty() ? "" : ", ") + t;
  }
  std::fprintf(stderr,
               "wlandec: %s: link type %s is not 802.11 as the tool adapts it (105 raw 802.11, 127 Radiotap, "
               "192 PPI, 163 AVS, 119 Prism); --kind N passes packets unchanged\n",
               input.c_str(), types.c_str());
  return false;
}

bool LibraryRun::RefusesOutput(const std::string& path) const {
  // Standard output ("" or "-") is never a file of that name.
  if (path.empty() || path == "-" || wlandec_capture_is_file(capture_, path.c_str()) == 0) return false;
  std::fprintf(stderr, "wlandec: %s: is the capture being read; it is not overwritten\n", path.c_str());
  return true;
}

int LibraryRun::Frame(void* user, wlandec_part* part, const wlandec_frame* frame) {
  return static_cast<LibraryRun*>(user)->writer_->Write(part, *frame);
}

int LibraryRun::Part(void* user, const wlandec_part* part) {
  auto* run = static_cast<LibraryRun*>(user);
  if (run->writer_ != nullptr && run->writer_->failed()) {
    // A frame of the part found no room for its text: nothing is left out
    // unsaid.
    return run->WriteFailed(ENOMEM);
  }
  std::size_t size = 0;
  const char* text = wlandec_part_text(part, &size);
  if (run->placed_ != nullptr) {
    const uint64_t offset = run->placed_start_ + wlandec_part_text_offset(part);
    run->placed_end_ = offset + size;
    if (!run->placed_->Assign(run->placed_end_)) return run->WriteFailed(run->placed_->error());
    if (run->writer_thread_ != nullptr && !run->writer_thread_->Write(text, size, offset))
      return run->WriteFailed(run->writer_thread_->error());
  } else if (run->writer_thread_ != nullptr) {
    if (!run->writer_thread_->Write(text, size)) return run->WriteFailed(run->writer_thread_->error());
  } else if (size > 0 && run->file_ != nullptr && std::fwrite(text, 1, size, run->file_) != size) {
    return run->WriteFailed(errno);
  }
  for (std::size_t i = 0, n = wlandec_part_note_count(part); i < n; ++i)
    run->damage_->Frame(wlandec_part_note(part, i));
  run->frames_ += wlandec_part_records(part);
  run->progress_->Update(run->frames_, wlandec_part_position(part));
  return 0;
}

void LibraryRun::Placed(void* user, const wlandec_part* part) {
  auto* run = static_cast<LibraryRun*>(user);
  std::size_t size = 0;
  const char* text = wlandec_part_text(part, &size);
  run->placed_->Copy(run->placed_start_ + wlandec_part_text_offset(part), text, size);
}

bool LibraryRun::FinishPlaced() {
  if (writer_thread_ != nullptr) {
    const bool written = writer_thread_->Finish();
    if (!written) WriteFailed(writer_thread_->error());
    writer_thread_.reset();
    if (!written || placed_ == nullptr) {
      placed_.reset();
      return written;
    }
  }
  if (placed_ == nullptr) return true;
  // A run that stopped early (damage, a failed write) ends its text at the
  // last part placed.
  const bool done = placed_->Finish(placed_end_) && fseeko(file_, static_cast<off_t>(placed_end_), SEEK_SET) == 0;
  if (!done) WriteFailed(placed_->error() != 0 ? placed_->error() : errno);
  placed_.reset();
  return done;
}

bool LibraryRun::Run(FILE* file, bool placed) {
  file_ = file;
  struct stat st {};
  if (placed && file != nullptr && std::fflush(file) == 0 && ::fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode)) {
    const off_t start = ftello(file);
    placed_ = std::make_unique<PlacedOutput>();
    if (start < 0 || !placed_->Start(fileno(file), static_cast<uint64_t>(start))) {
      const int error = placed_->error();
      placed_.reset();
      if (error != 0) {
        WriteFailed(error);
        return false;
      }
    } else {
      placed_start_ = placed_end_ = static_cast<uint64_t>(start);
    }
  }
  // On one decoding thread, writer threads write beside the decoding: one
  // in order, or, where the text is copied into place, as many as make
  // pages at once (the decoding thread alone would copy and make them in
  // turn). On several, the decoding threads copy their own parts into
  // place, or the collecting thread writes while the others decode.
  if (placed && file != nullptr && o_->jobs == 1) {
    writer_thread_ = placed_ != nullptr ? std::make_unique<WriterThread>(placed_.get(), kPlacingWriters)
                                        : std::make_unique<WriterThread>(file);
  }
  // The progress line's clock starts with the reading.
  progress_ = std::make_unique<Progress>(!o_->quiet, wlandec_capture_size(capture_));
  damage_ = std::make_unique<DamageReport>(input_, progress_.get());
  wlandec_visitor visitor{};
  visitor.size = sizeof visitor;
  visitor.user = this;
  visitor.frame = writer_ != nullptr ? &LibraryRun::Frame : nullptr;
  visitor.part = &LibraryRun::Part;
  visitor.placed = placed_ != nullptr && writer_thread_ == nullptr ? &LibraryRun::Placed : nullptr;
  if (writer_ != nullptr) writer_->SetTextBounds(&visitor);
  const int rc = wlandec_capture_run(capture_, &visitor);
  FinishPlaced();
  if (rc == WLANDEC_CAPTURE_EDAMAGED) {
    // After every frame's own notes.
    damage_->File(wlandec_capture_damage(capture_));
  } else if (rc != WLANDEC_CAPTURE_OK && !write_failed_) {
    std::fprintf(stderr, "wlandec: %s: %s\n", input_.c_str(), wlandec_capture_error(capture_));
    return false;
  }
  return !write_failed_;
}

bool LibraryRun::Finish() {
  progress_->Finish();
  damage_->Finish();
  wlandec_capture_counts counts;
  wlandec_capture_get_counts_sized(capture_, &counts, sizeof counts);
  std::size_t skip_count = 0;
  const wlandec_skip* skips = wlandec_capture_skips(capture_, &skip_count);
  ReportCounts(input_, counts, skips, skip_count);
  return counts.offered > 0 && counts.decoded == 0 && !o_->raw;
}

namespace {

// Whether a capture can be opened a second time from its start: a regular
// file can; standard input, a pipe or a process substitution cannot.
bool Reopens(const std::string& name) {
  struct stat st {};
  return name != "-" && ::stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

bool CaptureList::Open(const Options& o, int statistics, const FrameWriter* writer,
                       std::initializer_list<const std::string*> outputs) {
  o_ = &o;
  statistics_ = statistics;
  writer_ = writer;
  outputs_.assign(outputs.begin(), outputs.end());
  open_.clear();
  open_.resize(o.inputs.size());
  for (std::size_t i = 0; i < o.inputs.size(); ++i) {
    auto run = std::make_unique<LibraryRun>();
    if (!run->Open(o, o.inputs[i], statistics, writer)) return false;
    for (const std::string* output : outputs_)
      if (run->RefusesOutput(*output)) return false;
    if (i == 0 || !Reopens(o.inputs[i])) open_[i] = std::move(run);
  }
  return true;
}

std::unique_ptr<LibraryRun> CaptureList::Take(std::size_t i) {
  std::unique_ptr<LibraryRun> run = std::move(open_[i]);
  if (run) return run;
  run = std::make_unique<LibraryRun>();
  if (!run->Open(*o_, o_->inputs[i], statistics_, writer_)) return nullptr;
  for (const std::string* output : outputs_)
    if (run->RefusesOutput(*output)) return nullptr;
  return run;
}

bool OpenOutput(const std::string& path, OutputFile* out, FILE** file) {
  *file = stdout;
  if (path.empty()) return true;
  std::string error;
  if (!out->Open(path, &error)) {
    std::fprintf(stderr, "wlandec: %s: cannot be written: %s\n", path.c_str(), error.c_str());
    return false;
  }
  *file = out->file();
  return true;
}

bool FinishOutput(const std::string& path, OutputFile* out) {
  std::string error;
  if (!path.empty()) {
    if (out->Commit(&error)) return true;
  } else if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) {
    return true;
  } else {
    error = std::strerror(errno);
  }
  std::fprintf(stderr, "wlandec: %s: writing failed: %s\n", path.empty() ? "standard output" : path.c_str(),
               error.c_str());
  return false;
}

void WriteFailed(const std::string& path, int error, OutputFile* out) {
  std::fprintf(stderr, "wlandec: %s: writing failed: %s\n", path.empty() ? "standard output" : path.c_str(),
               std::strerror(error));
  out->Abandon();
}

}  // namespace wlandec_tool

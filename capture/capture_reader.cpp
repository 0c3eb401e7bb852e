#include "capture_reader.h"

#include "link_adapter.h"
#include "wlandec/capture.h"

#include <pcap/pcap.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "pcapng_reader.h"

#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22  // Linux 5.14; older kernels answer EINVAL
#endif

namespace wlandec_tool {

namespace {

// libpcap reads every record with two small freads; a large stdio buffer
// makes them memory copies instead of a system call every 4 KB.
constexpr std::size_t kReadBuffer = 1 << 20;

constexpr std::size_t kFileHeader = 24;

uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// Pages of the mapping are handed back in steps of this much, behind the
// last batch written: resident memory follows the batches in flight, not
// the file.
constexpr uint64_t kReleaseStep = 8 << 20;
// Pages are mapped in ahead of the reading this far, a step at a time.
constexpr uint64_t kPrefaultAhead = 4 << 20;
constexpr uint64_t kPrefaultStep = 1 << 20;

// A file that shrinks while it is mapped turns reads past its new end into
// SIGBUS: reported as what it most likely is, with the damage status.
void OnBusError(int) {
  static const char kMessage[] = "wlandec: bus error reading the capture (did the file shrink while it was read?)\n";
  const ssize_t ignored = write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  (void)ignored;
  _exit(1);
}

}  // namespace

struct CaptureReader::Handle {
  // Declared first: the FILE that pcap_close closes still uses it.
  std::unique_ptr<char[]> buffer;
  pcap_t* pcap = nullptr;
  // Block reading of a plain pcap file, through a read-only mapping of it.
  bool blocks = false;
  const uint8_t* map = nullptr;
  std::size_t map_size = 0;  // the file's size when it was opened
  std::size_t walk_end = 0;  // the block walk stops here (the end of a part)
  uint32_t snapshot = 0;
  uint64_t offset = 0;                            // of the next record not read
  uint64_t released = 0;                          // pages below this are handed back to the kernel
  std::atomic<uint64_t> prefaulted{0};            // pages below this are mapped in, or being mapped
  std::atomic<bool> prefault_unsupported{false};  // kernels before 5.14
  // A pcapng file walked from the mapping; libpcap is not used at all.
  std::unique_ptr<PcapngWalker> pcapng;
  bool owns_map = true;  // false for a caller's buffer
  ~Handle() {
    if (map != nullptr && owns_map) munmap(const_cast<uint8_t*>(map), map_size);
    if (pcap != nullptr) pcap_close(pcap);
  }
};

std::unique_ptr<CaptureReader> CaptureReader::Open(const std::string& path, std::string* error, bool only_libpcap) {
  auto handle = std::make_unique<Handle>();
  std::unique_ptr<CaptureReader> reader(new CaptureReader());
  FILE* file = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    *error = std::strerror(errno);
    return nullptr;
  }
  struct stat st {};
  if (fstat(fileno(file), &st) == 0) {
    reader->has_identity_ = true;
    reader->device_ = static_cast<uint64_t>(st.st_dev);
    reader->inode_ = static_cast<uint64_t>(st.st_ino);
    if (path != "-" && S_ISREG(st.st_mode)) reader->size_ = static_cast<uint64_t>(st.st_size);
  }
  reader->handle_ = std::move(handle);
  // A pcapng file of our own reading: every interface with its own link type.
  if (!only_libpcap && reader->size_ >= 12 && reader->Map(fileno(file)) &&
      PcapngWalker::Looks(reader->handle_->map, reader->handle_->map_size)) {
    const bool ok = reader->StartPcapng(error);
    std::fclose(file);  // the mapping stays
    if (!ok) return nullptr;
    return reader;
  }
  if (!reader->StartLibpcap(file, only_libpcap, error)) return nullptr;
  return reader;
}

std::unique_ptr<CaptureReader> CaptureReader::OpenBuffer(const uint8_t* data, std::size_t size, std::string* error,
                                                         bool only_libpcap) {
  std::unique_ptr<CaptureReader> reader(new CaptureReader());
  reader->handle_ = std::make_unique<Handle>();
  Handle& h = *reader->handle_;
  reader->size_ = size;
  if (!only_libpcap && size > 0) {
    h.map = data;
    h.map_size = size;
    h.owns_map = false;
  }
  if (h.map != nullptr && size >= 12 && PcapngWalker::Looks(data, size)) {
    if (!reader->StartPcapng(error)) return nullptr;
    return reader;
  }
  // fmemopen of no bytes fails; libpcap then reports an empty file itself.
  static const uint8_t kNothing[1] = {0};
  FILE* file = fmemopen(const_cast<uint8_t*>(size > 0 ? data : kNothing), size > 0 ? size : 1, "rb");
  if (file == nullptr) {
    *error = std::strerror(errno);
    return nullptr;
  }
  if (size == 0) std::fgetc(file);  // at its end at once
  if (!reader->StartLibpcap(file, only_libpcap, error)) return nullptr;
  return reader;
}

bool CaptureReader::StartLibpcap(FILE* file, bool only_libpcap, std::string* error) {
  Handle& h = *handle_;
  char errbuf[PCAP_ERRBUF_SIZE] = "";
  // Standard input keeps its own buffer: it outlives the reader.
  if (file != stdin) {
    h.buffer.reset(new char[kReadBuffer]);
    std::setvbuf(file, h.buffer.get(), _IOFBF, kReadBuffer);
  }
  // libpcap owns the FILE once the open succeeds; pcap_close closes it.
  pcap_t* pcap = pcap_fopen_offline_with_tstamp_precision(file, PCAP_TSTAMP_PRECISION_NANO, errbuf);
  if (pcap == nullptr) {
    if (file != stdin) std::fclose(file);
    *error = errbuf;
    return false;
  }
  h.pcap = pcap;
  // pcapng files libpcap reads (standard input, --libpcap) show their
  // times as 64-bit seconds; pcap files' are 32-bit unsigned ones.
  pcap_format_ = pcap_major_version(pcap) == 2;
  CaptureInterface link;
  link.linktype = pcap_datalink(pcap);
  interfaces_.push_back(link);
  linktypes_.push_back(link.linktype);
  if (!only_libpcap && h.map != nullptr) StartBlocks();
  return true;
}

bool CaptureReader::Map(int fd) {
  Handle& h = *handle_;
  const auto size = static_cast<std::size_t>(size_);
  void* map = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) return false;
  h.map = static_cast<const uint8_t*>(map);
  h.map_size = size;
  struct sigaction action {};
  action.sa_handler = OnBusError;
  sigaction(SIGBUS, &action, nullptr);
  madvise(map, size, MADV_SEQUENTIAL);
  return true;
}

bool CaptureReader::StartPcapng(std::string* error) {
  Handle& h = *handle_;
  pcap_format_ = false;
  // The interfaces described in front of the first packet are known before
  // anything is read.
  PcapngWalker first(h.map, h.map_size);
  PcapngPacket packet;
  PcapngWalker::Step step = first.Next(&packet);
  if (step == PcapngWalker::Step::kDamaged && first.offset() == 0) {
    *error = first.error();
    return false;
  }
  for (const PcapngInterface& i : first.interfaces()) interfaces_.push_back({i.linktype, i.fcs_length});
  // A file of no 802.11 interface is refused at once, and only such a file:
  // an 802.11 interface may be described after other interfaces' packets,
  // or in a later section. The walk goes on only when none is known yet
  // (nearly every capture describes its 802.11 interface first), up to the
  // first one; damage ends it, the reading reports it in its place.
  std::size_t looked = 0;
  const auto take_linktypes = [&] {
    bool adapted = false;
    for (; looked < first.interfaces().size(); ++looked) {
      const int linktype = first.interfaces()[looked].linktype;
      adapted = adapted || Adaptable(linktype);
      bool listed = false;
      for (const int have : linktypes_) listed = listed || have == linktype;
      if (!listed) linktypes_.push_back(linktype);
    }
    return adapted;
  };
  bool adapted = take_linktypes();
  while (!adapted && step == PcapngWalker::Step::kPacket) {
    step = first.Next(&packet);
    adapted = take_linktypes();
  }
  h.pcapng = std::make_unique<PcapngWalker>(h.map, h.map_size);
  return true;
}

bool CaptureReader::bytes_stable() const { return handle_->pcapng != nullptr; }

CaptureReader::Status CaptureReader::NextPcapng(PacketHeader* header, const uint8_t** bytes) {
  PcapngWalker& w = *handle_->pcapng;
  PcapngPacket p;
  const PcapngWalker::Step step = w.Next(&p);
  if (w.interfaces().size() != interfaces_.size()) {
    for (std::size_t i = interfaces_.size(); i < w.interfaces().size(); ++i)
      interfaces_.push_back({w.interfaces()[i].linktype, w.interfaces()[i].fcs_length});
  }
  if (step == PcapngWalker::Step::kEnd) return Status::kEnd;
  if (step == PcapngWalker::Step::kDamaged) {
    error_ = w.error();
    return Status::kDamaged;
  }
  header->seconds = p.seconds;
  header->nanoseconds = p.nanoseconds;
  header->interface = p.interface;
  header->notes = FcsNotes(p.fcs_length);
  if (!p.has_time) header->notes |= kNoteNoTime;
  if (p.custom) {
    header->notes |= kNoteCustom;
  } else if (!p.has_time && !w.interfaces()[p.interface].time_known()) {
    header->notes |= kNoteTimeUnreadable;
  }
  SetPacketLengths(header, p.captured, p.original);
  *bytes = p.data;
  return Status::kPacket;
}

void CaptureReader::StartBlocks() {
  Handle& h = *handle_;
  if (size_ < kFileHeader) return;
  // The magic number says the byte order and the timestamps' unit.
  const uint8_t* header = h.map;
  RecordFormat& f = format_;
  switch (Le32(header)) {
    case 0xA1B2C3D4: break;
    case 0xA1B23C4D: f.nanoseconds = true; break;
    case 0xD4C3B2A1: f.big_endian = true; break;
    case 0x4D3CB2A1: f.big_endian = f.nanoseconds = true; break;
    default: return;  // something libpcap alone knows
  }
  const uint32_t version = f.Word(header, 1);  // major 2 in front of minor 4, in the file's order
  const uint32_t expected = f.big_endian ? 0x00020004u : 0x00040002u;
  if (version != expected) return;
  h.snapshot = static_cast<uint32_t>(pcap_snapshot(h.pcap));
  h.offset = kFileHeader;
  h.walk_end = h.map_size;
  h.blocks = true;
}

void CaptureReader::Release(uint64_t upto) {
  Handle& h = *handle_;
  // A caller's buffer is the caller's: handing its pages back would clear them.
  if (h.map == nullptr || !h.owns_map) return;
  const auto page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  const uint64_t end = (upto < h.map_size ? upto : h.map_size) / page * page;
  if (end < h.released + kReleaseStep) return;
  madvise(const_cast<uint8_t*>(h.map) + h.released, static_cast<std::size_t>(end - h.released), MADV_DONTNEED);
  h.released = end;
}

void CaptureReader::Prefault(uint64_t reached) {
  Handle& h = *handle_;
  if (h.map == nullptr || !h.owns_map || h.prefault_unsupported.load(std::memory_order_relaxed)) return;
  // Never behind the batch: the pages there are mapped, or handed back.
  const uint64_t floor = reached / kPrefaultStep * kPrefaultStep;
  uint64_t from = h.prefaulted.load(std::memory_order_relaxed);
  while (from < h.map_size && from < reached + kPrefaultAhead) {
    const uint64_t start = from > floor ? from : floor;
    const uint64_t end = start + kPrefaultStep < h.map_size ? start + kPrefaultStep : h.map_size;
    // One thread maps each step; the others go on to the next or to work.
    if (!h.prefaulted.compare_exchange_weak(from, end, std::memory_order_relaxed)) continue;
    // Failure costs nothing but the faults: the reading takes them itself.
    // A file that shrank fails with EFAULT here instead of raising SIGBUS.
    if (madvise(const_cast<uint8_t*>(h.map) + start, static_cast<std::size_t>(end - start), MADV_POPULATE_READ) != 0 &&
        errno == EINVAL) {
      h.prefault_unsupported.store(true, std::memory_order_relaxed);
      return;
    }
    from = end;
  }
}

void CaptureReader::EndBlocks() {
  Handle& h = *handle_;
  if (!h.blocks) return;
  h.blocks = false;
  if (h.pcap == nullptr) return;
  if (std::fseek(pcap_file(h.pcap), static_cast<long>(h.offset), SEEK_SET) != 0) {
    seek_failed_ = true;
    error_ = std::string("cannot seek to offset ") + std::to_string(h.offset) + ": " + std::strerror(errno);
  }
}

RecordSpan CaptureReader::Walk(const uint8_t* data, std::size_t size, std::size_t max_records,
                               const OutputEstimate& estimate) const {
  const RecordFormat& f = format_;
  const uint32_t snapshot = handle_->snapshot;
  constexpr std::size_t kHeader = RecordFormat::kHeaderSize;
  RecordSpan span;
  span.data = data;
  // Only the lengths steer the walk: it is the one part of reading that
  // cannot be shared out, each record's place following from the last's.
  while (span.count < max_records && size - span.size >= kHeader) {
    const uint8_t* r = data + span.size;
    __builtin_prefetch(r + 8192);
    const uint32_t captured = f.Word(r, 2);
    // What libpcap would cut or report is left to libpcap; odd times and
    // lengths are the unpacking's (unsigned seconds, carried fractions,
    // original lengths raised to the captured ones).
    if (captured > snapshot) break;
    if (size - span.size - kHeader < captured) break;  // the file ends inside it
    if (!estimate.Add(&span.estimate, captured, span.count == 0)) break;
    span.size += kHeader + captured;
    ++span.count;
  }
  return span;
}

bool CaptureReader::ReadBlock(std::size_t max_records, const OutputEstimate& estimate, RecordSpan* span) {
  Handle& h = *handle_;
  if (!h.blocks || max_records == 0) return false;
  *span = Walk(h.map + h.offset, h.walk_end - static_cast<std::size_t>(h.offset), max_records, estimate);
  h.offset += span->size;
  if (span->count == 0) EndBlocks();
  return span->count > 0;
}

bool CaptureReader::pcapng_blocks() const { return handle_->pcapng != nullptr; }

const PcapngInterface& CaptureReader::pcapng_interface(std::size_t i) const { return handle_->pcapng->interfaces()[i]; }

bool CaptureReader::ReadPcapngBlock(std::size_t max_records, const OutputEstimate& estimate,
                                    std::size_t interface_limit, RecordSpan* span) {
  PcapngWalker* w = handle_->pcapng.get();
  if (w == nullptr || max_records == 0) return false;
  *span = RecordSpan{};
  span->pcapng = true;
  span->big_endian = w->big_endian();
  span->first_interface = w->section_first_interface();
  span->data = handle_->map + w->offset();
  const PcapngWalker::Skim skim = w->SkimPackets(max_records, interface_limit, [&](uint32_t captured, bool first) {
    return estimate.Add(&span->estimate, captured, first);
  });
  span->count = skim.count;
  span->size = skim.size;
  return skim.count > 0;
}

bool CaptureReader::SetRange(uint64_t start, uint64_t end, std::string* error) {
  Handle& h = *handle_;
  if (start == 0 && end == 0) return true;
  const uint64_t file_end = h.map_size;
  if (end == 0 || end > file_end) end = file_end;
  if (h.map == nullptr || (!h.blocks && h.pcapng == nullptr)) {
    *error = "a part can be read only from a regular pcap or pcapng file";
    return false;
  }
  if (start > end) {
    *error = "the part starts at " + std::to_string(start) + ", past its end " + std::to_string(end);
    return false;
  }
  end_ = end;
  if (h.pcapng) {
    // The interfaces described before the part are the part's too: the
    // walk from the start takes them in.
    h.pcapng = std::make_unique<PcapngWalker>(h.map, static_cast<std::size_t>(end));
    PcapngPacket p;
    while (h.pcapng->offset() < start && h.pcapng->Next(&p) == PcapngWalker::Step::kPacket) {
    }
    // Those described in front of the part's first packet too, read ahead
    // by a walker of its own, as at the opening of a whole file.
    PcapngWalker ahead(h.map, static_cast<std::size_t>(end), h.pcapng->state());
    ahead.Next(&p);
    interfaces_.clear();
    for (const PcapngInterface& i : ahead.interfaces()) interfaces_.push_back({i.linktype, i.fcs_length});
    if (h.pcapng->offset() != start && !h.pcapng->error().empty()) {
      *error = h.pcapng->error();
      return false;
    }
    return true;
  }
  if (start < kFileHeader) start = kFileHeader;
  h.offset = start;
  h.walk_end = static_cast<std::size_t>(end);
  return true;
}

bool CaptureReader::Index(uint64_t every, std::vector<IndexEntry>* entries, uint64_t* frames, std::string* error) {
  Handle& h = *handle_;
  *frames = 0;
  if (h.pcapng) {
    PcapngWalker w(h.map, h.map_size);
    PcapngPacket p;
    for (;;) {
      const uint64_t at = w.offset();
      const PcapngWalker::Step step = w.Next(&p);
      if (step != PcapngWalker::Step::kPacket) break;
      // A part that starts here finds the packet's block first, or the
      // descriptions in front of it.
      if (*frames % every == 0) entries->push_back({at, *frames + 1});
      ++*frames;
    }
    return true;
  }
  if (!h.blocks) {
    *error = "an index is made of a regular pcap or pcapng file only";
    return false;
  }
  uint64_t at = h.offset;
  constexpr std::size_t kHeader = RecordFormat::kHeaderSize;
  while (h.walk_end - at >= kHeader) {
    const uint32_t captured = format_.Word(h.map + at, 2);
    if (h.walk_end - at - kHeader < captured) break;
    if (*frames % every == 0) entries->push_back({at, *frames + 1});
    ++*frames;
    at += kHeader + captured;
  }
  return true;
}

CaptureReader::~CaptureReader() = default;

}  // namespace wlandec_tool

extern "C" const char* wlandec_linktype_name(int linktype) {
  const char* name = pcap_datalink_val_to_name(linktype);
  return name != nullptr ? name : "unknown";
}

extern "C" int wlandec_linktype_adapted(int linktype) { return wlandec_tool::Adaptable(linktype) ? 1 : 0; }

namespace wlandec_tool {

std::string CaptureReader::LinktypeName(int linktype) { return wlandec_linktype_name(linktype); }

CaptureReader::Status CaptureReader::Next(PacketHeader* header, const uint8_t** bytes) {
  if (handle_->pcapng) return NextPcapng(header, bytes);
  pcap_pkthdr* h = nullptr;
  const u_char* data = nullptr;
  EndBlocks();
  if (seek_failed_) return Status::kDamaged;
  if (end_ != 0 && position() >= end_) return Status::kEnd;
  const int rc = pcap_next_ex(handle_->pcap, &h, &data);
  if (rc == 1) {
    *header = PacketHeader{};
    // libpcap reads a pcap record's 32-bit seconds and fraction as signed
    // numbers: their bits are the unsigned values the file holds.
    const uint64_t seconds =
        pcap_format_ ? uint64_t{static_cast<uint32_t>(h->ts.tv_sec)} : static_cast<uint64_t>(h->ts.tv_sec);
    SetPacketTime(header, seconds, static_cast<uint32_t>(h->ts.tv_usec), 1000000000u, 1);
    SetPacketLengths(header, h->caplen, h->len);
    // A record of no bytes may come with no buffer at all.
    *bytes = data != nullptr ? data : reinterpret_cast<const uint8_t*>("");
    return Status::kPacket;
  }
  if (rc == PCAP_ERROR_BREAK) return Status::kEnd;
  error_ = pcap_geterr(handle_->pcap);
  return Status::kDamaged;
}

uint64_t CaptureReader::position() const {
  if (handle_->pcapng) return handle_->pcapng->offset();
  if (handle_->blocks) return handle_->offset;
  FILE* f = pcap_file(handle_->pcap);
  if (f == nullptr) return 0;
  const long at = std::ftell(f);
  return at > 0 ? static_cast<uint64_t>(at) : 0;
}

}  // namespace wlandec_tool

#include "capture_reader.h"

#include <pcap/pcap.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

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
  uint32_t snapshot = 0;
  uint64_t offset = 0;    // of the next record not read
  uint64_t released = 0;  // pages below this are handed back to the kernel
  std::atomic<uint64_t> prefaulted{0};  // pages below this are mapped in, or being mapped
  std::atomic<bool> prefault_unsupported{false};  // kernels before 5.14
  ~Handle() {
    if (map != nullptr) munmap(const_cast<uint8_t*>(map), map_size);
    if (pcap != nullptr) pcap_close(pcap);
  }
};

std::unique_ptr<CaptureReader> CaptureReader::Open(const std::string& path, std::string* error,
                                                   bool only_libpcap) {
  char errbuf[PCAP_ERRBUF_SIZE] = "";
  auto handle = std::make_unique<Handle>();
  FILE* file = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    *error = std::strerror(errno);
    return nullptr;
  }
  // Standard input keeps its own buffer: it outlives the reader.
  if (file != stdin) {
    handle->buffer.reset(new char[kReadBuffer]);
    std::setvbuf(file, handle->buffer.get(), _IOFBF, kReadBuffer);
  }
  // libpcap owns the FILE once the open succeeds; pcap_close closes it.
  pcap_t* pcap = pcap_fopen_offline_with_tstamp_precision(file, PCAP_TSTAMP_PRECISION_NANO, errbuf);
  if (pcap == nullptr) {
    if (file != stdin) std::fclose(file);
    *error = errbuf;
    return nullptr;
  }
  handle->pcap = pcap;
  std::unique_ptr<CaptureReader> reader(new CaptureReader());
  reader->handle_ = std::move(handle);
  reader->linktype_ = pcap_datalink(pcap);
  struct stat st {};
  if (path != "-" && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
    reader->size_ = static_cast<uint64_t>(st.st_size);
  if (!only_libpcap && reader->size_ > 0) reader->StartBlocks(path);
  return reader;
}

void CaptureReader::StartBlocks(const std::string& path) {
  Handle& h = *handle_;
  FILE* file = pcap_file(h.pcap);
  if (file == nullptr || path == "-" || size_ < kFileHeader) return;
  const auto size = static_cast<std::size_t>(size_);
  void* map = mmap(nullptr, size, PROT_READ, MAP_SHARED, fileno(file), 0);
  if (map == MAP_FAILED) return;
  h.map = static_cast<const uint8_t*>(map);
  h.map_size = size;
  // The magic number says the byte order and the timestamps' unit.
  const uint8_t* header = h.map;
  RecordFormat& f = format_;
  switch (Le32(header)) {
    case 0xA1B2C3D4: break;
    case 0xA1B23C4D: f.nanoseconds = true; break;
    case 0xD4C3B2A1: f.big_endian = true; break;
    case 0x4D3CB2A1: f.big_endian = f.nanoseconds = true; break;
    default: return;  // pcapng, or something libpcap alone knows
  }
  const uint32_t version = f.Word(header, 1);  // major 2 in front of minor 4, in the file's order
  const uint32_t expected = f.big_endian ? 0x00020004u : 0x00040002u;
  if (version != expected) return;
  struct sigaction action {};
  action.sa_handler = OnBusError;
  sigaction(SIGBUS, &action, nullptr);
  madvise(map, size, MADV_SEQUENTIAL);
  h.snapshot = static_cast<uint32_t>(pcap_snapshot(h.pcap));
  h.offset = kFileHeader;
  h.blocks = true;
}

void CaptureReader::Release(uint64_t upto) {
  Handle& h = *handle_;
  if (h.map == nullptr) return;
  const auto page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  const uint64_t end = (upto < h.map_size ? upto : h.map_size) / page * page;
  if (end < h.released + kReleaseStep) return;
  madvise(const_cast<uint8_t*>(h.map) + h.released, static_cast<std::size_t>(end - h.released), MADV_DONTNEED);
  h.released = end;
}

void CaptureReader::Prefault(uint64_t reached) {
  Handle& h = *handle_;
  if (h.map == nullptr || h.prefault_unsupported.load(std::memory_order_relaxed)) return;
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
  if (std::fseek(pcap_file(h.pcap), static_cast<long>(h.offset), SEEK_SET) != 0) {
    seek_failed_ = true;
    error_ = std::string("cannot seek to offset ") + std::to_string(h.offset) + ": " + std::strerror(errno);
  }
}

RecordSpan CaptureReader::Walk(const uint8_t* data, std::size_t size, std::size_t max_records) const {
  const RecordFormat& f = format_;
  const uint32_t snapshot = handle_->snapshot;
  const uint32_t fraction_limit = f.nanoseconds ? 1000000000u : 1000000u;
  constexpr std::size_t kHeader = RecordFormat::kHeaderSize;
  RecordSpan span;
  span.data = data;
  // Only the lengths steer the walk: it is the one part of reading that
  // cannot be shared out, each record's place following from the last's.
  while (span.count < max_records && size - span.size >= kHeader) {
    const uint8_t* r = data + span.size;
    __builtin_prefetch(r + 8192);
    const uint32_t seconds = f.Word(r, 0);
    const uint32_t fraction = f.Word(r, 1);
    const uint32_t captured = f.Word(r, 2);
    const uint32_t original = f.Word(r, 3);
    // What libpcap would check, adjust or report is left to libpcap.
    if (captured > snapshot || captured > original || seconds >= 0x80000000u || fraction >= fraction_limit) break;
    if (size - span.size - kHeader < captured) break;  // the file ends inside it
    span.size += kHeader + captured;
    ++span.count;
  }
  return span;
}

bool CaptureReader::ReadBlock(std::size_t max_records, RecordSpan* span) {
  Handle& h = *handle_;
  if (!h.blocks || max_records == 0) return false;
  *span = Walk(h.map + h.offset, h.map_size - static_cast<std::size_t>(h.offset), max_records);
  h.offset += span->size;
  if (span->count == 0) EndBlocks();
  return span->count > 0;
}

CaptureReader::~CaptureReader() = default;

std::string CaptureReader::LinktypeName() const {
  const char* name = pcap_datalink_val_to_name(linktype_);
  return name != nullptr ? name : "unknown";
}

CaptureReader::Status CaptureReader::Next(PacketHeader* header, const uint8_t** bytes) {
  pcap_pkthdr* h = nullptr;
  const u_char* data = nullptr;
  EndBlocks();
  if (seek_failed_) return Status::kDamaged;
  const int rc = pcap_next_ex(handle_->pcap, &h, &data);
  if (rc == 1) {
    SetPacketTime(header, static_cast<int64_t>(h->ts.tv_sec), static_cast<int64_t>(h->ts.tv_usec));
    header->captured = h->caplen;
    header->original = h->len;
    *bytes = data;
    return Status::kPacket;
  }
  if (rc == PCAP_ERROR_BREAK) return Status::kEnd;
  error_ = pcap_geterr(handle_->pcap);
  return Status::kDamaged;
}

uint64_t CaptureReader::position() const {
  if (handle_->blocks) return handle_->offset;
  FILE* f = pcap_file(handle_->pcap);
  if (f == nullptr) return 0;
  const long at = std::ftell(f);
  return at > 0 ? static_cast<uint64_t>(at) : 0;
}

}  // namespace wlandec_tool

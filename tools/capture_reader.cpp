#include "capture_reader.h"

#include <pcap/pcap.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace wlandec_tool {

namespace {

// libpcap reads every record with two small freads; a large stdio buffer
// makes them memory copies instead of a system call every 4 KB.
constexpr std::size_t kReadBuffer = 1 << 20;

constexpr std::size_t kFileHeader = 24;
constexpr std::size_t kRecordHeader = 16;

uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
uint32_t Be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// Nanoseconds at this precision. Some writers store a fraction of a second
// or more there; it is carried into the seconds.
void SetTime(PacketHeader* header, int64_t seconds, int64_t fraction_ns) {
  const auto fraction = static_cast<uint64_t>(fraction_ns);
  header->seconds = seconds + static_cast<int64_t>(fraction / 1000000000u);
  header->nanoseconds = static_cast<uint32_t>(fraction % 1000000000u);
}

// Reads all of [offset, offset + size) unless the file ends first.
std::size_t ReadAt(int fd, uint8_t* out, std::size_t size, uint64_t offset) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = pread(fd, out + got, size - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

}  // namespace

struct CaptureReader::Handle {
  // Declared first: the FILE that pcap_close closes still uses it.
  std::unique_ptr<char[]> buffer;
  pcap_t* pcap = nullptr;
  // Block reading of a plain pcap file.
  bool blocks = false;
  int fd = -1;
  bool big_endian = false;
  bool nanoseconds = false;
  uint32_t snapshot = 0;
  uint64_t offset = 0;  // of the next record not read
  uint64_t end = 0;     // the file's size when it was opened
  uint64_t read_bytes = 0;
  uint64_t read_records = 0;
  ~Handle() {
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
  if (file == nullptr || path == "-") return;
  uint8_t header[kFileHeader];
  const int fd = fileno(file);
  if (ReadAt(fd, header, sizeof header, 0) != sizeof header) return;
  // The magic number says the byte order and the timestamps' unit.
  const uint32_t magic = Le32(header);
  switch (magic) {
    case 0xA1B2C3D4: break;
    case 0xA1B23C4D: h.nanoseconds = true; break;
    case 0xD4C3B2A1: h.big_endian = true; break;
    case 0x4D3CB2A1: h.big_endian = h.nanoseconds = true; break;
    default: return;  // pcapng, or something libpcap alone knows
  }
  const uint32_t version = h.big_endian ? Be32(header + 4) : Le32(header + 4);
  const uint32_t expected = h.big_endian ? 0x00020004u : 0x00040002u;  // major 2, minor 4
  if (version != expected) return;
  h.fd = fd;
  h.snapshot = static_cast<uint32_t>(pcap_snapshot(h.pcap));
  h.offset = kFileHeader;
  h.end = size_;
  h.blocks = true;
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

CaptureReader::Taken CaptureReader::TakeRecords(const uint8_t* data, std::size_t size, std::size_t base,
                                                std::size_t max_records, std::vector<BlockRecord>* records) const {
  const Handle& h = *handle_;
  const uint32_t fraction_limit = h.nanoseconds ? 1000000000u : 1000000u;
  Taken taken;
  while (taken.count < max_records && size - taken.used >= kRecordHeader) {
    const uint8_t* r = data + taken.used;
    const auto word = [&](int i) { return h.big_endian ? Be32(r + 4 * i) : Le32(r + 4 * i); };
    const uint32_t seconds = word(0);
    const uint32_t fraction = word(1);
    const uint32_t captured = word(2);
    const uint32_t original = word(3);
    // What libpcap would check, adjust or report is left to libpcap.
    if (captured > h.snapshot || captured > original || seconds >= 0x80000000u || fraction >= fraction_limit) {
      taken.odd = true;
      break;
    }
    if (size - taken.used - kRecordHeader < captured) {
      taken.next_length = kRecordHeader + captured;
      break;
    }
    BlockRecord record;
    SetTime(&record.header, seconds, h.nanoseconds ? int64_t{fraction} : int64_t{fraction} * 1000);
    record.header.captured = captured;
    record.header.original = original;
    record.offset = base + taken.used + kRecordHeader;
    records->push_back(record);
    taken.used += kRecordHeader + captured;
    ++taken.count;
  }
  return taken;
}

std::size_t CaptureReader::ReadBlock(ByteBuffer* buffer, std::size_t bytes, std::size_t max_records,
                                     std::vector<BlockRecord>* records) {
  Handle& h = *handle_;
  if (!h.blocks || max_records == 0) return 0;
  const uint64_t left = h.end - h.offset;
  // As many bytes as max_records records have taken on average so far.
  const std::size_t average = h.read_records > 0 ? static_cast<std::size_t>(h.read_bytes / h.read_records) : 256;
  std::size_t want = max_records * average + average / 4 + kRecordHeader;
  if (want > bytes) want = bytes;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (want < kRecordHeader) want = kRecordHeader;
    if (want > left) want = static_cast<std::size_t>(left);
    if (want < kRecordHeader) break;  // the end, or a cut record header
    const std::size_t base = buffer->size();
    uint8_t* out = buffer->Reserve(want);
    const std::size_t got = ReadAt(h.fd, out, want, h.offset);
    const Taken taken = TakeRecords(out, got, base, max_records, records);
    if (taken.count > 0) {
      buffer->Commit(out + taken.used);
      h.offset += taken.used;
      h.read_bytes += taken.used;
      h.read_records += taken.count;
      return taken.count;
    }
    // A first record larger than the read: once more, just big enough,
    // unless the file ends inside it.
    if (taken.odd || taken.next_length == 0 || taken.next_length > left || got < want) break;
    want = static_cast<std::size_t>(taken.next_length);
  }
  EndBlocks();
  return 0;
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
    SetTime(header, static_cast<int64_t>(h->ts.tv_sec), static_cast<int64_t>(h->ts.tv_usec));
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

#include "capture_reader.h"

#include <pcap/pcap.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace wlandec_tool {

namespace {

// libpcap reads every record with two small freads; a large stdio buffer
// makes them memory copies instead of a system call every 4 KB.
constexpr std::size_t kReadBuffer = 1 << 20;

}  // namespace

struct CaptureReader::Handle {
  // Declared first: the FILE that pcap_close closes still uses it.
  std::unique_ptr<char[]> buffer;
  pcap_t* pcap = nullptr;
  ~Handle() {
    if (pcap != nullptr) pcap_close(pcap);
  }
};

std::unique_ptr<CaptureReader> CaptureReader::Open(const std::string& path, std::string* error) {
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
  return reader;
}

CaptureReader::~CaptureReader() = default;

std::string CaptureReader::LinktypeName() const {
  const char* name = pcap_datalink_val_to_name(linktype_);
  return name != nullptr ? name : "unknown";
}

CaptureReader::Status CaptureReader::Next(PacketHeader* header, const uint8_t** bytes) {
  pcap_pkthdr* h = nullptr;
  const u_char* data = nullptr;
  const int rc = pcap_next_ex(handle_->pcap, &h, &data);
  if (rc == 1) {
    // Nanoseconds at this precision. Some writers store a fraction of a
    // second or more there; it is carried into the seconds.
    const auto fraction = static_cast<uint64_t>(h->ts.tv_usec);
    header->seconds = static_cast<int64_t>(h->ts.tv_sec) + static_cast<int64_t>(fraction / 1000000000u);
    header->nanoseconds = static_cast<uint32_t>(fraction % 1000000000u);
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
  FILE* f = pcap_file(handle_->pcap);
  if (f == nullptr) return 0;
  const long at = std::ftell(f);
  return at > 0 ? static_cast<uint64_t>(at) : 0;
}

}  // namespace wlandec_tool

#include "capture_reader.h"

#include "link_adapter.h"
#include "wlandec/capture.h"

#include <fcntl.h>
#include <pcap/pcap.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>

#include "byte_span.h"
#include "pcapng_reader.h"

namespace wlandec::capture {

namespace {

// libpcap reads every record with two small freads; a large stdio buffer
// makes them memory copies instead of a system call every 4 KB.
constexpr std::size_t kReadBuffer = 1 << 20;

constexpr std::size_t kFileHeader = 24;

// What the file is read in: a chunk holds a few hundred packets of a
// typical capture and stays in a core's cache while its batch is decoded (1
// MB chunks, read ahead on the one thread too, made stats -j1 4% slower
// than the mapping; 256 KB ones, read as they are reached, match it); a
// block longer than a chunk gets a chunk of its own size.
constexpr std::size_t kChunkSize = 256 << 10;
// The decoding threads read this many chunks ahead of the window of a
// regular file, each one a pread of its own beside the others: the copy
// from the page cache, which a single reading thread would make for every
// thread's batches one after the other, is shared out (json -j15 of 83 MB in
// the page cache: 64 ms with every copy on the reading thread, against 50 ms
// from a mapping; shared out, as fast as from the mapping). A chunk read
// ahead keeps room in front for the start of a record the window before it
// cuts: the longest record of a plain pcap block walk (a snapshot length of
// 262,144 bytes) fits; the room's pages cost memory only as far as the
// starts of records fill them.
constexpr std::size_t kAheadChunks = 8;
constexpr std::size_t kHeadroom = 264 << 10;

uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// pcapng: the section header block's type reads the same in both byte
// orders; its byte-order magic, as read in little-endian order, says which.
constexpr uint32_t kSectionHeaderType = 0x0A0D0D0A;
constexpr uint32_t kByteOrderMagic = 0x1A2B3C4D;
constexpr char kShrank[] = "the file shrank while it was read";

}  // namespace

struct CaptureReader::Handle {
  // Declared first: the FILE that pcap_close closes still uses it.
  std::unique_ptr<char[]> buffer;
  pcap_t* pcap = nullptr;
  // Where the bytes come from: a caller's buffer (the window is all of it),
  // a regular file of a size known at the opening (pread), or a pipe
  // (read, its end known once reached).
  enum class Source { kMemory, kFile, kStream };
  Source source = Source::kMemory;
  int fd = -1;
  bool owns_fd = false;
  // A caller's buffer read as a pipe would give it (tests and fuzzing).
  const uint8_t* memory = nullptr;
  std::size_t memory_size = 0;
  std::size_t memory_read = 0;
  std::size_t piece = 0;
  std::size_t chunk_size = kChunkSize;
  // The chunks so far, and the window: the file's bytes [window_base,
  // window_base + window_size), in the current chunk.
  std::vector<std::unique_ptr<Chunk>> chunks;
  Chunk* current = nullptr;
  // The reads ahead of the window, in file order from ahead_front, each
  // chunk's bytes from kHeadroom on; whoever takes one in kRequested reads
  // it, the reading thread when no decoding thread has.
  enum : int { kIdle, kRequested, kReading, kDone };
  struct Ahead {
    ChunkRef chunk;
    uint64_t offset = 0;
    std::size_t length = 0;
    std::size_t got = 0;
    int error = 0;  // errno of a read that failed
    std::atomic<int> state{kIdle};
  };
  Ahead ahead[kAheadChunks];
  std::size_t ahead_front = 0;
  std::size_t ahead_count = 0;
  uint64_t ahead_next = 0;  // where the next read ahead starts
  const uint8_t* window = nullptr;
  std::size_t window_size = 0;
  uint64_t window_base = 0;
  uint64_t end = UINT64_MAX;    // where the file ends, as far as known
  uint64_t limit = UINT64_MAX;  // the end of the part read
  std::string read_error;       // why the file could not be read on
  // The first bytes of a pipe libpcap reads, handed to it first.
  std::size_t replayed = 0;
  // The rest of such a pipe passes through stage[stage_begin, stage_end)
  // to the FILE's buffer: what has arrived can be taken in without waiting
  // for more, and what libpcap has not taken yet is all in view (the
  // FILE's buffered bytes, the first bytes not replayed, the stage), so
  // that whether its next record is whole in memory can be told before a
  // read would wait.
  std::unique_ptr<uint8_t[]> stage;
  std::size_t stage_begin = 0;
  std::size_t stage_end = 0;
  bool stage_ended = false;
  // Block reading of a plain pcap file.
  bool blocks = false;
  uint64_t walk_end = 0;  // the block walk stops here (the end of a part)
  uint32_t snapshot = 0;
  uint64_t offset = 0;  // of the next record not read
  // A pcapng file walked by the tool's reader; libpcap is not used at all.
  std::unique_ptr<PcapngWalker> pcapng;
  // Its first step, taken at the opening to know the interfaces in front
  // of the first packet, and handed out first.
  bool peeked = false;
  PcapngWalker::Step peeked_step = PcapngWalker::Step::kEnd;
  PcapngPacket peeked_packet;

  ~Handle() {
    if (pcap != nullptr) pcap_close(pcap);
    if (owns_fd) ::close(fd);
  }

  // Some bytes of a pipe (or of a buffer read as one): 0 at its end, -1
  // with errno.
  ssize_t ReadSome(uint8_t* to, std::size_t room) {
    if (memory != nullptr) {
      const std::size_t n = std::min({room, piece, memory_size - memory_read});
      if (n > 0) std::memcpy(to, memory + memory_read, n);
      memory_read += n;
      return static_cast<ssize_t>(n);
    }
    return ::read(fd, to, room);
  }
  // Reads what the pipe gives behind the staged bytes (moved to the front
  // first): their count, 0 at the end, -1 with errno.
  ssize_t ReadStage() {
    if (stage_begin > 0) {
      std::memmove(stage.get(), stage.get() + stage_begin, stage_end - stage_begin);
      stage_end -= stage_begin;
      stage_begin = 0;
    }
    for (;;) {
      const ssize_t n = ReadSome(stage.get() + stage_end, kReadBuffer - stage_end);
      if (n > 0) stage_end += static_cast<std::size_t>(n);
      if (n == 0) stage_ended = true;
      if (n >= 0 || errno != EINTR) return n;
    }
  }

  void Read(Ahead* a) const {
    a->got = 0;
    a->error = 0;
    while (a->got < a->length) {
      const ssize_t n = ::pread(fd, a->chunk.get()->bytes_.get() + kHeadroom + a->got, a->length - a->got,
                                static_cast<off_t>(a->offset + a->got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        a->error = n < 0 ? errno : 0;
        break;
      }
      a->got += static_cast<std::size_t>(n);
    }
    a->state.store(kDone, std::memory_order_release);
  }
  // Makes sure the read ahead is done, reading it here when nobody took it.
  void Await(Ahead* a) const {
    int requested = kRequested;
    if (a->state.compare_exchange_strong(requested, kReading, std::memory_order_acquire)) {
      Read(a);
      return;
    }
    while (a->state.load(std::memory_order_acquire) != kDone) std::this_thread::yield();
  }

  // Whether the window holds the file's bytes from offset on, and how many.
  bool Holds(uint64_t at) const { return at >= window_base && at - window_base <= window_size; }
  std::size_t Left(uint64_t at) const { return window_size - static_cast<std::size_t>(at - window_base); }
  const uint8_t* At(uint64_t at) const { return window + (at - window_base); }
};

// libpcap reading a pipe whose first bytes the reader has taken already:
// those first, then the rest of the pipe.
FILE* CaptureReader::ReplayFile(Handle* handle) {
  cookie_io_functions_t functions{};
  functions.read = [](void* cookie, char* to, std::size_t size) -> ssize_t {
    auto* h = static_cast<Handle*>(cookie);
    if (h->replayed < h->window_size) {
      const std::size_t n = std::min(size, h->window_size - h->replayed);
      std::memcpy(to, h->window + h->replayed, n);
      h->replayed += n;
      return static_cast<ssize_t>(n);
    }
    if (h->stage == nullptr) {
      for (;;) {
        const ssize_t n = h->ReadSome(reinterpret_cast<uint8_t*>(to), size);
        if (n >= 0 || errno != EINTR) return n;
      }
    }
    if (h->stage_begin == h->stage_end) {
      h->stage_begin = h->stage_end = 0;
      const ssize_t n = h->ReadStage();
      if (n <= 0) return n;
    }
    const std::size_t n = std::min(size, h->stage_end - h->stage_begin);
    std::memcpy(to, h->stage.get() + h->stage_begin, n);
    h->stage_begin += n;
    return static_cast<ssize_t>(n);
  };
  return fopencookie(handle, "rb", functions);
}

std::unique_ptr<CaptureReader> CaptureReader::Open(const std::string& path, std::string* error, bool only_libpcap,
                                                   int* open_errno) {
  if (open_errno != nullptr) *open_errno = 0;
  std::unique_ptr<CaptureReader> reader(new CaptureReader());
  reader->handle_ = std::make_unique<Handle>();
  Handle& h = *reader->handle_;
  const bool standard_input = path == "-";
  h.fd = standard_input ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (h.fd < 0) {
    const int failed = errno;
    if (open_errno != nullptr) *open_errno = failed;
    *error = std::strerror(failed);
    return nullptr;
  }
  h.owns_fd = !standard_input;
  h.source = Handle::Source::kStream;
  struct stat st {};
  if (fstat(h.fd, &st) == 0) {
    reader->has_identity_ = true;
    reader->device_ = static_cast<uint64_t>(st.st_dev);
    reader->inode_ = static_cast<uint64_t>(st.st_ino);
    if (!standard_input && S_ISREG(st.st_mode)) {
      h.source = Handle::Source::kFile;
      reader->size_ = h.end = static_cast<uint64_t>(st.st_size);
      posix_fadvise(h.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
  }
  if (!reader->Fill(0, static_cast<std::size_t>(std::min<uint64_t>(12, h.end))) && !h.read_error.empty()) {
    *error = h.read_error;
    return nullptr;
  }
  // A pcapng file of our own reading: every interface with its own link type.
  if (PcapngWalker::Looks(h.window, h.window_size)) {
    if (!reader->StartPcapng(error)) return nullptr;
    return reader;
  }
  FILE* file = nullptr;
  if (h.source == Handle::Source::kFile) {
    // libpcap's own descriptor of the file: its reading moves its offset,
    // which the chunks' reading does not use.
    const int copy = ::fcntl(h.fd, F_DUPFD_CLOEXEC, 0);
    file = copy >= 0 ? ::fdopen(copy, "rb") : nullptr;
    if (file == nullptr && copy >= 0) ::close(copy);
  } else {
    file = ReplayFile(&h);
  }
  if (file == nullptr) {
    *error = std::strerror(errno);
    return nullptr;
  }
  if (!reader->StartLibpcap(file, only_libpcap, error)) return nullptr;
  return reader;
}

std::unique_ptr<CaptureReader> CaptureReader::OpenBuffer(const uint8_t* data, std::size_t size, std::string* error,
                                                         bool only_libpcap, std::size_t piece, std::size_t chunk) {
  std::unique_ptr<CaptureReader> reader(new CaptureReader());
  reader->handle_ = std::make_unique<Handle>();
  Handle& h = *reader->handle_;
  if (piece > 0) {
    h.source = Handle::Source::kStream;
    h.memory = size > 0 ? data : reinterpret_cast<const uint8_t*>("");
    h.memory_size = size;
    h.piece = piece;
    if (chunk > 0) h.chunk_size = chunk;
    reader->Fill(0, 12);
  } else {
    reader->size_ = size;
    h.window = data;
    h.window_size = size;
    h.end = size;
  }
  if (PcapngWalker::Looks(h.window, h.window_size)) {
    if (!reader->StartPcapng(error)) return nullptr;
    return reader;
  }
  FILE* file = nullptr;
  if (piece > 0) {
    file = ReplayFile(&h);
  } else {
    // fmemopen of no bytes fails; libpcap then reports an empty file itself.
    static const uint8_t kNothing[1] = {0};
    file = fmemopen(const_cast<uint8_t*>(size > 0 ? data : kNothing), size > 0 ? size : 1, "rb");
    if (file != nullptr && size == 0) std::fgetc(file);  // at its end at once
  }
  if (file == nullptr) {
    *error = std::strerror(errno);
    return nullptr;
  }
  if (!reader->StartLibpcap(file, only_libpcap, error)) return nullptr;
  return reader;
}

bool CaptureReader::StartLibpcap(FILE* file, bool only_libpcap, std::string* error) {
  Handle& h = *handle_;
  char errbuf[PCAP_ERRBUF_SIZE] = "";
  if (h.source == Handle::Source::kStream) h.stage.reset(new uint8_t[kReadBuffer]);
  h.buffer.reset(new char[kReadBuffer]);
  std::setvbuf(file, h.buffer.get(), _IOFBF, kReadBuffer);
  // libpcap owns the FILE once the open succeeds; pcap_close closes it.
  pcap_t* pcap = pcap_fopen_offline_with_tstamp_precision(file, PCAP_TSTAMP_PRECISION_NANO, errbuf);
  if (pcap == nullptr) {
    std::fclose(file);
    *error = errbuf;
    return false;
  }
  h.pcap = pcap;
  pcap_format_ = pcap_major_version(pcap) == 2;
  link_.linktype = pcap_datalink(pcap);
  linktypes_.push_back(link_.linktype);
  if (!only_libpcap && h.source != Handle::Source::kStream) StartBlocks();
  return true;
}

Chunk* CaptureReader::FreeChunk(std::size_t capacity) {
  Handle& h = *handle_;
  Chunk* spare = nullptr;
  for (const std::unique_ptr<Chunk>& c : h.chunks) {
    if (c.get() != h.current && !c->held()) {
      spare = c.get();
      break;
    }
  }
  if (spare == nullptr) {
    auto* c = new (std::nothrow) Chunk;
    if (c == nullptr) return nullptr;
    h.chunks.emplace_back(c);
    spare = c;
  }
  // A chunk grown for one long block goes back to the usual size.
  const std::size_t usual = h.chunk_size + kHeadroom;
  if (spare->capacity_ < capacity || (spare->capacity_ > usual && capacity <= usual)) {
    spare->bytes_.reset(new (std::nothrow) uint8_t[capacity]);
    spare->capacity_ = spare->bytes_ ? capacity : 0;
    if (!spare->bytes_) return nullptr;
  }
  return spare;
}

// A regular file is read a whole chunk at a time, to the size it had when it
// was opened: reading less means it shrank. A pipe is read as far as the
// bytes wanted, as it gives them.
bool CaptureReader::ReadMore(std::size_t bytes) {
  Handle& h = *handle_;
  Chunk& c = *h.current;
  const auto lead = static_cast<std::size_t>(h.window - c.bytes_.get());
  const uint64_t wanted = h.window_base + bytes;
  for (;;) {
    const uint64_t reached = h.window_base + h.window_size;
    const std::size_t room = c.capacity_ - lead - h.window_size;
    if (room == 0 || reached >= h.end) break;
    if (h.source == Handle::Source::kStream && reached >= wanted) break;
    uint8_t* to = c.bytes_.get() + lead + h.window_size;
    ssize_t n = 0;
    if (h.source == Handle::Source::kFile) {
      n = ::pread(h.fd, to, static_cast<std::size_t>(std::min<uint64_t>(room, h.end - reached)),
                  static_cast<off_t>(reached));
    } else {
      n = h.ReadSome(to, room);
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      h.read_error = std::string("reading at offset ") + std::to_string(reached) + ": " + std::strerror(errno);
      break;
    }
    if (n == 0) {
      if (h.source == Handle::Source::kFile) {
        h.read_error = kShrank;
        break;
      }
      h.end = reached;
      break;
    }
    h.window_size += static_cast<std::size_t>(n);
  }
  return h.window_base + h.window_size >= wanted;
}

void CaptureReader::RequestAhead() {
  Handle& h = *handle_;
  while (h.ahead_count < kAheadChunks && h.ahead_next < h.end) {
    Chunk* chunk = FreeChunk(h.chunk_size + kHeadroom);
    if (chunk == nullptr) return;
    Handle::Ahead& a = h.ahead[(h.ahead_front + h.ahead_count) % kAheadChunks];
    a.chunk = ChunkRef(chunk);
    a.offset = h.ahead_next;
    a.length = static_cast<std::size_t>(std::min<uint64_t>(h.chunk_size, h.end - h.ahead_next));
    a.state.store(Handle::kRequested, std::memory_order_release);
    h.ahead_next += a.length;
    ++h.ahead_count;
  }
}

void CaptureReader::DropAhead() {
  Handle& h = *handle_;
  for (; h.ahead_count > 0; --h.ahead_count, h.ahead_front = (h.ahead_front + 1) % kAheadChunks) {
    Handle::Ahead& a = h.ahead[h.ahead_front];
    int requested = Handle::kRequested;
    if (!a.state.compare_exchange_strong(requested, Handle::kIdle, std::memory_order_acquire)) {
      while (a.state.load(std::memory_order_acquire) != Handle::kDone) std::this_thread::yield();
    }
    a.chunk = ChunkRef();
    a.state.store(Handle::kIdle, std::memory_order_relaxed);
  }
}

void CaptureReader::ReadAhead() {
  Handle& h = *handle_;
  if (h.source != Handle::Source::kFile) return;
  for (Handle::Ahead& a : h.ahead) {
    int requested = Handle::kRequested;
    if (a.state.compare_exchange_strong(requested, Handle::kReading, std::memory_order_acquire)) {
      h.Read(&a);
      return;
    }
  }
}

bool CaptureReader::TakeAhead(uint64_t offset, std::size_t bytes) {
  Handle& h = *handle_;
  if (h.ahead_count == 0) return false;
  Handle::Ahead& a = h.ahead[h.ahead_front];
  const uint64_t window_end = h.window_base + h.window_size;
  // The next read ahead goes on from the window, and what the window holds
  // of the bytes wanted fits in front of it.
  if (!h.Holds(offset) || a.offset != window_end || window_end - offset > kHeadroom ||
      offset + bytes > a.offset + a.length) {
    DropAhead();
    return false;
  }
  h.Await(&a);
  Chunk* chunk = a.chunk.get();
  const std::size_t keep = h.Left(offset);
  uint8_t* start = chunk->bytes_.get() + kHeadroom - keep;
  if (keep > 0) std::memcpy(start, h.At(offset), keep);
  h.current = chunk;
  h.window = start;
  h.window_base = offset;
  h.window_size = keep + a.got;
  if (a.got < a.length) {
    h.read_error = a.error != 0 ? std::string("reading at offset ") + std::to_string(a.offset + a.got) + ": " +
                                      std::strerror(a.error)
                                : kShrank;
  }
  a.chunk = ChunkRef();
  a.state.store(Handle::kIdle, std::memory_order_relaxed);
  h.ahead_front = (h.ahead_front + 1) % kAheadChunks;
  --h.ahead_count;
  if (h.read_error.empty()) RequestAhead();
  return true;
}

bool CaptureReader::Fill(uint64_t offset, std::size_t bytes) {
  Handle& h = *handle_;
  for (;;) {
    if (h.Holds(offset) && h.Left(offset) >= bytes) return true;
    if (!h.read_error.empty() || h.source == Handle::Source::kMemory) return false;
    if (offset > h.end || h.end - offset < bytes) return false;
    if (h.source == Handle::Source::kFile && TakeAhead(offset, bytes)) continue;
    const bool inside = h.Holds(offset);
    if (!inside && h.source == Handle::Source::kStream) {
      h.read_error = "offset " + std::to_string(offset) + " is behind the reading of a pipe";
      return false;
    }
    const std::size_t keep = inside ? h.Left(offset) : 0;
    const std::size_t from =
        inside && h.current != nullptr ? static_cast<std::size_t>(h.At(offset) - h.current->bytes_.get()) : 0;
    // A refill of the window, not the first read: reads ahead from there on.
    const bool refill = h.window_size > 0;
    // The bytes from offset on fit the current chunk: it is read on into.
    if (!inside || h.current == nullptr || from + bytes > h.current->capacity_) {
      // A pipe's long block grows its chunk as its bytes come, never
      // ahead of them.
      std::size_t capacity = std::max(h.chunk_size + kHeadroom, bytes);
      if (h.source == Handle::Source::kStream && bytes > h.chunk_size)
        capacity = std::max(h.chunk_size, std::min(bytes, 2 * keep));
      Chunk* chunk = FreeChunk(capacity);
      if (chunk == nullptr) {
        h.read_error = "no memory for a chunk of " + std::to_string(capacity) + " bytes";
        return false;
      }
      if (keep > 0) std::memcpy(chunk->bytes_.get(), h.At(offset), keep);
      h.current = chunk;
      h.window = chunk->bytes_.get();
      h.window_base = offset;
      h.window_size = keep;
    }
    const std::size_t have = h.window_size;
    const bool read = ReadMore(static_cast<std::size_t>(offset - h.window_base) + bytes);
    if (refill && h.source == Handle::Source::kFile && h.read_error.empty()) {
      h.ahead_next = h.window_base + h.window_size;
      RequestAhead();
    }
    if (read) return true;
    // A pipe that ended, an error, or a chunk too small for a pipe's block.
    if (!h.read_error.empty() || h.window_base + h.window_size >= h.end) return false;
    if (h.window_size == have && h.window_size < h.current->capacity_) return false;
  }
}

bool CaptureReader::StartPcapng(std::string* error) {
  Handle& h = *handle_;
  pcap_format_ = false;
  // A file of no 802.11 interface is refused at once, and only such a file:
  // an 802.11 interface may be described after other interfaces' packets,
  // or in a later section. A file (a pipe cannot be read twice) is walked
  // on through its descriptions by a walker of its own while none is known
  // yet (nearly every capture describes its 802.11 interface first), up to
  // the first one; damage ends that walk, the reading reports it in its
  // place.
  if (h.source != Handle::Source::kStream) {
    PcapngWalker first(nullptr, 0);
    PcapngPacket packet;
    const std::string kept = error_;
    std::size_t looked = 0;
    PcapngWalker::Step step = PcapngWalker::Step::kPacket;
    while (!TakeLinktypes(first.interfaces(), &looked) && step == PcapngWalker::Step::kPacket)
      step = Walk(&first, &packet);
    error_ = kept;
  }
  if (!Peek(error)) return false;
  if (h.source == Handle::Source::kStream) {
    std::size_t looked = 0;
    TakeLinktypes(h.pcapng->interfaces(), &looked);
  }
  return true;
}

bool CaptureReader::TakeLinktypes(const PcapngInterfaces& interfaces, std::size_t* looked) {
  bool adapted = false;
  for (; *looked < interfaces.size(); ++*looked) {
    const int linktype = interfaces[*looked].linktype;
    adapted = adapted || Adaptable(linktype);
    bool listed = false;
    for (const int have : linktypes_) listed = listed || have == linktype;
    if (!listed) linktypes_.push_back(linktype);
  }
  return adapted;
}

bool CaptureReader::Peek(std::string* error) {
  Handle& h = *handle_;
  if (!h.pcapng) h.pcapng = std::make_unique<PcapngWalker>(nullptr, 0);
  // The interfaces described in front of the first packet are known before
  // anything is read: a file of no 802.11 interface is refused at once.
  h.peeked_step = Walk(h.pcapng.get(), &h.peeked_packet);
  h.peeked = true;
  if (h.peeked_step == PcapngWalker::Step::kDamaged && h.pcapng->offset() == 0) {
    *error = error_;
    return false;
  }
  return true;
}

PcapngWalker::Step CaptureReader::Walk(PcapngWalker* walker, PcapngPacket* packet) {
  Handle& h = *handle_;
  for (;;) {
    // Another walk (an index) may have moved the window away.
    if (!h.Holds(walker->offset())) Fill(walker->offset(), 0);
    if (!h.Holds(walker->offset())) {
      error_ = h.read_error.empty() ? "offset " + std::to_string(walker->offset()) + " cannot be read" : h.read_error;
      return PcapngWalker::Step::kDamaged;
    }
    walker->SetWindow(h.window, h.window_size, h.window_base, std::min(h.end, h.limit));
    const PcapngWalker::Step step = walker->Next(packet);
    if (step == PcapngWalker::Step::kDamaged) error_ = walker->error();
    if (step != PcapngWalker::Step::kMore) return step;
    const std::size_t held = h.window_size;
    const uint64_t end = h.end;
    if (!Fill(walker->offset(), walker->wanted()) &&
        (!h.read_error.empty() || (held == h.window_size && end == h.end))) {
      error_ =
          h.read_error.empty() ? "the reading stopped at offset " + std::to_string(walker->offset()) : h.read_error;
      return PcapngWalker::Step::kDamaged;
    }
  }
}

// A walk of a part that stopped at a block the part's end cuts but the
// file holds whole: that block is the next part's, and the part ends in
// front of it. Walked again to the file's end by a walker of its own.
bool CaptureReader::CutByPartEnd(const PcapngWalker& part) {
  Handle& h = *handle_;
  if (h.limit >= h.end) return false;
  const uint64_t limit = h.limit;
  const std::string error = error_;
  h.limit = UINT64_MAX;
  // Its window is set before its first step.
  PcapngWalker whole(nullptr, static_cast<std::size_t>(h.end), part.state());
  PcapngPacket packet;
  const bool cut = Walk(&whole, &packet) != PcapngWalker::Step::kDamaged || whole.offset() != part.offset();
  h.limit = limit;
  error_ = error;
  return cut;
}

bool CaptureReader::bytes_stable() const { return handle_->pcapng != nullptr; }

Chunk* CaptureReader::chunk() const { return handle_->current; }

CaptureReader::Status CaptureReader::NextPcapng(PacketHeader* header, const uint8_t** bytes) {
  Handle& h = *handle_;
  PcapngWalker& w = *h.pcapng;
  PcapngPacket p;
  PcapngWalker::Step step;
  if (h.peeked) {
    h.peeked = false;
    step = h.peeked_step;
    p = h.peeked_packet;
  } else {
    step = Walk(&w, &p);
  }
  if (step == PcapngWalker::Step::kEnd) return Status::kEnd;
  if (step == PcapngWalker::Step::kDamaged && CutByPartEnd(w)) return Status::kEnd;
  if (step != PcapngWalker::Step::kPacket) return Status::kDamaged;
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
  if (h.window_base != 0 || h.window_size < kFileHeader) return;
  // The magic number says the byte order and the timestamps' unit.
  const uint8_t* header = h.window;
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
  h.walk_end = h.end;
  h.blocks = true;
}

void CaptureReader::EndBlocks() {
  Handle& h = *handle_;
  if (!h.blocks) return;
  h.blocks = false;
  // What the file could not give, libpcap could not read either.
  if (!h.read_error.empty()) {
    failed_ = true;
    error_ = h.read_error;
    return;
  }
  if (h.pcap == nullptr) return;
  if (std::fseek(pcap_file(h.pcap), static_cast<long>(h.offset), SEEK_SET) != 0) {
    failed_ = true;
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
    if (size - span.size - kHeader < captured) break;  // the window ends inside it
    if (!estimate.Add(&span.estimate, captured, span.count == 0)) break;
    span.size += kHeader + captured;
    ++span.count;
  }
  return span;
}

bool CaptureReader::ReadBlock(std::size_t max_records, const OutputEstimate& estimate, RecordSpan* span) {
  Handle& h = *handle_;
  if (!h.blocks || max_records == 0) return false;
  constexpr std::size_t kHeader = RecordFormat::kHeaderSize;
  *span = RecordSpan{};
  for (;;) {
    const uint64_t at = h.offset;
    if (!h.Holds(at) && !Fill(at, 0)) break;
    const uint64_t window_end = std::min(h.window_base + h.window_size, h.walk_end);
    const std::size_t left = at < window_end ? static_cast<std::size_t>(window_end - at) : 0;
    *span = Walk(h.At(at), left, max_records, estimate);
    span->chunk = h.current;
    if (span->count > 0) break;
    // The window ends inside the next record: on to a window that holds it,
    // when the file (or the part) does.
    if (h.walk_end - at < kHeader) break;
    std::size_t wanted = kHeader;
    if (left >= kHeader) {
      const uint32_t captured = format_.Word(h.At(at), 2);
      if (captured > h.snapshot || h.walk_end - at - kHeader < captured || left >= kHeader + captured) break;
      wanted += captured;
    }
    if (!Fill(at, wanted)) break;
  }
  h.offset += span->size;
  if (span->count == 0) EndBlocks();
  return span->count > 0;
}

bool CaptureReader::pcapng_blocks() const { return handle_->pcapng != nullptr; }

const PcapngInterfaces& CaptureReader::pcapng_interfaces() const { return handle_->pcapng->interfaces(); }

std::size_t CaptureReader::interface_count() const {
  if (handle_->pcapng) return handle_->pcapng->interfaces().size();
  return handle_->pcap != nullptr ? 1 : 0;
}

CaptureInterface CaptureReader::interface(std::size_t i) const {
  if (!handle_->pcapng) return link_;
  const PcapngInterface& described = handle_->pcapng->interfaces()[i];
  return {described.linktype, described.fcs_length};
}

bool CaptureReader::ReadPcapngBlock(std::size_t max_records, const OutputEstimate& estimate,
                                    std::size_t interface_limit, RecordSpan* span) {
  Handle& h = *handle_;
  PcapngWalker* w = h.pcapng.get();
  if (w == nullptr || max_records == 0 || h.peeked) return false;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const uint64_t at = w->offset();
    if (!h.Holds(at) && !Fill(at, 0)) return false;
    w->SetWindow(h.window, h.window_size, h.window_base, std::min(h.end, h.limit));
    *span = RecordSpan{};
    span->pcapng = true;
    span->big_endian = w->big_endian();
    span->first_interface = w->section_first_interface();
    span->data = h.At(at);
    span->chunk = h.current;
    const PcapngWalker::Skim skim = w->SkimPackets(max_records, interface_limit, [&](uint32_t captured, bool first) {
      return estimate.Add(&span->estimate, captured, first);
    });
    span->count = skim.count;
    span->size = skim.size;
    if (skim.count > 0) return true;
    // An enhanced packet block the window cuts: on to a window that holds
    // it; anything else is Next's to read.
    const ByteSpan ahead(h.At(at), h.Left(at));
    const auto word = [&](std::size_t i) { return w->big_endian() ? ahead.be32(i) : ahead.le32(i); };
    const uint64_t left = std::min(h.end, h.limit) - at;
    std::size_t wanted = kEnhancedPacketFixed + 4;
    if (ahead.holds(0, 8)) {
      if (word(0) != 6) return false;
      wanted = std::max<std::size_t>(wanted, word(4));
    }
    if (ahead.size() >= wanted || left < wanted || !Fill(at, wanted)) return false;
  }
  return false;
}

bool CaptureReader::SetRange(uint64_t start, uint64_t end, std::string* error) {
  Handle& h = *handle_;
  if (start == 0 && end == 0) return true;
  if (h.source == Handle::Source::kStream || (!h.blocks && h.pcapng == nullptr)) {
    *error = "a part can be read only from a regular pcap or pcapng file";
    return false;
  }
  const uint64_t file_end = h.end;
  if (end == 0 || end > file_end) end = file_end;
  if (start > end) {
    *error = "start_offset " + std::to_string(start) + " is past the part's end " + std::to_string(end);
    return false;
  }
  end_ = end;
  if (h.pcapng) {
    // The interfaces described before the part are the part's too: the
    // walk from the start takes them in.
    h.limit = end;
    h.pcapng = std::make_unique<PcapngWalker>(nullptr, 0);
    h.peeked = false;
    PcapngPacket p;
    PcapngWalker::Step step = PcapngWalker::Step::kPacket;
    while (h.pcapng->offset() < start && (step = Walk(h.pcapng.get(), &p)) == PcapngWalker::Step::kPacket) {
    }
    if (step == PcapngWalker::Step::kDamaged && h.pcapng->offset() != start && !CutByPartEnd(*h.pcapng)) {
      *error = error_;
      return false;
    }
    // Those described in front of the part's first packet too, read ahead
    // as at the opening of a whole file. An end inside the section header
    // leaves no section to read, as an end inside a pcap file's header.
    if (Peek(error)) return true;
    if (h.pcapng->offset() == 0 && CutByPartEnd(*h.pcapng))
      *error = "end_offset " + std::to_string(end) + " lies inside the section header block at the file's start";
    return false;
  }
  if (start < kFileHeader) start = kFileHeader;
  if (end < start) {
    *error = "end_offset " + std::to_string(end) + " lies inside the file header: the records start at " +
             std::to_string(kFileHeader);
    return false;
  }
  h.offset = start;
  h.walk_end = end;
  return true;
}

bool CaptureReader::Index(uint64_t every, std::vector<IndexEntry>* entries, uint64_t* frames, std::string* error) {
  Handle& h = *handle_;
  *frames = 0;
  if (h.pcapng) {
    PcapngWalker w(nullptr, 0);
    PcapngPacket p;
    for (;;) {
      const uint64_t at = w.offset();
      const PcapngWalker::Step step = Walk(&w, &p);
      if (step != PcapngWalker::Step::kPacket) break;
      // A part that starts here finds the packet's block first, or the
      // descriptions in front of it.
      if (*frames % every == 0) entries->push_back({at, *frames + 1});
      ++*frames;
    }
    if (!h.read_error.empty()) {
      *error = h.read_error;
      return false;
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
    if (!Fill(at, kHeader)) break;
    const uint32_t captured = format_.Word(h.At(at), 2);
    if (h.walk_end - at - kHeader < captured) break;
    if (*frames % every == 0) entries->push_back({at, *frames + 1});
    ++*frames;
    at += kHeader + captured;
  }
  if (!h.read_error.empty()) {
    *error = h.read_error;
    return false;
  }
  return true;
}

CaptureReader::~CaptureReader() = default;

}  // namespace wlandec::capture

extern "C" const char* wlandec_linktype_name(int linktype) {
  const char* name = pcap_datalink_val_to_name(linktype);
  return name != nullptr ? name : "unknown";
}

extern "C" int wlandec_linktype_adapted(int linktype) { return wlandec::capture::Adaptable(linktype) ? 1 : 0; }

namespace wlandec::capture {

std::string CaptureReader::LinktypeName(int linktype) { return wlandec_linktype_name(linktype); }

CaptureReader::Status CaptureReader::Next(PacketHeader* header, const uint8_t** bytes) {
  if (handle_->pcapng) return NextPcapng(header, bytes);
  pcap_pkthdr* h = nullptr;
  const u_char* data = nullptr;
  EndBlocks();
  if (failed_) return Status::kDamaged;
  if (end_ != 0 && position() >= end_) return Status::kEnd;
  const int rc = pcap_next_ex(handle_->pcap, &h, &data);
  // A record the part's end cuts is the next part's.
  if (rc == 1 && end_ != 0 && position() > end_) return Status::kEnd;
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

bool CaptureReader::NextHeld() const {
  const Handle& h = *handle_;
  if (h.pcapng) {
    if (h.peeked) return true;
    const uint64_t at = h.pcapng->offset();
    if (!h.Holds(at)) return false;
    const ByteSpan block(h.At(at), h.Left(at));
    // A section header says its byte order itself, after its length.
    const bool big_endian =
        block.le32(0) == kSectionHeaderType ? block.le32(8) != kByteOrderMagic : h.pcapng->big_endian();
    const uint32_t length = big_endian ? block.be32(4) : block.le32(4);
    return block.holds(0, 12) && length >= 12 && block.size() >= length;
  }
  if (h.stage == nullptr || h.pcap == nullptr) return false;
  // libpcap's next record: a header and the bytes it counts, in what the
  // FILE has buffered (glibc's get area, as gnulib's freadahead reads it),
  // then in the first bytes of the pipe not replayed yet, then in the
  // stage. A file header of another kind than the common one (whose
  // records are read by libpcap alone) never counts as held.
  const FILE* file = pcap_file(h.pcap);
  const auto* buffered = reinterpret_cast<const uint8_t*>(file->_IO_read_ptr);
  const std::size_t in_file = buffered != nullptr && file->_IO_read_end > file->_IO_read_ptr
                                  ? static_cast<std::size_t>(file->_IO_read_end - file->_IO_read_ptr)
                                  : 0;
  const std::size_t replay = h.replayed < h.window_size ? h.window_size - h.replayed : 0;
  const std::size_t staged = h.stage_end - h.stage_begin;
  const std::size_t held = in_file + replay + staged;
  const auto byte = [&](std::size_t i) -> uint32_t {
    if (i < in_file) return buffered[i];
    i -= in_file;
    if (i < replay) return h.window[h.replayed + i];
    i -= replay;
    return i < staged ? h.stage[h.stage_begin + i] : 0;
  };
  if (h.window_size < 4 || held < RecordFormat::kHeaderSize) return false;
  bool big_endian = false;
  switch (Le32(h.window)) {
    case 0xA1B2C3D4:
    case 0xA1B23C4D: break;
    case 0xD4C3B2A1:
    case 0x4D3CB2A1: big_endian = true; break;
    default: return false;
  }
  uint32_t captured = 0;
  for (std::size_t i = 0; i < 4; ++i) captured |= byte(8 + (big_endian ? 3 - i : i)) << (8 * i);
  return held - RecordFormat::kHeaderSize >= captured;
}

bool CaptureReader::TakeArrived() {
  Handle& h = *handle_;
  if (h.pcapng) {
    const uint64_t at = h.pcapng->offset();
    if (!h.Holds(at)) return false;
    const std::size_t held = h.Left(at);
    // One more byte than the window holds: one read, of whatever came.
    Fill(at, held + 1);
    return h.read_error.empty() && h.end == UINT64_MAX && h.Holds(at) && h.Left(at) > held;
  }
  if (h.stage == nullptr || h.stage_ended || h.stage_end - h.stage_begin == kReadBuffer) return false;
  return h.ReadStage() > 0;
}

bool CaptureReader::reads_pipe() const { return handle_->source == Handle::Source::kStream; }

bool CaptureReader::Stalls(int timeout_ms) {
  Handle& h = *handle_;
  if (h.source != Handle::Source::kStream) return false;
  for (;;) {
    if (!h.read_error.empty() || h.end != UINT64_MAX || h.stage_ended || NextHeld()) return false;
    // A buffer read as a pipe has its next piece (or its end) at once.
    if (h.memory != nullptr) {
      if (!TakeArrived()) return false;
      continue;
    }
    pollfd wait{h.fd, POLLIN, 0};
    const int ready = ::poll(&wait, 1, timeout_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) return true;
    // An error or the end is the next read's to find.
    if (ready < 0 || (wait.revents & POLLIN) == 0 || !TakeArrived()) return false;
  }
}

uint64_t CaptureReader::position() const {
  if (handle_->pcapng) return handle_->pcapng->offset();
  if (handle_->pcap == nullptr) return 0;
  if (handle_->blocks) return handle_->offset;
  FILE* f = pcap_file(handle_->pcap);
  if (f == nullptr) return 0;
  const long at = std::ftell(f);
  return at > 0 ? static_cast<uint64_t>(at) : 0;
}

}  // namespace wlandec::capture

// pcap and pcapng files, packet by packet.
//
// The file is read into chunks of the reader's own memory (pread on a
// regular file, read on a pipe or standard input), never mapped: a file
// that shrinks, an I/O error or a network file system that goes away is
// damage of this reader only, with the system's reason, never a signal.
// Packets are decoded where the chunk holds them: a batch holds the chunks
// its packets lie in, and the reader fills a chunk again once nothing holds
// it, so that memory follows the batches in flight, not the file.
//
// A plain pcap file (version 2.4, a regular file) is also read a block of
// whole records at a time from the chunks: the reading thread only walks
// the record headers. libpcap opens every pcap file, and reads every record
// a plain block read does not take (a cut record, or one longer than the
// snapshot length), with its own checks and messages, from that record to
// the end of the file; it reads plain pcap from pipes and standard input,
// and under --libpcap. A pcapng file is walked block by block from the
// chunks by the tool's own reader, whatever the link types of its
// interfaces, wherever it comes from: every way of reading it agrees.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pcapng_reader.h"

namespace wlandec::capture {

// What a packet's record says besides its bytes.
struct PacketHeader {
  // pcap seconds are 32-bit unsigned; pcapng's a signed 64-bit count in two's
  // complement (an if_tsoffset may take them before 1970).
  uint64_t seconds = 0;
  uint32_t nanoseconds = 0;
  uint32_t captured = 0;   // bytes in the file
  uint32_t original = 0;   // bytes on the air (the capture may have cut the rest)
  uint32_t interface = 0;  // the reader's interface the packet was captured on
  uint8_t notes = 0;       // kNote... bits: what was odd about the record
};

// The record's fraction of a second was at or beyond its unit's second; it
// is carried into the seconds.
constexpr uint8_t kNoteBadFraction = 0x1;
// The record's original length was below its captured length; it is taken
// as the captured length.
constexpr uint8_t kNoteShortOriginal = 0x2;
// The record carries no time (a pcapng simple packet or custom block): its
// time reads 0 and is nobody's first or last.
constexpr uint8_t kNoteNoTime = 0x4;
// Its interface's time unit does not fit 64 bits (pcapng if_tsresol): no
// time either (kNoteNoTime is set too).
constexpr uint8_t kNoteTimeUnreadable = 0x8;
// A pcapng custom block: numbered as a frame, never shown as one.
constexpr uint8_t kNoteCustom = 0x10;
// The record says itself whether its frame ends in an FCS (pcapng epb_flags),
// whatever its interface's verdict.
constexpr uint8_t kNoteFcs = 0x20;
constexpr uint8_t kNoteNoFcs = 0x40;

// The notes of a pcapng packet's own FCS length (-1: it does not say): an
// FCS length of 4 octets is the 802.11 CRC-32, any other is none of it, as
// with if_fcslen.
inline uint8_t FcsNotes(int fcs_length) {
  return fcs_length < 0 ? uint8_t{0} : fcs_length == 4 ? kNoteFcs : kNoteNoFcs;
}

// A fraction of fraction_limit units a second, converted to nanoseconds by
// scale, with what lies beyond a second carried into the seconds (wrapping,
// like the unsigned seconds themselves).
inline void SetPacketTime(PacketHeader* header, uint64_t seconds, uint64_t fraction, uint64_t fraction_limit,
                          uint64_t scale) {
  if (fraction >= fraction_limit) header->notes |= kNoteBadFraction;
  header->seconds = seconds + fraction / fraction_limit;
  header->nanoseconds = static_cast<uint32_t>((fraction % fraction_limit) * scale);
}

// The original length is never below what was captured of it.
inline void SetPacketLengths(PacketHeader* header, uint32_t captured, uint32_t original) {
  header->captured = captured;
  header->original = original;
  if (original < captured) {
    header->original = captured;
    header->notes |= kNoteShortOriginal;
  }
}

// How a plain pcap file's record headers read: byte order and timestamp
// unit, from the file's magic number.
struct RecordFormat {
  static constexpr std::size_t kHeaderSize = 16;
  bool big_endian = false;
  bool nanoseconds = false;

  uint32_t Word(const uint8_t* header, int i) const {
    const uint8_t* p = header + 4 * i;
    return big_endian ? (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]}
                      : uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
  }
  PacketHeader Parse(const uint8_t* header) const {
    PacketHeader h;
    if (nanoseconds)
      SetPacketTime(&h, Word(header, 0), Word(header, 1), 1000000000u, 1);
    else
      SetPacketTime(&h, Word(header, 0), Word(header, 1), 1000000u, 1000);
    SetPacketLengths(&h, Word(header, 2), Word(header, 3));
    return h;
  }
};

// A link the packets were captured on: a pcap file has one, a pcapng file
// one per interface description.
struct CaptureInterface {
  int linktype = 0;
  int fcs_length = -1;  // bytes of FCS its frames end in, -1 when the file does not say
};

// What a batch's output may take, frame by frame: a batch ends before its
// estimate passes the budget, so that memory follows the bytes of output in
// flight, not only the frames. The estimate of a frame bounds its output
// from above: fixed + per_byte * captured, never more than max_frame.
struct OutputEstimate {
  uint64_t fixed = 0;
  uint64_t per_byte = 0;
  uint64_t max_frame = 0;
  uint64_t budget = UINT64_MAX;
  uint64_t Frame(uint32_t captured) const {
    const uint64_t e = fixed + per_byte * captured;
    return e < max_frame ? e : max_frame;
  }
  // Adds a record's estimate to *total, unless that would pass the budget;
  // the first record of a span always goes in.
  bool Add(uint64_t* total, uint32_t captured, bool first) const {
    const uint64_t output = Frame(captured);
    if (!first && *total + output > budget) return false;
    *total += output;
    return true;
  }
};

// A piece of the file in the reader's memory. Whoever keeps pointers into
// it past the next read holds it; the reader refills it only once nobody
// does (the release of the last holder orders their reads before that).
class Chunk {
 public:
  void Hold() { holders_.fetch_add(1, std::memory_order_relaxed); }
  void Drop() { holders_.fetch_sub(1, std::memory_order_acq_rel); }
  bool held() const { return holders_.load(std::memory_order_acquire) != 0; }

 private:
  friend class CaptureReader;
  std::unique_ptr<uint8_t[]> bytes_;
  std::size_t capacity_ = 0;
  std::atomic<unsigned> holders_{0};
};

// One hold of a chunk (none for bytes the reader does not own: a caller's
// buffer, or a copy).
class ChunkRef {
 public:
  ChunkRef() = default;
  explicit ChunkRef(Chunk* chunk) : chunk_(chunk) {
    if (chunk_ != nullptr) chunk_->Hold();
  }
  ChunkRef(const ChunkRef& other) : ChunkRef(other.chunk_) {}
  ChunkRef(ChunkRef&& other) noexcept : chunk_(other.chunk_) { other.chunk_ = nullptr; }
  ChunkRef& operator=(ChunkRef other) noexcept {
    std::swap(chunk_, other.chunk_);
    return *this;
  }
  ~ChunkRef() {
    if (chunk_ != nullptr) chunk_->Drop();
  }
  Chunk* get() const { return chunk_; }

 private:
  Chunk* chunk_ = nullptr;
};

// Whole records ReadBlock walked over: count of them, header and bytes each,
// back to back at data.
struct RecordSpan {
  const uint8_t* data = nullptr;
  Chunk* chunk = nullptr;  // that data lies in, to be held while it is read
  std::size_t size = 0;
  std::size_t count = 0;
  uint64_t estimate = 0;  // of the records' output
  // Enhanced packet blocks of a pcapng section instead of pcap records: in
  // its byte order, interfaces numbered from its first one.
  bool pcapng = false;
  bool big_endian = false;
  uint32_t first_interface = 0;
};

class CaptureReader {
 public:
  // Opens a pcap or pcapng file ("-" for standard input); null with the
  // reason in *error when it is missing or not a capture, and in *open_errno
  // (when given) the errno of a file that could not be opened at all, 0 for
  // one that is no capture. only_libpcap reads every record of a plain pcap
  // file through libpcap.
  static std::unique_ptr<CaptureReader> Open(const std::string& path, std::string* error, bool only_libpcap = false,
                                             int* open_errno = nullptr);
  // The same over a whole capture in memory, which must outlive the reader:
  // read from the buffer itself, or through libpcap. A piece size above 0
  // reads the buffer instead as a pipe gives it, at most piece bytes a
  // read into chunks of chunk bytes (for fuzzing and tests of the
  // reading).
  static std::unique_ptr<CaptureReader> OpenBuffer(const uint8_t* data, std::size_t size, std::string* error,
                                                   bool only_libpcap = false, std::size_t piece = 0,
                                                   std::size_t chunk = 0);
  ~CaptureReader();
  CaptureReader(const CaptureReader&) = delete;
  CaptureReader& operator=(const CaptureReader&) = delete;

  // The interfaces known so far: a pcapng file may describe more of them
  // further on (read from its walker's descriptions, not kept twice). Only
  // the reading thread calls these.
  std::size_t interface_count() const;
  CaptureInterface interface(std::size_t i) const;
  // The first interface's link type (0 when the file describes none).
  int linktype() const { return interface_count() == 0 ? 0 : interface(0).linktype; }
  // The link types of the file's interfaces, each once in the order first
  // described, as far as the opening looked: the interfaces in front of the
  // first packet, and for a pcapng file from a mapping on through the whole
  // file's descriptions until one of a link type adapted (every one when
  // there is none). Whether a file holds any 802.11 at all.
  const std::vector<int>& linktypes() const { return linktypes_; }
  static std::string LinktypeName(int linktype);

  enum class Status { kPacket, kEnd, kDamaged };
  // The next packet. Its bytes stay valid until the next call, or when
  // bytes_stable() says so for as long as chunk() is held. kDamaged leaves
  // the reason in error(): the file ends inside a record, a record cannot
  // be read, or the file could not be read (it shrank, or the system's
  // reason).
  Status Next(PacketHeader* header, const uint8_t** bytes);
  bool bytes_stable() const;
  // The chunk the bytes of the last packet or span lie in (null for a
  // caller's buffer), until the next read.
  Chunk* chunk() const;
  const std::string& error() const { return error_; }

  // Walks over the next whole records of a plain pcap file, at most
  // max_records, into *span; their bytes stay valid while span->chunk is
  // held, and format() reads their headers. false once block reading is over;
  // from then on Next reads the records that follow.
  // The records' output estimate stays within estimate.budget (one record
  // at least is taken).
  bool ReadBlock(std::size_t max_records, const OutputEstimate& estimate, RecordSpan* span);
  // The same over the plain enhanced packet blocks of a pcapng file, of its
  // first interface_limit interfaces; false where the next block is
  // anything else (Next reads it).
  bool ReadPcapngBlock(std::size_t max_records, const OutputEstimate& estimate, std::size_t interface_limit,
                       RecordSpan* span);
  bool pcapng_blocks() const;
  // The pcapng interfaces as their descriptions read (times, offset), in
  // chunks a copy shares.
  const PcapngInterfaces& pcapng_interfaces() const;
  const RecordFormat& format() const { return format_; }
  // Reads a chunk of a regular file that the reading will come to, when one
  // is waiting to be read: called by the decoding threads beside the
  // reading, so that the copying of the file into memory is theirs.
  void ReadAhead();

  // For a pipe or standard input: waits up to timeout_ms for the bytes of
  // the next record unless they are in memory already; true when none
  // came (the writer paused), so that the frames read so far can go out
  // before the next read blocks. false at once for anything else, and at
  // the end of the pipe. Never reads beyond what has arrived.
  bool Stalls(int timeout_ms);
  // Whether the next record of a pipe lies whole in memory (no read would
  // wait for it).
  bool NextHeld() const;
  // Whether the capture comes from a pipe or standard input (or a buffer
  // read as one).
  bool reads_pipe() const;

  // Bytes of the file read so far and its size (0 when unknown, as for a
  // pipe): for the progress bar.
  uint64_t position() const;
  uint64_t size() const { return size_; }

  // Reads only the records from the file offset start (a record or block
  // boundary; 0: the first) to end (0: the end of the file), as a part of a
  // file that an index cut. Before the first read; false with the reason.
  bool SetRange(uint64_t start, uint64_t end, std::string* error);

  // Where the records of a plain pcap or pcapng file begin: the file offset
  // and frame number of the first and of every every-th record after it,
  // walking the whole file; the count of records in *frames. Instead of
  // any read; false with the reason.
  struct IndexEntry {
    uint64_t offset;
    uint64_t frame;
  };
  bool Index(uint64_t every, std::vector<IndexEntry>* entries, uint64_t* frames, std::string* error);

  // The file's identity (device and inode), so that no output replaces it.
  bool SameFile(uint64_t device, uint64_t inode) const { return has_identity_ && device == device_ && inode == inode_; }

 private:
  CaptureReader() = default;
  // Reads the open file through libpcap (and its blocks from the chunks).
  bool StartLibpcap(FILE* file, bool only_libpcap, std::string* error);
  void StartBlocks();
  bool StartPcapng(std::string* error);
  // A new walker from the start of the file, its first packet read ahead
  // (the interfaces in front of it are known).
  bool Peek(std::string* error);
  // Hands the rest of the file to libpcap, at the first record not read.
  void EndBlocks();
  // Makes the window hold the file's bytes [offset, offset + bytes), as far
  // as the file holds them; false when it does not, or could not be read
  // (read_error).
  bool Fill(uint64_t offset, std::size_t bytes);
  bool ReadMore(std::size_t bytes);
  // Reads ahead of the window, from ahead_next on, as far as there is room.
  void RequestAhead();
  void DropAhead();
  // Moves the window on to the next read ahead, when it holds the bytes.
  bool TakeAhead(uint64_t offset, std::size_t bytes);
  struct Handle;
  static FILE* ReplayFile(Handle* handle);
  Chunk* FreeChunk(std::size_t capacity);
  // The walker's next step, the window refilled as it asks.
  PcapngWalker::Step Walk(PcapngWalker* walker, PcapngPacket* packet);
  bool CutByPartEnd(const PcapngWalker& part);
  // Takes the link types of interfaces from *looked on into linktypes_,
  // each once; whether one of them is adapted.
  bool TakeLinktypes(const PcapngInterfaces& interfaces, std::size_t* looked);
  // The whole plain records at the front of [data, data + size), at most
  // max_records of them.
  RecordSpan Walk(const uint8_t* data, std::size_t size, std::size_t max_records, const OutputEstimate& estimate) const;
  Status NextPcapng(PacketHeader* header, const uint8_t** bytes);
  // Takes in what a pipe that polled readable gives with one read; false
  // when nothing more can be taken that way.
  bool TakeArrived();
  std::unique_ptr<Handle> handle_;
  CaptureInterface link_;  // of a pcap file
  std::vector<int> linktypes_;
  uint64_t size_ = 0;
  uint64_t end_ = 0;         // reading stops at this offset (0: the end)
  bool failed_ = false;      // libpcap cannot take over: the reason is in error_
  bool pcap_format_ = true;  // libpcap reads a pcap, not a pcapng, file
  bool has_identity_ = false;
  uint64_t device_ = 0;
  uint64_t inode_ = 0;
  RecordFormat format_;
  std::string error_;
};

}  // namespace wlandec::capture

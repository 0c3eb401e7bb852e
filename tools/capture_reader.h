// pcap and pcapng files through libpcap, packet by packet: nothing of the
// capture is held beyond the packet just read.
//
// A plain pcap file (version 2.4, a regular file) is also read a block of
// whole records at a time straight from a read-only mapping of the file:
// the packets are decoded where the kernel keeps them, nothing is copied,
// and the reading thread only walks the record headers.
// libpcap opens every file, and reads every record a plain block read does
// not take (a cut or oversized record, an odd timestamp or length), with
// its own checks and messages, from that record to the end of the file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace wlandec_tool {

struct PacketHeader {
  int64_t seconds = 0;
  uint32_t nanoseconds = 0;
  uint32_t captured = 0;  // bytes in the file
  uint32_t original = 0;  // bytes on the air (the capture may have cut the rest)
};

// Nanoseconds at this precision. Some writers store a fraction of a second
// or more there; it is carried into the seconds.
inline void SetPacketTime(PacketHeader* header, int64_t seconds, int64_t fraction_ns) {
  const auto fraction = static_cast<uint64_t>(fraction_ns);
  header->seconds = seconds + static_cast<int64_t>(fraction / 1000000000u);
  header->nanoseconds = static_cast<uint32_t>(fraction % 1000000000u);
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
    const uint32_t fraction = Word(header, 1);
    SetPacketTime(&h, Word(header, 0), nanoseconds ? int64_t{fraction} : int64_t{fraction} * 1000);
    h.captured = Word(header, 2);
    h.original = Word(header, 3);
    return h;
  }
};

// Whole records ReadBlock walked over: count of them, header and bytes each,
// back to back at data.
struct RecordSpan {
  const uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t count = 0;
};

class CaptureReader {
 public:
  // Opens a pcap or pcapng file ("-" for standard input); null with the
  // reason in *error when it is missing or not a capture.
  // only_libpcap reads every record through libpcap.
  static std::unique_ptr<CaptureReader> Open(const std::string& path, std::string* error,
                                             bool only_libpcap = false);
  ~CaptureReader();
  CaptureReader(const CaptureReader&) = delete;
  CaptureReader& operator=(const CaptureReader&) = delete;

  int linktype() const { return linktype_; }
  std::string LinktypeName() const;

  enum class Status { kPacket, kEnd, kDamaged };
  // The next packet; its bytes stay valid until the next call. kDamaged
  // leaves the reason in error(): the file ends inside a record or a record
  // cannot be read.
  Status Next(PacketHeader* header, const uint8_t** bytes);
  const std::string& error() const { return error_; }

  // Walks over the next whole records, at most max_records, into *span;
  // their bytes stay valid as long as the reader, and format() reads their
  // headers. false once block reading is over; from then on Next reads the
  // records that follow.
  bool ReadBlock(std::size_t max_records, RecordSpan* span);
  const RecordFormat& format() const { return format_; }
  // Every record before this file offset is done with: the memory that
  // held it may go. Called by one thread at a time, beside the reading.
  void Release(uint64_t upto);
  // Maps the pages a little ahead of reached (the file offset a batch was
  // read up to) into memory, so that the reading, which every thread waits
  // for, does not take their page faults itself. Called by any thread,
  // outside the reading.
  void Prefault(uint64_t reached);

  // Bytes of the file read so far and its size (0 when unknown, as for a
  // pipe): for the progress bar.
  uint64_t position() const;
  uint64_t size() const { return size_; }

 private:
  CaptureReader() = default;
  void StartBlocks(const std::string& path);
  // Hands the rest of the file to libpcap, at the first record not read.
  void EndBlocks();
  // The whole plain records at the front of [data, data + size), at most
  // max_records of them.
  RecordSpan Walk(const uint8_t* data, std::size_t size, std::size_t max_records) const;
  struct Handle;
  std::unique_ptr<Handle> handle_;
  int linktype_ = 0;
  uint64_t size_ = 0;
  bool seek_failed_ = false;
  RecordFormat format_;
  std::string error_;
};

}  // namespace wlandec_tool

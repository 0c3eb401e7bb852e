// pcap and pcapng files through libpcap, packet by packet: nothing of the
// capture is held beyond the packet just read.
//
// A plain pcap file (version 2.4, a regular file) is also read a block of
// whole records at a time, with one read into the caller's memory: the
// records' bytes land where they are decoded, and the pool's threads can
// take turns reading without copying packets from one thread to another.
// libpcap opens every file, and reads every record a plain block read does
// not take (a cut or oversized record, an odd timestamp or length), with
// its own checks and messages, from that record to the end of the file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "grow_buffer.h"

namespace wlandec_tool {

struct PacketHeader {
  int64_t seconds = 0;
  uint32_t nanoseconds = 0;
  uint32_t captured = 0;  // bytes in the file
  uint32_t original = 0;  // bytes on the air (the capture may have cut the rest)
};

// A record ReadBlock took: its header, and where its bytes start in the
// caller's buffer.
struct BlockRecord {
  PacketHeader header;
  std::size_t offset = 0;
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

  // Appends the next whole records, at most max_records and, past the
  // first, about bytes of them, to *buffer and *records. 0 once block
  // reading is over; from then on Next reads the records that follow.
  std::size_t ReadBlock(ByteBuffer* buffer, std::size_t bytes, std::size_t max_records,
                        std::vector<BlockRecord>* records);

  // Bytes of the file read so far and its size (0 when unknown, as for a
  // pipe): for the progress bar.
  uint64_t position() const;
  uint64_t size() const { return size_; }

 private:
  CaptureReader() = default;
  void StartBlocks(const std::string& path);
  // Hands the rest of the file to libpcap, at the first record not read.
  void EndBlocks();
  // The whole plain records at the front of data, read from the next record
  // on; base is data's offset in the caller's buffer.
  struct Taken {
    std::size_t count = 0;
    std::size_t used = 0;       // bytes of the records taken
    bool odd = false;           // stopped at a record for libpcap to read
    uint64_t next_length = 0;   // of the record that did not fit, header included
  };
  Taken TakeRecords(const uint8_t* data, std::size_t size, std::size_t base, std::size_t max_records,
                    std::vector<BlockRecord>* records) const;
  struct Handle;
  std::unique_ptr<Handle> handle_;
  int linktype_ = 0;
  uint64_t size_ = 0;
  bool seek_failed_ = false;
  std::string error_;
};

}  // namespace wlandec_tool

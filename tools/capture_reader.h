// pcap and pcapng files through libpcap, packet by packet: nothing of the
// capture is held beyond the packet just read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace wlandec_tool {

struct PacketHeader {
  int64_t seconds = 0;
  uint32_t nanoseconds = 0;
  uint32_t captured = 0;  // bytes in the file
  uint32_t original = 0;  // bytes on the air (the capture may have cut the rest)
};

class CaptureReader {
 public:
  // Opens a pcap or pcapng file ("-" for standard input); null with the
  // reason in *error when it is missing or not a capture.
  static std::unique_ptr<CaptureReader> Open(const std::string& path, std::string* error);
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

  // Bytes of the file read so far and its size (0 when unknown, as for a
  // pipe): for the progress bar.
  uint64_t position() const;
  uint64_t size() const { return size_; }

 private:
  CaptureReader() = default;
  struct Handle;
  std::unique_ptr<Handle> handle_;
  int linktype_ = 0;
  uint64_t size_ = 0;
  std::string error_;
};

}  // namespace wlandec_tool

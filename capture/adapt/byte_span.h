// Bounded reads over captured bytes: every read outside [0, size) gives 0, so
// a header that lies about its lengths can never make the tool read outside
// the packet libpcap handed over.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wlandec::capture {

class ByteSpan {
 public:
  ByteSpan() = default;
  ByteSpan(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  const uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

  uint8_t u8(std::size_t at) const { return at < size_ ? data_[at] : 0; }
  uint16_t le16(std::size_t at) const { return static_cast<uint16_t>(u8(at) | (u8(at + 1) << 8)); }
  uint32_t le32(std::size_t at) const {
    return static_cast<uint32_t>(le16(at)) | (static_cast<uint32_t>(le16(at + 2)) << 16);
  }
  uint64_t le64(std::size_t at) const {
    return static_cast<uint64_t>(le32(at)) | (static_cast<uint64_t>(le32(at + 4)) << 32);
  }
  uint32_t be32(std::size_t at) const {
    return (static_cast<uint32_t>(u8(at)) << 24) | (static_cast<uint32_t>(u8(at + 1)) << 16) |
           (static_cast<uint32_t>(u8(at + 2)) << 8) | u8(at + 3);
  }
  uint64_t be64(std::size_t at) const { return (static_cast<uint64_t>(be32(at)) << 32) | be32(at + 4); }
  // True when [at, at + count) lies inside the bytes.
  bool holds(std::size_t at, std::size_t count) const { return at <= size_ && count <= size_ - at; }
  // The bytes [at, at + count), cut to the bytes there are (an empty span
  // at the end when at lies beyond it).
  ByteSpan sub(std::size_t at, std::size_t count) const {
    if (at > size_) at = size_;
    return ByteSpan(data_ == nullptr ? nullptr : data_ + at, count < size_ - at ? count : size_ - at);
  }

 private:
  const uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace wlandec::capture

// Bytes of a captured frame and the one bounded way to read them.
//
// The frame is seen through a ByteView over the caller's bytes. A read at an
// offset outside [0, size) yields 0, so reads past the captured bytes see
// zeros exactly as a zero-filled working copy would, positions computed in
// front of the frame are harmless, and nothing outside the caller's buffer is
// ever touched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace wlandec {

// Bytes decoded per call at most; the working copy of the frame holds this many.
inline constexpr int32_t kWorkingCopySize = 20480;

struct ByteView {
  const uint8_t* data = nullptr;
  int32_t size = 0;

  // A view with null data has size 0, so the read never happens on one.
  uint8_t u8(int64_t pos) const {
    return (pos >= 0 && pos < size) ? data[pos] : uint8_t{0};  // NOLINT(clang-analyzer-core.NullDereference)
  }
  uint32_t le16(int64_t pos) const {
    // One bounds check for the common case of both bytes inside the view.
    if (pos >= 0 && pos + 2 <= size) return uint32_t{data[pos]} | (uint32_t{data[pos + 1]} << 8);
    return uint32_t{u8(pos)} | (uint32_t{u8(pos + 1)} << 8);
  }
  uint32_t le32(int64_t pos) const {
    if (pos >= 0 && pos + 4 <= size) {
      const uint8_t* p = data + pos;
      return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
    }
    return le16(pos) | (le16(pos + 2) << 16);
  }
  uint64_t le64(int64_t pos) const { return uint64_t{le32(pos)} | (uint64_t{le32(pos + 4)} << 32); }
  // Copies n bytes at pos into out, zeros where pos runs outside the view.
  void copy(int64_t pos, uint8_t* out, int32_t n) const {
    if (n <= 0) return;
    if (pos >= 0 && pos + n <= size) {
      std::memcpy(out, data + pos, static_cast<std::size_t>(n));
      return;
    }
    CopyAtEdge(pos, out, n);
  }
  // The n bytes at pos when all of them lie inside the view, else null.
  const uint8_t* span(int64_t pos, int32_t n) const {
    return (pos >= 0 && n >= 0 && pos + n <= size) ? data + pos : nullptr;
  }

 private:
  void CopyAtEdge(int64_t pos, uint8_t* out, int32_t n) const;
};

// Position of the next unread byte of the frame. It may lie in front of the
// frame or past its end; reads there give zeros.
struct FieldCursor {
  ByteView view;
  // 64-bit, so that a copy of a cursor loads the position just as it was
  // stored (a wider load of a narrower store stalls store forwarding).
  int64_t pos = 0;
};

// Reads an n-byte (0..4) little-endian field at the cursor and advances it.
// -1 with the cursor unmoved for a null cursor or n outside 0..4.
inline int32_t ReadField(FieldCursor* cursor, int32_t n) {
  if (cursor == nullptr || n < 0 || n > 4) return -1;
  const int64_t pos = cursor->pos;
  uint32_t word;
  if (pos >= 0 && pos + n <= cursor->view.size) {
    const uint8_t* p = cursor->view.data + pos;
    word = 0;
    for (int32_t i = 0; i < n; ++i) word |= uint32_t{p[i]} << (8 * i);
  } else {
    word = 0;
    for (int32_t i = 0; i < n; ++i) word |= uint32_t{cursor->view.u8(pos + i)} << (8 * i);
  }
  cursor->pos += n;
  return static_cast<int32_t>(word);
}

// Bits [shift, shift + width) of value after an arithmetic shift; 0 for a
// width outside 1..16.
constexpr int32_t GetBits(int32_t value, int32_t shift, int32_t width) {
  if (width < 1 || width > 16 || shift < 0 || shift > 31) return 0;
  // Right shift of a negative int is arithmetic on every compiler we build with.
  return (value >> shift) & ((int32_t{1} << width) - 1);
}

// Receiver classes of a MAC address: all ones is broadcast, the group bit
// (bit 0 of the first octet) multicast.
enum class ReceiverClass { kUnicast = 0, kMulticast = 1, kBroadcast = 2 };
inline ReceiverClass ClassifyAddress(const uint8_t address[6]) {
  const unsigned all = 0xFFu & address[0] & address[1] & address[2] & address[3] & address[4] & address[5];
  if (all == 0xFF) return ReceiverClass::kBroadcast;
  return (address[0] & 0x01) ? ReceiverClass::kMulticast : ReceiverClass::kUnicast;
}

}  // namespace wlandec

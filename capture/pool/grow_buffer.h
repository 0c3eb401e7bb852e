// Memory a batch fills in place: the packets read into it, and the text a
// worker writes its output into. Readers, the library and the formatters
// write straight into the free room, which is never zero-filled: bytes are
// written once, where they stay until the batch is done.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

namespace wlandec::capture {

template <class T>
class GrowBuffer {
 public:
  // At least n characters of room at the end, valid until the next call
  // that grows the buffer. Room no object can have (past PTRDIFF_MAX
  // bytes in all) throws std::bad_alloc, as memory that is not there does;
  // either way the buffer keeps what it holds.
  T* Reserve(std::size_t n) {
    if (capacity_ - size_ < n) Grow(n);
    return data_.get() + size_;
  }
  // Takes the characters written into the room up to end.
  void Commit(const T* end) { size_ = static_cast<std::size_t>(end - data_.get()); }

  void append(const T* s, std::size_t n) {
    std::memcpy(Reserve(n), s, n);
    size_ += n;
  }
  void append(std::basic_string_view<T> s) { append(s.data(), s.size()); }
  void push_back(T c) {
    *Reserve(1) = c;
    ++size_;
  }

  const T* data() const { return data_.get(); }
  // Whether end lies in the room at the end (a Commit's argument).
  bool InRoom(const T* end) const {
    const auto at = reinterpret_cast<std::uintptr_t>(end);
    const auto from = reinterpret_cast<std::uintptr_t>(data_.get() + size_);
    return data_ != nullptr && at >= from && at - from <= (capacity_ - size_) * sizeof(T);
  }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Keeps the memory for the next batch.
  void clear() { size_ = 0; }

 private:
  static constexpr std::size_t kMaxSize = static_cast<std::size_t>(PTRDIFF_MAX) / sizeof(T);

  void Grow(std::size_t n) {
    // Sizes come from callers of the library: a sum or a doubling that
    // wraps would hand out room in a block smaller than asked for.
    if (n > kMaxSize - size_) throw std::bad_alloc();
    const std::size_t needed = size_ + n;
    std::size_t capacity = capacity_ < 4096 ? 4096 : capacity_;
    while (capacity < needed) capacity = capacity <= kMaxSize / 2 ? capacity * 2 : needed;
    std::unique_ptr<T[]> data(new T[capacity]);
    if (size_ > 0) std::memcpy(data.get(), data_.get(), size_);
    data_ = std::move(data);
    capacity_ = capacity;
  }

  std::unique_ptr<T[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

using TextBuffer = GrowBuffer<char>;
using ByteBuffer = GrowBuffer<uint8_t>;

}  // namespace wlandec::capture

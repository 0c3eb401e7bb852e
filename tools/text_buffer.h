// The text a worker writes a batch's output into. The library and the
// formatters write straight into its free room, and that room is never
// zero-filled: a frame's text is made once, in place, and leaves the tool
// from here with one write.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace wlandec_tool {

class TextBuffer {
 public:
  // At least n characters of room at the end, valid until the next call
  // that grows the buffer.
  char* Reserve(std::size_t n) {
    if (capacity_ - size_ < n) Grow(n);
    return data_.get() + size_;
  }
  // Takes the characters written into the room up to end.
  void Commit(const char* end) { size_ = static_cast<std::size_t>(end - data_.get()); }

  void append(const char* s, std::size_t n) {
    std::memcpy(Reserve(n), s, n);
    size_ += n;
  }
  void append(std::string_view s) { append(s.data(), s.size()); }
  void push_back(char c) {
    *Reserve(1) = c;
    ++size_;
  }

  const char* data() const { return data_.get(); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Keeps the memory for the next batch.
  void clear() { size_ = 0; }

 private:
  void Grow(std::size_t n) {
    std::size_t capacity = capacity_ < 4096 ? 4096 : capacity_;
    while (capacity - size_ < n) capacity *= 2;
    std::unique_ptr<char[]> data(new char[capacity]);
    if (size_ > 0) std::memcpy(data.get(), data_.get(), size_);
    data_ = std::move(data);
    capacity_ = capacity;
  }

  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace wlandec_tool

// XmlText: the sink every decoder writes its lines into.
//
// It wraps the caller's buffer with its capacity and tracks the text's end, so
// every append is O(1) (no strlen, no search for the last tag), and keeps a
// small stack of the open elements. A default-constructed sink has no buffer
// and drops everything: the records-only exports build no text at all.
//
// Capacity: the text never passes it, NUL included. While the text plus the
// closing lines of the open elements plus a cut marker still fit, lines are
// simply appended. Past that point the sink remembers the last state at which
// a cut marker would still fit, and keeps appending as long as the uncut text
// can still be closed within capacity. Only when a line would break that does
// it go back to the remembered state, write the cut marker and close every
// element that was open there. So text that fits is byte-identical to the
// uncut text, and text that does not fit stays well-formed and ends with the
// "</Message>" line. Decoding never depends on the sink: the records are the
// same either way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "bytes.h"
#include "number_format.h"

namespace wlandec {

class XmlText {
 public:
  static constexpr std::string_view kCutLine =
      "<Truncated>the XML text was cut here: it does not fit in the text buffer</Truncated>\n";
  static constexpr int kMaxDepth = 16;

  XmlText() = default;
  // Appends to the NUL-terminated text already in buf; capacity counts that
  // text and the terminating NUL.
  XmlText(char* buf, std::size_t capacity);

  bool live() const { return live_; }
  // Length of the whole text (what the buffer held before included).
  std::size_t length() const { return len_; }
  // Terminates the text with its NUL.
  void Finish();

  // "<name>\n" and "</name>\n". Names are written as given: they are literals
  // already in tag form.
  void Open(std::string_view name) {
    if (!live_) return;
    if (!Room(name.size() + 3, name.size() + 4)) return;
    char* p = PutOpen(Tail(), name);
    *p++ = '\n';
    len_ = static_cast<std::size_t>(p - buf_);
    if (depth_ < kMaxDepth) {
      stack_[depth_++] = Name{name.data(), name.size()};
      closers_ += name.size() + 4;
    }
  }
  void Close(std::string_view /*name: the one on the stack is written*/) {
    if (live_ && depth_ > 0) CloseLive();
  }
  // "<name>value</name>\n" with value in signed decimal.
  void Number(std::string_view name, int32_t value) {
    if (!live_) return;
    if (Fast(2 * name.size() + 6 + kMaxI32Chars)) {
      char* p = PutOpen(Tail(), name);
      p += FormatI32(p, value);
      p = PutClose(p, name);
      *p++ = '\n';
      len_ = static_cast<std::size_t>(p - buf_);
      return;
    }
    NumberSlow(name, value);
  }
  // "<name>text</name>\n", text copied unchanged.
  void Text(std::string_view name, std::string_view text) {
    if (!live_) return;
    if (!Room(2 * name.size() + 6 + text.size(), 0)) return;
    char* p = PutOpen(Tail(), name);
    p = Put(p, text);
    p = PutClose(p, name);
    *p++ = '\n';
    len_ = static_cast<std::size_t>(p - buf_);
  }
  // "<name>pieces</name>\n" with the pieces (texts, int32_t and uint64_t
  // numbers, HalfUnits) one after another; a null sink formats nothing.
  template <class... Pieces>
  void Compose(std::string_view name, const Pieces&... pieces) {
    if (!live_) return;
    TextBuilder text;
    (text.Add(pieces), ...);
    Text(name, text.view());
  }
  // Field line whose text is count bytes of the view at pos in upper-case hex.
  void Hex(std::string_view name, const ByteView& view, int64_t pos, int32_t count) {
    if (live_) HexLive(name, view, pos, count);
  }

 private:
  struct Name {
    const char* data;
    std::size_t size;
    std::string_view view() const { return std::string_view(data, size); }
  };

  // True when add more characters (and closer_add more closing-line bytes)
  // fit with room to spare for a cut marker: the common case, checked inline.
  bool Fast(std::size_t add, std::size_t closer_add = 0) const {
    return len_ + add + closers_ + closer_add <= fast_cap_;
  }
  // Makes room for a line; false when it must not be written (the text was cut).
  bool Room(std::size_t add, std::size_t closer_add) { return Fast(add, closer_add) || RoomSlow(add, closer_add); }
  bool RoomSlow(std::size_t add, std::size_t closer_add);
  void NumberSlow(std::string_view name, int32_t value);
  // The stack, not the caller, names the element: tags always pair up.
  void CloseLive();
  void HexLive(std::string_view name, const ByteView& view, int64_t pos, int32_t count);
  void CutHere();
  char* Tail() { return buf_ + len_; }
  // Tags and short values are a few bytes long: two overlapping fixed-size
  // copies cover them without a call into the C library, and never read or
  // write outside [0, size).
  static char* Put(char* p, std::string_view s) {
    const std::size_t n = s.size();
    const char* src = s.data();
    if (n >= 8 && n <= 16) {
      CopyEnds<uint64_t>(p, src, n);
    } else if (n >= 4 && n < 8) {
      CopyEnds<uint32_t>(p, src, n);
    } else if (n < 4) {
      for (std::size_t i = 0; i < n; ++i) p[i] = src[i];
    } else {
      std::memcpy(p, src, n);
    }
    return p + n;
  }
  // The first and the last sizeof(Word) of n (sizeof(Word) to 2 sizeof(Word))
  // bytes; both loads come before both stores.
  template <class Word>
  static void CopyEnds(char* p, const char* src, std::size_t n) {
    Word head;
    Word tail;
    std::memcpy(&head, src, sizeof head);
    std::memcpy(&tail, src + n - sizeof tail, sizeof tail);
    std::memcpy(p, &head, sizeof head);
    std::memcpy(p + n - sizeof tail, &tail, sizeof tail);
  }
  static char* PutOpen(char* p, std::string_view name) {
    *p++ = '<';
    p = Put(p, name);
    *p++ = '>';
    return p;
  }
  static char* PutClose(char* p, std::string_view name) {
    *p++ = '<';
    *p++ = '/';
    p = Put(p, name);
    *p++ = '>';
    return p;
  }

  char* buf_ = nullptr;
  std::size_t cap_ = 0;
  // cap_ less the cut marker and the NUL while no cut point is remembered;
  // 0 afterwards, so that every line takes the careful path.
  std::size_t fast_cap_ = 0;
  std::size_t len_ = 0;
  std::size_t closers_ = 0;  // bytes the closing lines of the open elements need
  bool live_ = false;
  int depth_ = 0;
  // Names of the open elements. Left uninitialised: only [0, depth_) is read.
  Name stack_[kMaxDepth];
  // The last state at which the cut marker still fit; taken once.
  bool saved_ = false;
  std::size_t saved_len_ = 0;
  int saved_depth_ = 0;
  Name saved_stack_[kMaxDepth];
};

}  // namespace wlandec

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
#include "line_out.h"
#include "number_format.h"

namespace wlandec {

class XmlText {
 public:
  static constexpr std::string_view kCutLine =
      "<Truncated>the XML text was cut here: it does not fit in the text buffer</Truncated>\n";
  static constexpr int kMaxDepth = 16;
  static constexpr int32_t kShortHex = 8;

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
      p = text::PutNumber(p, value);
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
  // Written in place when the most the pieces can take fits; past that
  // through a TextBuilder, which also keeps its cut at its capacity.
  template <class... Pieces>
  void Compose(std::string_view name, const Pieces&... pieces) {
    if (!live_) return;
    const std::size_t most = (text::PieceBound(pieces) + ... + 0);
    if (most <= TextBuilder::kCapacity && Fast(text::LineSize(name, most))) {
      char* p = PutOpen(Tail(), name);
      ((p = text::PutPiece(p, pieces)), ...);
      p = PutClose(p, name);
      *p++ = '\n';
      len_ = static_cast<std::size_t>(p - buf_);
      return;
    }
    TextBuilder text;
    (text.Add(pieces), ...);
    Text(name, text.view());
  }
  // "<name>when_set</name>\n" or "<name>when_clear</name>\n".
  void Choice(std::string_view name, bool set, std::string_view when_set, std::string_view when_clear) {
    Text(name, set ? when_set : when_clear);
  }
  // A literal text (what a layout may show besides numbers and table texts).
  template <std::size_t N>
  void Literal(std::string_view name, const char (&value)[N]) {
    Text(name, std::string_view(value, N - 1));
  }
  // The Hex line of a layout, whose byte count is fixed.
  template <int32_t Count>
  void Hex(std::string_view name, const ByteView& view, int64_t pos) {
    Hex(name, view, pos, Count);
  }
  // A text out of a table whose entries are at most `most` bytes long.
  void Bounded(std::string_view name, std::string_view value, std::size_t most) { Text(name, value.substr(0, most)); }
  // One line per row: the row's bits of value.
  template <std::size_t N>
  void Bits(int32_t value, const BitField (&rows)[N]) {
    for (const BitField& row : rows) Number(row.name, GetBits(value, row.shift, row.width));
  }
  // A fixed layout (see line_out.h): written through a local pointer when
  // its whole bound fits where no cut can fall, else line by line. Both ways
  // write the same text; the stack gets no entries either way, since a
  // layout closes what it opens.
  template <class Layout>
  void Block(LayoutBound bound, const Layout& layout) {
    if (!live_) return;
    if (depth_ + bound.depth <= kMaxDepth && Fast(bound.bytes)) {
      LineOut out(Tail());
      layout(out);
      len_ = static_cast<std::size_t>(out.end() - buf_);
      return;
    }
    layout(*this);
  }
  // The same for a layout type (see BoundOf), its bound taken once.
  template <class Layout, class Fields>
  void Block(const Fields& fields) {
    static constexpr LayoutBound kBound = BoundOf<Layout, Fields>();
    Block(kBound, [&](auto& out) { Layout::Lines(out, fields); });
  }
  // Field line whose text is count bytes of the view at pos in upper-case hex.
  // Addresses and short fields (up to 8 bytes inside the frame) are most
  // hex lines: those go inline, where the name is a known literal.
  void Hex(std::string_view name, const ByteView& view, int64_t pos, int32_t count) {
    if (!live_) return;
    const uint8_t* src = view.span(pos, count);
    if (src != nullptr && count <= kShortHex && Fast(text::LineSize(name, std::size_t{2} * kShortHex))) {
      char* p = PutOpen(Tail(), name);
      for (int32_t i = 0; i < count; ++i, p += 2) std::memcpy(p, &text::kHexPairs[2 * std::size_t{src[i]}], 2);
      p = PutClose(p, name);
      *p++ = '\n';
      len_ = static_cast<std::size_t>(p - buf_);
      return;
    }
    HexLive(name, view, pos, count);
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
  void CloseLive() {
    const std::string_view name = stack_[--depth_].view();
    closers_ -= name.size() + 4;
    char* p = PutClose(Tail(), name);
    *p++ = '\n';
    len_ = static_cast<std::size_t>(p - buf_);
  }
  void HexLive(std::string_view name, const ByteView& view, int64_t pos, int32_t count);
  void CutHere();
  char* Tail() { return buf_ + len_; }
  static char* Put(char* p, std::string_view s) { return text::Put(p, s); }
  static char* PutOpen(char* p, std::string_view name) { return text::PutOpen(p, name); }
  static char* PutClose(char* p, std::string_view name) { return text::PutClose(p, name); }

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

// Lines written through a bare pointer, for layouts whose length is known
// before they are written: a capture header, the frame control group, a row
// of bit fields.
//
// A layout is a type with one static function template over its output,
// Lines(out, fields). Run at compile time over a BoundOut (BoundOf), it gives
// the most bytes it can write and how deep it nests; XmlText::Block checks
// that room once and then runs the layout over a LineOut, which writes each
// line at a local pointer with no check at all.
// Where the room is not there, the same layout runs over the XmlText itself,
// line by line, so the text (and where a cut falls) is what it always was.
//
// What a layout writes must be bounded by its code, not by the frame: numbers
// and texts out of fixed tables (Choice, Bounded), literal pieces. A
// BoundOut has no Text and takes no runtime string pieces, so a layout that
// would copy frame bytes does not compile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "bytes.h"
#include "number_format.h"
#include "text_pieces.h"

namespace wlandec {

// Bit-by-bit renderings as data: one {line name, shift, width} row per line.
// Names are checked against kMaxBitNameSize where the tables are built, so
// that a row's line has a bound known from the row count alone.
inline constexpr std::size_t kMaxBitNameSize = 40;
void BitFieldNameTooLong();  // never defined: reaching it fails the build
struct BitField {
  constexpr BitField(std::string_view row_name, uint8_t row_shift, uint8_t row_width)
      : name(row_name.size() <= kMaxBitNameSize ? row_name : (BitFieldNameTooLong(), row_name)),
        shift(row_shift),
        width(row_width) {}
  std::string_view name;
  uint8_t shift;
  uint8_t width;
};

namespace text {

// Tags and short values through the one short copy of the text pieces.
inline char* Put(char* p, std::string_view s) { return CopyShort(p, s.data(), s.size()); }

inline char* PutOpen(char* p, std::string_view name) {
  *p++ = '<';
  p = Put(p, name);
  *p++ = '>';
  return p;
}

inline char* PutClose(char* p, std::string_view name) {
  *p++ = '<';
  *p++ = '/';
  p = Put(p, name);
  *p++ = '>';
  return p;
}

// Most numbers in a frame's text are single digits (flag bits, small
// fields): those take no call.
inline char* PutNumber(char* p, int32_t v) {
  if (static_cast<uint32_t>(v) < 10) {
    *p = static_cast<char>('0' + v);
    return p + 1;
  }
  return p + FormatI32(p, v);
}

inline char* PutPiece(char* p, std::string_view s) { return Put(p, s); }
inline char* PutPiece(char* p, int32_t v) { return PutNumber(p, v); }
inline char* PutPiece(char* p, uint64_t v) { return p + FormatU64(p, v); }
// Rates are under 100 Mb/s but for a few: those inline.
inline char* PutPiece(char* p, HalfUnits v) {
  const uint32_t whole = v.units >> 1;
  if (whole >= 100) return p + FormatHalfUnits(p, v.units);
  if (whole >= 10) {
    *p++ = static_cast<char>('0' + whole / 10);
  }
  *p++ = static_cast<char>('0' + whole % 10);
  *p++ = '.';
  *p++ = (v.units & 1) != 0 ? '5' : '0';
  *p++ = '0';
  return p;
}

// The most bytes a piece can write.
constexpr std::size_t PieceBound(std::string_view s) { return s.size(); }
constexpr std::size_t PieceBound(int32_t) { return kMaxI32Chars; }
constexpr std::size_t PieceBound(uint64_t) { return kMaxU64Chars; }
constexpr std::size_t PieceBound(HalfUnits) { return kMaxU64Chars + 3; }

// "<name>" "</name>" "\n" around a value.
constexpr std::size_t LineSize(std::string_view name, std::size_t value) { return 2 * name.size() + 6 + value; }

}  // namespace text

// What a layout needs at most: bytes, and elements open at once.
struct LayoutBound {
  std::size_t bytes = 0;
  int depth = 0;
};

// The room a row of N bit fields needs, from the name bound alone.
template <std::size_t N>
constexpr LayoutBound BitRowsBound() {
  return LayoutBound{N * (2 * kMaxBitNameSize + 6 + kMaxI32Chars), 0};
}

// Counts, at compile time, the most a layout writes.
class BoundOut {
 public:
  constexpr void Open(std::string_view name) {
    bound_.bytes += name.size() + 3;
    if (++depth_ > bound_.depth) bound_.depth = depth_;
  }
  constexpr void Close(std::string_view name) {
    bound_.bytes += name.size() + 4;
    --depth_;
  }
  constexpr void Number(std::string_view name, int32_t /*value*/) {
    bound_.bytes += text::LineSize(name, kMaxI32Chars);
  }
  constexpr void Choice(std::string_view name, bool /*set*/, std::string_view when_set, std::string_view when_clear) {
    const std::size_t most = when_set.size() > when_clear.size() ? when_set.size() : when_clear.size();
    bound_.bytes += text::LineSize(name, most);
  }
  constexpr void Bounded(std::string_view name, std::string_view /*value*/, std::size_t most) {
    bound_.bytes += text::LineSize(name, most);
  }
  template <std::size_t N>
  constexpr void Literal(std::string_view name, const char (&/*value*/)[N]) {
    bound_.bytes += text::LineSize(name, N - 1);
  }
  template <int32_t Count>
  constexpr void Hex(std::string_view name, const ByteView& /*view*/, int64_t /*pos*/) {
    static_assert(Count >= 0, "a hex line of a layout has a fixed byte count");
    bound_.bytes += text::LineSize(name, 2 * static_cast<std::size_t>(Count));
  }
  template <class... Pieces>
  constexpr void Compose(std::string_view name, const Pieces&... pieces) {
    bound_.bytes += text::LineSize(name, (Piece(pieces) + ... + 0));
  }
  template <std::size_t N>
  constexpr void Bits(int32_t /*value*/, const BitField (&rows)[N]) {
    for (const BitField& row : rows) bound_.bytes += text::LineSize(row.name, kMaxI32Chars);
  }
  constexpr LayoutBound bound() const { return bound_; }

 private:
  // Literal pieces and numbers only: no overload takes a runtime string.
  template <std::size_t N>
  static constexpr std::size_t Piece(const char (&)[N]) {
    return N - 1;
  }
  static constexpr std::size_t Piece(int32_t v) { return text::PieceBound(v); }
  static constexpr std::size_t Piece(uint64_t v) { return text::PieceBound(v); }
  static constexpr std::size_t Piece(HalfUnits v) { return text::PieceBound(v); }

  LayoutBound bound_;
  int depth_ = 0;
};

// The bound of a layout type (a static Lines(out, fields) template), measured
// at compile time on default fields.
template <class Layout, class Fields>
constexpr LayoutBound BoundOf() {
  BoundOut bound;
  Layout::Lines(bound, Fields{});
  return bound.bound();
}

// Writes a layout's lines at a pointer the caller has made room behind.
// Every method works on a local copy of the pointer and stores it back last:
// a store through a char pointer may alias anything, p_ included, so p_ must
// not be read back after one.
class LineOut {
 public:
  explicit LineOut(char* p) : p_(p) {}
  char* end() const { return p_; }

  void Open(std::string_view name) {
    char* p = text::PutOpen(p_, name);
    *p++ = '\n';
    p_ = p;
  }
  void Close(std::string_view name) {
    char* p = text::PutClose(p_, name);
    *p++ = '\n';
    p_ = p;
  }
  // Inlined into the unrolled bit rows, where the name is a constant.
  [[gnu::always_inline]] void Number(std::string_view name, int32_t value) {
    char* p = text::PutOpen(p_, name);
    p = text::PutNumber(p, value);
    p_ = EndLine(p, name);
  }
  void Choice(std::string_view name, bool set, std::string_view when_set, std::string_view when_clear) {
    Line(name, set ? when_set : when_clear);
  }
  void Bounded(std::string_view name, std::string_view value, std::size_t most) { Line(name, value.substr(0, most)); }
  template <std::size_t N>
  void Literal(std::string_view name, const char (&value)[N]) {
    Line(name, std::string_view(value, N - 1));
  }
  // Count bytes of the view at pos in upper-case hex; zeros past its end.
  template <int32_t Count>
  void Hex(std::string_view name, const ByteView& view, int64_t pos) {
    char* p = text::PutOpen(p_, name);
    const uint8_t* src = view.span(pos, Count);
    for (int32_t i = 0; i < Count; ++i, p += 2) {
      const uint8_t b = src != nullptr ? src[i] : view.u8(pos + i);
      std::memcpy(p, &text::kHexPairs[2 * std::size_t{b}], 2);
    }
    p_ = EndLine(p, name);
  }
  template <class... Pieces>
  void Compose(std::string_view name, const Pieces&... pieces) {
    char* p = text::PutOpen(p_, name);
    ((p = text::PutPiece(p, pieces)), ...);
    p_ = EndLine(p, name);
  }
  // Unrolled, so that each row's name and shift are constants of the code.
  template <std::size_t N>
  void Bits(int32_t value, const BitField (&rows)[N]) {
#pragma GCC unroll 32
    for (std::size_t i = 0; i < N; ++i) Number(rows[i].name, GetBits(value, rows[i].shift, rows[i].width));
  }

 private:
  void Line(std::string_view name, std::string_view value) {
    char* p = text::PutOpen(p_, name);
    p = text::Put(p, value);
    p_ = EndLine(p, name);
  }
  static char* EndLine(char* p, std::string_view name) {
    p = text::PutClose(p, name);
    *p++ = '\n';
    return p;
  }

  char* p_;
};

}  // namespace wlandec

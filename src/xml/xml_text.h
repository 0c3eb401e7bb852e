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
#include <string_view>

#include "xml/field_reader.h"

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
  bool was_cut() const { return cut_; }
  // Length of the whole text (what the buffer held before included).
  std::size_t length() const { return len_; }
  // Terminates the text with its NUL.
  void Finish();

  // "<name>\n" and "</name>\n". Names are written as given: they are literals
  // without blanks (see xml_writer.h for the trimming form).
  void Open(std::string_view name);
  void Close(std::string_view name);
  // "<name>value</name>\n" with value in signed decimal.
  void Number(std::string_view name, int32_t value);
  // "<name>text</name>\n", text copied unchanged.
  void Text(std::string_view name, std::string_view text);
  // Field line whose text is count bytes of the view at pos in upper-case hex.
  void Hex(std::string_view name, const ByteView& view, int64_t pos, int32_t count);
  // Appends raw characters that are not a line of their own (WriteTag with a
  // suffix other than a line feed); counted against capacity like a line.
  void Raw(std::string_view text);

 private:
  // Makes room for add more characters that change the closing reserve by
  // closer_delta; false when the line must not be written.
  bool Room(std::size_t add, std::ptrdiff_t closer_delta);
  void CutHere();
  char* Tail() { return buf_ + len_; }
  static char* Put(char* p, std::string_view s);
  static char* PutOpen(char* p, std::string_view name);
  static char* PutClose(char* p, std::string_view name);

  char* buf_ = nullptr;
  std::size_t cap_ = 0;
  std::size_t len_ = 0;
  std::size_t closers_ = 0;  // bytes the closing lines of the open elements need
  bool live_ = false;
  bool cut_ = false;
  int depth_ = 0;
  // Names of the open elements. Left uninitialised: only [0, depth_) is read.
  struct Name {
    const char* data;
    std::size_t size;
    std::string_view view() const { return std::string_view(data, size); }
  };
  Name stack_[kMaxDepth];
  // The last state at which the cut marker still fit; taken once.
  bool saved_ = false;
  std::size_t saved_len_ = 0;
  int saved_depth_ = 0;
  Name saved_stack_[kMaxDepth];
};

}  // namespace wlandec

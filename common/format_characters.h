// Unicode format characters (general category Cf: the bidirectional
// overrides and isolates, zero-width spaces and joiners, the soft hyphen,
// tag characters ...) are invisible, and some reorder the text around
// them: a file named "rlo<U+202E>lmth.exe.pcap" shows as "rlopacp.exe.html".
// Text meant for people (the statistics table, the report) shows each as
// the \xHH escapes of its UTF-8 bytes, the escapes those texts already use
// for bytes that are not printable text; the data formats (CSV, JSON, XML)
// keep them as they are.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text_format.h"

namespace wlandec::capture {

// Whether the code point is of general category Cf (Unicode 15.1).
bool IsFormatCharacter(uint32_t code_point);

// The length of the well-formed UTF-8 sequence at p (at most n bytes) when
// it encodes a format character; 0 otherwise.
std::size_t FormatCharacterLength(const uint8_t* p, std::size_t n);

// Most characters one byte becomes in AppendVisibleText ("\xHH").
constexpr std::size_t kMaxVisibleTextPerByte = kMaxEscapedTextPerByte;

// Bytes from outside as AppendEscapedText shows them, format characters
// as the \xHH escapes of their bytes. A format character's first byte
// cannot lie inside another well-formed sequence, so the runs between them
// are escaped exactly as they are within the whole.
template <class Out>
void AppendVisibleText(Out* out, const uint8_t* bytes, std::size_t n) {
  std::size_t run = 0;
  std::size_t i = 0;
  while (i < n) {
    // Every format character's UTF-8 form starts at 0xC2 or above.
    const std::size_t len = bytes[i] >= 0xC2 ? FormatCharacterLength(bytes + i, n - i) : 0;
    if (len == 0) {
      ++i;
      continue;
    }
    AppendEscapedText(out, bytes + run, i - run);
    for (std::size_t k = 0; k < len; ++k) {
      const uint8_t b = bytes[i + k];
      const char escaped[4] = {'\\', 'x', detail::kHexDigits[b >> 4], detail::kHexDigits[b & 0xF]};
      out->append(escaped, sizeof escaped);
    }
    i += len;
    run = i;
  }
  AppendEscapedText(out, bytes + run, n - run);
}

}  // namespace wlandec::capture

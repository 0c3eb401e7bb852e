// RFC 4180 fields for the tool's CSV tables: a field is quoted when it
// holds a comma, a double quote, CR or LF (a quote inside doubled), and
// written as it is otherwise. Rows end in CRLF.
#pragma once

#include <string>
#include <string_view>

namespace wlandec::capture {

struct CharOut;

constexpr std::string_view kCsvRowEnd = "\r\n";

// Into a std::string, or into a CharOut with room for 2 * size + 2
// characters.
void AppendCsvField(std::string* out, std::string_view field);
void AppendCsvField(CharOut* out, std::string_view field);

// A text field whose content comes from a frame (an SSID) or another
// outside source: spreadsheets run a cell that begins with = + - @ (or a
// tab or CR, which some of them skip before looking) as a formula, so such
// a text is written behind a single quote, which they show as text; so is a
// text that begins with a single quote itself, so that taking one leading
// quote off gives every text back. Into a CharOut with room for
// 2 * size + 3 characters.
void AppendCsvText(std::string* out, std::string_view text);
void AppendCsvText(CharOut* out, std::string_view text);

}  // namespace wlandec::capture

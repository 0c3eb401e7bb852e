// RFC 4180 fields for the tool's CSV tables: a field is quoted when it
// holds a comma, a double quote, CR or LF (a quote inside doubled), and
// written as it is otherwise. Rows end in CRLF.
#pragma once

#include <string>
#include <string_view>

namespace wlandec::capture {

constexpr std::string_view kCsvRowEnd = "\r\n";

void AppendCsvField(std::string* out, std::string_view field);

// A text field whose content comes from a frame (an SSID) or another
// outside source: spreadsheets run a cell that begins with = + - @ (or a
// tab or CR, which some of them skip before looking) as a formula, so such
// a text is written behind a single quote, which they show as text; so is a
// text that begins with a single quote itself, so that taking one leading
// quote off gives every text back.
void AppendCsvText(std::string* out, std::string_view text);

}  // namespace wlandec::capture

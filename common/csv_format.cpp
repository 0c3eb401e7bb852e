#include "csv_format.h"

#include "text_format.h"

namespace wlandec::capture {
namespace {

bool NeedsQuotes(std::string_view field) { return field.find_first_of(",\"\r\n") != std::string_view::npos; }

// A text behind the quote: a formula, or a text that has the quote of its
// own, so that a reader takes exactly one leading quote off every text that
// begins with one (+1 and '+1 stay apart).
bool NeedsPrefix(std::string_view text) {
  if (text.empty()) return false;
  switch (text.front()) {
    case '\'':
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r': return true;
    default: return false;
  }
}

template <class Out>
void AppendQuoted(Out* out, std::string_view prefix, std::string_view field) {
  out->push_back('"');
  out->append(prefix);
  for (const char c : field) {
    if (c == '"') out->push_back('"');
    out->push_back(c);
  }
  out->push_back('"');
}

template <class Out>
void CsvField(Out* out, std::string_view field) {
  if (NeedsQuotes(field))
    AppendQuoted(out, {}, field);
  else
    out->append(field);
}

template <class Out>
void CsvText(Out* out, std::string_view text) {
  const std::string_view prefix = NeedsPrefix(text) ? "'" : "";
  if (NeedsQuotes(text)) {
    AppendQuoted(out, prefix, text);
  } else {
    out->append(prefix);
    out->append(text);
  }
}

}  // namespace

void AppendCsvField(std::string* out, std::string_view field) { CsvField(out, field); }
void AppendCsvField(CharOut* out, std::string_view field) { CsvField(out, field); }
void AppendCsvText(std::string* out, std::string_view text) { CsvText(out, text); }
void AppendCsvText(CharOut* out, std::string_view text) { CsvText(out, text); }

}  // namespace wlandec::capture

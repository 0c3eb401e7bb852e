/*
 * Turns kFrameColumns into an array of wlandec_field at compile time and hands it out through
 * FrameRowFields. Two checks run in the same build, so a repeated name, a place outside the row or
 * a csv column without a writer stops compilation.
 */
#include "frame_columns.h"

#include <array>

namespace wlandec::capture {
namespace {

constexpr std::array<wlandec_field, kFrameColumnCount> CFields() {
  std::array<wlandec_field, kFrameColumnCount> out{};
  for (std::size_t i = 0; i < kFrameColumnCount; ++i) {
    const FrameColumn& c = kFrameColumns[i];
    out[i] = wlandec_field{c.name,        c.offset, c.size,        c.type,     c.json_path, c.kind, c.nullable ? 1 : 0,
                           c.description, c.labels, c.label_count, c.presence, c.flags};
  }
  return out;
}
constexpr std::array<wlandec_field, kFrameColumnCount> kCFields = CFields();

// Each column's name once, and a layout field of every name a row field has.
constexpr bool NamesUnique() {
  for (std::size_t i = 0; i < kFrameColumnCount; ++i)
    for (std::size_t j = i + 1; j < kFrameColumnCount; ++j) {
      const char* a = kFrameColumns[i].name;
      const char* b = kFrameColumns[j].name;
      std::size_t k = 0;
      while (a[k] != '\0' && a[k] == b[k]) ++k;
      // The loop stops at the first difference or at the end of a, so equal characters here mean
      // both names ended together.
      if (a[k] == b[k]) return false;
    }
  return true;
}
static_assert(NamesUnique(), "frame columns: a name twice");

constexpr bool PlacesInRow() {
  for (const FrameColumn& c : kFrameColumns) {
    if (c.offset + c.size > sizeof(wlandec_frame_row)) return false;
    // The kNone value of -1 passes this test, as it names no byte.
    if (c.presence >= static_cast<int32_t>(sizeof(wlandec_frame_row))) return false;
    if ((c.flags & WLANDEC_FIELD_CSV) != 0 && c.csv == nullptr) return false;
  }
  return true;
}
static_assert(PlacesInRow(), "frame columns: a place outside the row, or a csv column without its writer");

}  // namespace

const wlandec_field* FrameRowFields(std::size_t* count) {
  // count may be null; the array is static and needs no release.
  if (count != nullptr) *count = kCFields.size();
  return kCFields.data();
}

}  // namespace wlandec::capture

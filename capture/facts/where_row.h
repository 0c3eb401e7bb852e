// The columns a --where filter names over a frame row: the column table's
// (columns/frame_columns.h), each by its name, kind and labels, its value
// read from the row as laid out (missing where its has_ byte says so), or
// as its CSV writer derives it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "where.h"
#include "wlandec/capture.h"

namespace wlandec::capture {

// What a filter tests: a frame's row and its SSID element's whole body
// (row->ssid_length bytes; the row keeps 32).
struct WhereFrame {
  const wlandec_frame_row* row;
  const uint8_t* ssid;
};

class RowColumns : public WhereColumns {
 public:
  bool Find(std::string_view name, WhereColumn* column) const override;
  // frame: a WhereFrame.
  bool Read(uint32_t id, const void* frame, WhereValue* value) const override;
  std::string Untestable(std::string_view name) const override;
  // The one instance: it holds nothing of its own.
  static const RowColumns& Get();
};

}  // namespace wlandec::capture

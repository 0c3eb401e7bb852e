// The table form every element family's cases share: each element inside a
// probe request (frames.h) with a marker element behind it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "frames.h"
#include "test_support.h"

namespace wlandec::test {

// Unknown element 17, Length 1, byte AA: put behind the element under test,
// it shows only while the walk goes on.
inline const std::string kMarker = " 11 01 AA";
inline const std::vector<std::string> kMarkerLines = {
    "<UnkownType>", "<Element_ID>UnkownType 17</Element_ID>", "<Length>1</Length>", "<text>AA</text>", "</UnkownType>",
};

// The lines inside the "InformationElements" group, its own tags left out.
inline std::vector<std::string> ElementLines(const std::string& text) {
  std::vector<std::string> lines = Section(text, "<InformationElements>", "</InformationElements>");
  if (lines.size() < 2 || lines.back() != "</InformationElements>") return {"<no InformationElements group>"};
  return std::vector<std::string>(lines.begin() + 1, lines.end() - 1);
}

// One element as a frame shows it. `hex` is the whole element (ID, Length,
// information field); the marker is appended behind it. `lines` are the
// element's own lines; unless `ends_walk`, the marker's lines must follow.
struct ElementCase {
  const char* desc;
  std::string hex;
  std::vector<std::string> lines;
  bool ends_walk = false;
  int32_t security_type = 0;  // MessageInfo.SecurityType afterwards
};

inline std::ostream& operator<<(std::ostream& os, const ElementCase& c) { return os << c.desc; }

// MessageInfo is packed: its fields are compared by value (int32_t{...}), never
// bound to a reference at an odd address.

class ElementTable : public ::testing::TestWithParam<ElementCase> {};

}  // namespace wlandec::test

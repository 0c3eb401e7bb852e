// The element tables of every family run through this one test; each family
// file instantiates it with its own cases.
#include "element_frames.h"

namespace wlandec::test {
namespace {

TEST_P(ElementTable, ShowsTheElementAndKeepsTheWalk) {
  const ElementCase& c = GetParam();
  const Decoded d = Decode(kRaw, ProbeRequest(c.hex + kMarker));
  std::vector<std::string> expected = c.lines;
  if (!c.ends_walk) expected.insert(expected.end(), kMarkerLines.begin(), kMarkerLines.end());
  EXPECT_EQ(expected, ElementLines(d.text)) << d.text;
  EXPECT_EQ(c.security_type, int32_t{d.mi.SecurityType});
}

}  // namespace
}  // namespace wlandec::test

// Elements of one fixed Length: any other Length shows nothing and ends the
// walk, so the element behind it is not shown either.
#include <string>

#include "element_frames.h"

namespace wlandec::test {
namespace {

struct FixedLength {
  const char* desc;
  int id;
  int length;
};

std::ostream& operator<<(std::ostream& os, const FixedLength& c) { return os << c.desc; }

const FixedLength kFixedLengths[] = {
    {"BssLoad", 11, 5},
    {"EdcaParameterSet", 12, 18},
    {"Tspec", 13, 55},
    {"Schedule", 15, 12},
    {"PowerConstraint", 32, 1},
    {"PowerCapability", 33, 2},
    {"TpcRequest", 34, 0},
    {"TpcReport", 35, 2},
    {"SupportedChannels", 36, 2},
    {"ChannelSwitchAnnouncement", 37, 3},
    {"Quiet", 40, 6},
    {"TsDelay", 43, 4},
    {"TclasProcessing", 44, 1},
    {"HtCapabilities", 45, 26},
    {"QosCapability", 46, 1},
    {"HtInformation", 61, 22},
    {"SecondaryChannelOffset", 62, 1},
};

// An element of the given ID and Length whose bytes are A5 5A A5 ...
std::string Element(int id, int length) {
  static const char* const kDigits = "0123456789ABCDEF";
  std::string hex{kDigits[id >> 4], kDigits[id & 15], kDigits[length >> 4], kDigits[length & 15], ' '};
  for (int i = 0; i < length; ++i) hex += i % 2 == 0 ? "A5" : "5A";
  return hex;
}

class FixedLengthElement : public ::testing::TestWithParam<FixedLength> {};

TEST_P(FixedLengthElement, OnlyItsLengthIsShown) {
  const FixedLength& c = GetParam();
  // Its own Length: shown, and the marker behind it too.
  const Decoded ok = Decode(kRaw, ProbeRequest(Element(c.id, c.length) + kMarker));
  const std::vector<std::string> lines = ElementLines(ok.text);
  ASSERT_GE(lines.size(), kMarkerLines.size() + 3) << ok.text;
  EXPECT_EQ("<Length>" + std::to_string(c.length) + "</Length>", lines[2]);
  EXPECT_EQ(kMarkerLines, std::vector<std::string>(lines.end() - static_cast<long>(kMarkerLines.size()), lines.end()));

  for (int length : {c.length - 1, c.length + 1}) {
    if (length < 0) continue;
    SCOPED_TRACE("Length " + std::to_string(length));
    // Behind an element that is shown, so that the walk is known to have run.
    const Decoded d = Decode(kRaw, ProbeRequest(kMarker + " " + Element(c.id, length) + kMarker));
    EXPECT_EQ(kMarkerLines, ElementLines(d.text)) << d.text;
  }
}

INSTANTIATE_TEST_SUITE_P(Elements, FixedLengthElement, ::testing::ValuesIn(kFixedLengths), CaseName<FixedLength>);

}  // namespace
}  // namespace wlandec::test

// The benchmark's frames are what they say: every element's Length matches
// the bytes it carries, so the decoder walks all of them, the way a real
// beacon is decoded, and none is shown as unknown.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frames.h"
#include "hex_fixture.h"
#include "wlandec/wlandec.h"

namespace {

using wlandec::capture::fixture::Hex;

struct ManagementFrame {
  const char* name;
  const char* hex;
  std::size_t elements_at;  // MAC header and fixed fields
  std::size_t elements;
};

TEST(BenchFrames, ElementLengthsMatchTheirBytes) {
  const ManagementFrame frames[] = {{"beacon", wlandec::bench::kBeacon, 36, 12},
                                    {"probe request", wlandec::bench::kProbeRequest, 24, 4}};
  for (const ManagementFrame& f : frames) {
    const std::vector<uint8_t> bytes = Hex(f.hex);
    std::size_t at = f.elements_at;
    std::size_t count = 0;
    while (at + 2 <= bytes.size()) {
      at += 2u + bytes[at + 1];
      ++count;
    }
    EXPECT_EQ(at, bytes.size()) << f.name << ": the last element runs past the frame or stops short of it";
    EXPECT_EQ(count, f.elements) << f.name;
    // The decoder shows each element once, behind the PPI header too.
    for (const bool ppi : {false, true}) {
      std::vector<uint8_t> frame = ppi ? Hex(wlandec::bench::kPpiHeader) : std::vector<uint8_t>{};
      frame.insert(frame.end(), bytes.begin(), bytes.end());
      if (ppi) frame.insert(frame.end(), {0, 0, 0, 0});  // the FCS the header announces
      std::string xml(WLANDEC_TEXT_CAPACITY, '\0');
      int32_t length = 0;
      MessageInfo info;
      GetMessageInfoAndXML(WLANDEC_FLAGS(ppi ? WLANDEC_KIND_PPI : WLANDEC_KIND_NONE, 0),
                           static_cast<int32_t>(frame.size()), frame.data(), &length, &xml[0], &info);
      xml.resize(static_cast<std::size_t>(length));
      std::size_t shown = 0;
      for (std::size_t p = 0; (p = xml.find("<Element_ID>", p)) != std::string::npos; ++p) ++shown;
      EXPECT_EQ(shown, f.elements) << f.name << (ppi ? " behind PPI" : "") << "\n" << xml;
    }
  }
}

}  // namespace

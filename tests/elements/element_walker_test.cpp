// The element walker's stopping rules, its unknown elements and the place
// of the FCS line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frames.h"

namespace wlandec::test {
namespace {

using LineList = std::vector<std::string>;

const LineList kSsidAb = {"<SSID>", "<Element_ID>SSID</Element_ID>", "<Length>2</Length>", "<SSID>ab</SSID>",
                          "</SSID>"};
const LineList kDs6 = {"<DS_PARAM_SET>", "<Element_ID>DS Parameter Set</Element_ID>", "<Length>1</Length>",
                       "<CurrentChannel>6</CurrentChannel>", "</DS_PARAM_SET>"};

LineList List(std::initializer_list<LineList> parts) {
  LineList out = {"<InformationElements>"};
  for (const LineList& p : parts) out.insert(out.end(), p.begin(), p.end());
  out.push_back("</InformationElements>");
  return out;
}

// Everything from the body's opening tag to the end of the text.
LineList Body(const std::string& text) {
  LineList all = Lines(text);
  LineList out;
  bool in = false;
  for (const std::string& l : all) {
    if (l == "<Probe_Request_Frame>") in = true;
    if (in) out.push_back(l);
  }
  return out;
}

LineList ProbeBody(LineList inner) {
  inner.insert(inner.begin(), "<Probe_Request_Frame>");
  inner.push_back("</Probe_Request_Frame>");
  inner.push_back("</Message>");
  return inner;
}

LineList Plus(LineList a, const LineList& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(ElementWalker, LengthZeroElementEndingTheBodyIsNotShown) {
  // Wildcard SSID alone: an empty list.
  EXPECT_EQ(List({}), Elements(Decode(kRaw, ProbeRequest("0000")).text));
  // Behind another element it is not shown either.
  EXPECT_EQ(List({kSsidAb}), Elements(Decode(kRaw, ProbeRequest("0002 6162 2A00")).text));
  // Three bytes left are enough for an element of Length 1.
  EXPECT_EQ(List({kSsidAb, kDs6}), Elements(Decode(kRaw, ProbeRequest("0002 6162 0301 06")).text));
}

TEST(ElementWalker, SecondSsidEndsTheWalkWithoutFcsLine) {
  // SSID "ab", SSID "cd", DS channel 6, FCS DEADBEEF.
  const Decoded d = Decode(PpiFlags(0), PpiHeader(kFcsPresent) + ProbeRequest("0002 6162 0002 6364 0301 06 DEADBEEF"));
  EXPECT_EQ(ProbeBody(List({kSsidAb})), Body(d.text));
  EXPECT_EQ("ab", std::string(reinterpret_cast<const char*>(d.mi.Ssid)));
  EXPECT_EQ(0, +d.mi.DsChannel);
}

TEST(ElementWalker, RejectedLengthEndsTheWalkWithoutFcsLine) {
  // SSID "ab", DS Parameter Set of Length 2, DS channel 6, FCS.
  const Decoded d = Decode(PpiFlags(0), PpiHeader(kFcsPresent) + ProbeRequest("0002 6162 0302 0606 0301 06 DEADBEEF"));
  EXPECT_EQ(ProbeBody(List({kSsidAb})), Body(d.text));
  EXPECT_EQ(0, +d.mi.DsChannel);
}

TEST(ElementWalker, FcsIsNeverReadAsAnElement) {
  // The FCS bytes 00 02 63 64 would read as a second SSID.
  const Decoded d = Decode(PpiFlags(0), PpiHeader(kFcsPresent) + ProbeRequest("0002 6162 0301 06 00026364"));
  EXPECT_EQ(ProbeBody(Plus(List({kSsidAb, kDs6}), {"<FCS>00026364</FCS>"})), Body(d.text));
  // Without the PPI header the same bytes are elements: the second SSID ends the walk.
  EXPECT_EQ(ProbeBody(List({kSsidAb, kDs6})), Body(Decode(kRaw, ProbeRequest("0002 6162 0301 06 00026364")).text));
}

TEST(ElementWalker, UnknownElementIsShownInHexAndSkippedByItsLength) {
  // ID 17, Length 3, then DS channel 6 five bytes after the unknown element's start.
  const Decoded d = Decode(kRaw, ProbeRequest("1103 AABBCC 0301 06"));
  EXPECT_EQ(List({{"<UnkownType>", "<Element_ID>UnkownType 17</Element_ID>", "<Length>3</Length>",
                   "<text>AABBCC</text>", "</UnkownType>"},
                  kDs6}),
            Elements(d.text));
  // Length 0 in the middle of the list: an empty text line.
  EXPECT_EQ(List({{"<UnkownType>", "<Element_ID>UnkownType 255</Element_ID>", "<Length>0</Length>", "<text></text>",
                   "</UnkownType>"},
                  kDs6}),
            Elements(Decode(kRaw, ProbeRequest("FF00 0301 06")).text));
}

TEST(ElementWalker, IdsWithoutDecoderAreUnknown) {
  for (const int id : {17, 31, 47, 49, 51, 60, 63, 67, 69, 126, 128, 220, 222, 254, 255}) {
    SCOPED_TRACE(id);
    static const char* const kDigits = "0123456789ABCDEF";
    const std::string element = std::string{kDigits[id >> 4], kDigits[id & 15]} + "01 5A";
    EXPECT_EQ("UnkownType " + std::to_string(id), Field(Decode(kRaw, ProbeRequest(element)).text, "Element_ID"));
  }
  // 221 has a decoder of its own.
  const Decoded vendor = Decode(kRaw, ProbeRequest("DD04 0050F204"));
  EXPECT_EQ(std::string::npos, vendor.text.find("<UnkownType>"));
  EXPECT_NE(std::string::npos, vendor.text.find("<Vendor_Specific>"));
}

TEST(ElementWalker, ElementsOverrunningTheFrame) {
  // Unknown element of Length 10 with 3 bytes captured: only those are shown, then the walk ends.
  EXPECT_EQ(List({kSsidAb,
                  {"<UnkownType>", "<Element_ID>UnkownType 17</Element_ID>", "<Length>10</Length>",
                   "<text>AABBCC</text>", "</UnkownType>"}}),
            Elements(Decode(kRaw, ProbeRequest("0002 6162 110A AABBCC")).text));
  // With a captured FCS the hex text stops after the FCS bytes, never past them.
  EXPECT_EQ(ProbeBody(Plus(List({{"<UnkownType>", "<Element_ID>UnkownType 17</Element_ID>", "<Length>10</Length>",
                                  "<text>AABBCCDEADBEEF</text>", "</UnkownType>"}}),
                           {"<FCS>DEADBEEF</FCS>"})),
            Body(Decode(PpiFlags(0), PpiHeader(kFcsPresent) + ProbeRequest("110A AABBCC DEADBEEF")).text));
  // An SSID running past the end reads zeros: its text ends with the captured bytes.
  const Decoded ssid = Decode(kRaw, ProbeRequest("0008 6162"));
  EXPECT_EQ("ab", Field(ssid.text, "SSID"));
  EXPECT_EQ("8", Field(ssid.text, "Length"));
  // Rates past the end read as 0.
  EXPECT_EQ(
      (LineList{"<SupportedRates>", "<Element_ID>SupportedRates</Element_ID>", "<Length>3</Length>",
                "<Rate>1.00 Mb/s</Rate>", "<Rate>0.00 Mb/s</Rate>", "<Rate>0.00 Mb/s</Rate>", "</SupportedRates>"}),
      Section(Decode(kRaw, ProbeRequest("0103 82")).text, "<SupportedRates>", "</SupportedRates>"));
}

TEST(ElementWalker, WalkThatRanPastTheEndStillWritesTheFcsLine) {
  // The walk that ran past the end still writes the FCS line.
  const Decoded d = Decode(PpiFlags(0), PpiHeader(kFcsPresent) + ProbeRequest("0002 6162 0108 8284 DEADBEEF"));
  EXPECT_EQ("DEADBEEF", Field(d.text, "FCS"));
  EXPECT_EQ(8, +d.mi.RateCount);
}

}  // namespace
}  // namespace wlandec::test

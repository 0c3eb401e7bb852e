// The csv columns' writers write into a room of kMaxCsvField characters a
// column: the texts they write, and their longest, against that bound.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "frame_columns.h"

namespace {

using wlandec::capture::CharOut;
using wlandec::capture::kMaxCsvField;

// One column's text of a frame, written with room past the bound so that a
// writer that breaks it is seen rather than writing out of its room.
std::string Column(wlandec::capture::CsvWriter writer, const wlandec_frame& f) {
  std::vector<char> room(4 * kMaxCsvField);
  CharOut out{room.data()};
  writer(&out, f);
  return std::string(room.data(), static_cast<std::size_t>(out.p - room.data()));
}

struct Frame {
  wlandec_frame_row row{};
  uint8_t ssid[255] = {};
  wlandec_frame frame{};
  Frame() {
    frame.row = &row;
    frame.ssid = ssid;
  }
  void SetSsid(const std::string& bytes) {
    row.has_ssid = 1;
    row.ssid_length = static_cast<uint8_t>(bytes.size());
    std::memcpy(ssid, bytes.data(), bytes.size());
  }
};

TEST(CsvColumns, SsidTextsAsSpreadsheetsTakeThem) {
  struct Case {
    std::string bytes;
    std::string csv;
  };
  const Case cases[] = {
      {"home", "home"},   {"a,b", "\"a,b\""},      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"=1+1", "'=1+1"},  {"-\"x", "\"'-\"\"x\""}, {std::string("\x01\xff", 2), "\\x01\\xFF"},
      {"a\\b", "a\\\\b"},
  };
  for (const Case& c : cases) {
    Frame f;
    f.SetSsid(c.bytes);
    EXPECT_EQ(Column(wlandec::capture::columns::CsvSsid, f.frame), c.csv) << c.bytes;
  }
}

TEST(CsvColumns, LongestSsidsAndHexFitTheirRoom) {
  // 255 bytes of each value: quotes double, control bytes escape to \xHH.
  for (int b = 0; b < 256; ++b) {
    Frame f;
    f.SetSsid(std::string(255, static_cast<char>(b)));
    const std::string text = Column(wlandec::capture::columns::CsvSsid, f.frame);
    EXPECT_LE(text.size(), kMaxCsvField) << b;
    EXPECT_EQ(Column(wlandec::capture::columns::CsvSsidHex, f.frame).size(), 510u) << b;
  }
  Frame quotes;
  quotes.SetSsid(std::string(255, '"'));
  EXPECT_EQ(Column(wlandec::capture::columns::CsvSsid, quotes.frame), "\"" + std::string(510, '"') + "\"");
}

TEST(CsvColumns, EveryMessageNameFitsItsRoom) {
  Frame f;
  for (uint32_t code = 0x8000; code <= 0xFFFF; ++code) {
    f.row.info.TypeSubtypeCode = static_cast<int32_t>(code << 16);
    const std::string text = Column(wlandec::capture::columns::CsvMessage, f.frame);
    ASSERT_LE(text.size(), kMaxCsvField) << std::hex << code;
  }
  f.row.info.TypeSubtypeCode = static_cast<int32_t>(0x8008u << 16);
  EXPECT_EQ(Column(wlandec::capture::columns::CsvMessage, f.frame), "Management_Beacon_Messages");
}

}  // namespace

// Records the library repairs without loss: counted in wlandec_capture_counts
// with the first frame's number, read to the end without damage.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "reading.h"
#include "wlandec/capture.h"

namespace {

using namespace capture_test;

struct Counted {
  int status = 0;
  std::vector<wlandec_frame_row> rows;
  wlandec_capture_counts counts{};
};

Counted ReadCounted(const std::string& path, const std::vector<uint8_t>* memory) {
  Counted out;
  wlandec_capture_options o = Defaults();
  wlandec_capture* c = nullptr;
  char error[512] = "";
  const int rc = memory != nullptr
                     ? wlandec_capture_open_memory(memory->data(), memory->size(), &o, &c, error, sizeof error)
                     : wlandec_capture_open(path.c_str(), &o, &c, error, sizeof error);
  EXPECT_EQ(rc, WLANDEC_CAPTURE_OK) << error;
  if (rc != WLANDEC_CAPTURE_OK) return out;
  wlandec_batch* b = nullptr;
  while ((out.status = wlandec_capture_read(c, &b)) == WLANDEC_CAPTURE_OK) {
    std::size_t count = 0;
    const wlandec_frame_row* rows = wlandec_batch_rows(b, &count);
    out.rows.insert(out.rows.end(), rows, rows + count);
    wlandec_batch_free(b);
  }
  wlandec_capture_get_counts_sized(c, &out.counts, sizeof out.counts);
  wlandec_capture_close(c);
  return out;
}

void Put32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A little-endian microsecond pcap of raw 802.11 (105) records, each the
// same 72-byte data frame with its own fraction and original length.
std::vector<uint8_t> Pcap(const std::vector<std::pair<uint32_t, uint32_t>>& fraction_and_original) {
  std::vector<uint8_t> out;
  for (uint32_t v : {0xA1B2C3D4u, 0x00040002u, 0u, 0u, 65535u, 105u}) Put32(&out, v);
  // Data, ToDS, from 66:77:88:99:aa:bb to the AP 00:11:22:33:44:55, padded
  // with zeros to 72 bytes.
  std::vector<uint8_t> frame = {0x08, 0x01, 0x00, 0x00, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                0x88, 0x99, 0xAA, 0xBB, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x20, 0x00};
  frame.resize(72);
  for (const auto& [fraction, original] : fraction_and_original) {
    for (uint32_t v : {1000u, fraction, static_cast<uint32_t>(frame.size()), original}) Put32(&out, v);
    out.insert(out.end(), frame.begin(), frame.end());
  }
  return out;
}

TEST(RepairedRecords, ACarriedFractionIsCountedNotDamage) {
  const std::vector<uint8_t> file = Pcap({{0, 72}, {1500000, 72}, {999999, 72}, {1000000, 72}});
  const Counted r = ReadCounted("", &file);
  EXPECT_EQ(r.status, WLANDEC_CAPTURE_END);
  ASSERT_EQ(r.rows.size(), 4u);
  EXPECT_EQ(r.counts.carried_fractions, 2u);
  EXPECT_EQ(r.counts.first_carried_fraction, 2u);
  EXPECT_EQ(r.counts.long_originals, 0u);
  EXPECT_EQ(r.rows[1].seconds, 1001u);
  EXPECT_EQ(r.rows[1].nanoseconds, 500000000u);
  EXPECT_EQ(r.rows[3].seconds, 1001u);
  EXPECT_EQ(r.rows[3].nanoseconds, 0u);
}

TEST(RepairedRecords, TheCorpusWepCaptureReadsToItsEnd) {
  // Frame 3851 gives 1,000,046 microseconds (tshark: 1177961534.1000046000).
  const Counted r = ReadCounted(Corpus("ac-wep-64-ptw-01.pcap"), nullptr);
  EXPECT_EQ(r.status, WLANDEC_CAPTURE_END);
  ASSERT_EQ(r.rows.size(), 5100u);
  EXPECT_EQ(r.counts.carried_fractions, 1u);
  EXPECT_EQ(r.counts.first_carried_fraction, 3851u);
  EXPECT_EQ(r.rows[3850].seconds, 1177961535u);
  EXPECT_EQ(r.rows[3850].nanoseconds, 46000u);
}

TEST(RepairedRecords, AnImplausibleOriginalLengthIsCountedAndTheRecordsHoldIt) {
  // tshark's frame.len for these: 72, 262144, 2147483647, 262145, 2147483647.
  const std::vector<uint8_t> file = Pcap({{0, 72}, {0, 262144}, {0, 0xFFFFFFFF}, {0, 262145}, {0, 0x80000000}});
  const Counted r = ReadCounted("", &file);
  EXPECT_EQ(r.status, WLANDEC_CAPTURE_END);
  ASSERT_EQ(r.rows.size(), 5u);
  EXPECT_EQ(r.counts.long_originals, 3u);
  EXPECT_EQ(r.counts.first_long_original, 3u);
  const int32_t total[] = {72, 262144, 2147483647, 262145, 2147483647};
  const int32_t trailer[] = {0, 262072, 2147483575, 262073, 2147483575};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(r.rows[i].info.TotalBytes, total[i]) << i;
    EXPECT_EQ(r.rows[i].data_text_size, trailer[i]) << i;
  }
  EXPECT_EQ(r.rows[2].original_length, 0xFFFFFFFFu);
}

// A caller built when the counts held their first five fields (40 bytes)
// gets those from wlandec_capture_get_counts, and nothing is written past
// them; a caller of the whole struct asks for its size.
TEST(RepairedRecords, AnOlderCallersCountsAreFilledAndNothingPastThem) {
  const std::vector<uint8_t> file = Pcap({{0, 60}, {1500000, 72}, {0, 0xFFFFFFFFu}});
  wlandec_capture_options o = Defaults();
  wlandec_capture* c = nullptr;
  char error[512] = "";
  ASSERT_EQ(wlandec_capture_open_memory(file.data(), file.size(), &o, &c, error, sizeof error), WLANDEC_CAPTURE_OK)
      << error;
  wlandec_batch* b = nullptr;
  while (wlandec_capture_read(c, &b) == WLANDEC_CAPTURE_OK) wlandec_batch_free(b);
  constexpr std::size_t kOldSize = 40;
  union {
    wlandec_capture_counts counts;
    unsigned char bytes[sizeof(wlandec_capture_counts)];
  } old;
  std::memset(old.bytes, 0xAB, sizeof old.bytes);
  wlandec_capture_get_counts(c, &old.counts);
  EXPECT_EQ(old.counts.offered, 3u);
  EXPECT_EQ(old.counts.short_originals, 1u);
  EXPECT_EQ(old.counts.first_short_original, 1u);
  for (std::size_t i = kOldSize; i < sizeof old.bytes; ++i) ASSERT_EQ(old.bytes[i], 0xAB) << "byte " << i;
  wlandec_capture_counts all{};
  wlandec_capture_get_counts_sized(c, &all, sizeof all);
  EXPECT_EQ(all.carried_fractions, 1u);
  EXPECT_EQ(all.first_carried_fraction, 2u);
  EXPECT_EQ(all.long_originals, 1u);
  EXPECT_EQ(all.first_long_original, 3u);
  wlandec_capture_close(c);
}

}  // namespace

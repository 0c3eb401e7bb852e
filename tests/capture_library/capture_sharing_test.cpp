// Parts of one pcapng file of many interfaces, open at once in one process:
// the walkers of the parts share the chunks of descriptions they read alike,
// and each part still gives exactly the rows of a whole read, whatever order
// the parts are opened, read and closed in and from however many threads.
// Run under ThreadSanitizer by scripts/memcheck (label "concurrency").
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "reading.h"
#include "wlandec/capture.h"

namespace {

using namespace capture_test;

// Little-endian pcapng blocks.
struct Writer {
  std::string bytes;
  void U16(uint32_t v) {
    for (int i = 0; i < 2; ++i) bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  }
  void Block(uint32_t type, const std::string& body) {
    const std::string padded = body + std::string((4 - body.size() % 4) % 4, '\0');
    U32(type);
    U32(static_cast<uint32_t>(12 + padded.size()));
    bytes += padded;
    U32(static_cast<uint32_t>(12 + padded.size()));
  }
  static std::string Le(uint64_t v, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return out;
  }
  // Version 1.0, section length not known.
  void Section() { Block(0x0A0D0D0A, Le(0x1A2B3C4D, 4) + Le(1, 2) + Le(0, 2) + Le(~0ull, 8)); }
  // Raw 802.11 (105), if_tsoffset of its own (which tells the interfaces'
  // times apart), microseconds or (every third) nanoseconds.
  void Interface(int64_t tsoffset, bool nanoseconds) {
    std::string body = Le(105, 2) + Le(0, 2) + Le(0, 4);
    body += Le(14, 2) + Le(8, 2) + Le(static_cast<uint64_t>(tsoffset), 8);
    if (nanoseconds) body += Le(9, 2) + Le(1, 2) + Le(9, 4);
    body += Le(0, 4);
    Block(1, body);
  }
  // An ACK to ff:ff:ff:ff:ff:ff (10 bytes).
  void Ack(uint32_t interface, uint64_t count) {
    const std::string ack("\xD4\x00\x00\x00\xFF\xFF\xFF\xFF\xFF\xFF", 10);
    Block(6, Le(interface, 4) + Le(count >> 32, 4) + Le(count & 0xFFFFFFFF, 4) + Le(10, 4) + Le(10, 4) + ack);
  }
};

// Two sections: 9,000 interfaces, packets, 3,000 more interfaces, packets
// of interfaces of both lots; then 5,000 interfaces and their packets. The
// parts of the first section start behind different numbers of
// descriptions, more than one chunk of them (4,096) either way.
std::string ManyInterfaces() {
  Writer w;
  w.Section();
  uint64_t count = 1700000000000000ull;
  const auto descriptions = [&w](int n, int first) {
    for (int i = first; i < first + n; ++i) w.Interface(i, i % 3 == 0);
  };
  descriptions(9000, 0);
  for (uint32_t k = 0; k < 300; ++k) w.Ack(k * 37 % 9000, count += 1000);
  descriptions(3000, 9000);
  for (uint32_t k = 0; k < 300; ++k) w.Ack(k * 53 % 12000, count += 1000);
  w.Section();
  descriptions(5000, 12000);
  for (uint32_t k = 0; k < 300; ++k) w.Ack(k * 71 % 5000, count += 1000);
  return w.bytes;
}

class CaptureSharedInterfaces : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Of this process: CTest runs each test in a process of its own, side by side.
    path_ = new std::string(testing::TempDir() + "capture_shared_interfaces_" + std::to_string(getpid()) + ".pcapng");
    std::ofstream(*path_, std::ios::binary) << ManyInterfaces();
  }
  static void TearDownTestSuite() {
    std::remove(path_->c_str());
    delete path_;
  }

  void SetUp() override {
    whole_ = ReadAll(*path_, Defaults());
    ASSERT_EQ(whole_.status, WLANDEC_CAPTURE_END) << whole_.error;
    ASSERT_EQ(whole_.rows.size(), 900u);
    wlandec_capture_options o = Defaults();
    char error[256] = "";
    ASSERT_EQ(wlandec_capture_index(path_->c_str(), &o, 30, &index_, error, sizeof error), WLANDEC_CAPTURE_OK) << error;
    ASSERT_EQ(index_->count, 30u);
  }
  void TearDown() override { wlandec_index_free(index_); }

  wlandec_capture_options Part(std::size_t i) const {
    wlandec_capture_options o = Defaults();
    o.start_offset = index_->entries[i].offset;
    o.end_offset = i + 1 < index_->count ? index_->entries[i + 1].offset : 0;
    o.start_frame = index_->entries[i].frame;
    o.fcs_verdicts = index_->fcs_verdicts;
    return o;
  }
  wlandec_capture* Open(std::size_t i) const {
    const wlandec_capture_options o = Part(i);
    wlandec_capture* c = nullptr;
    char error[256] = "";
    EXPECT_EQ(wlandec_capture_open(path_->c_str(), &o, &c, error, sizeof error), WLANDEC_CAPTURE_OK) << error;
    return c;
  }
  static std::vector<wlandec_frame_row> Rows(wlandec_capture* c) {
    std::vector<wlandec_frame_row> rows;
    wlandec_batch* b = nullptr;
    while (wlandec_capture_read(c, &b) == WLANDEC_CAPTURE_OK) {
      std::size_t count = 0;
      const wlandec_frame_row* r = wlandec_batch_rows(b, &count);
      for (std::size_t k = 0; k < count; ++k) {
        rows.push_back(r[k]);
        rows.back().xml_offset = 0;  // batch-relative
      }
      wlandec_batch_free(b);
    }
    return rows;
  }
  // The parts' rows in file order, as a whole read gives them.
  void ExpectWhole(const std::vector<std::vector<wlandec_frame_row>>& parts) const {
    std::vector<wlandec_frame_row> joined;
    for (const auto& p : parts) joined.insert(joined.end(), p.begin(), p.end());
    EXPECT_TRUE(SameRows(joined, whole_.rows)) << joined.size() << " rows";
  }

  static std::string* path_;
  Reading whole_;
  wlandec_index* index_ = nullptr;
};

std::string* CaptureSharedInterfaces::path_ = nullptr;

// Each frame is timed by its own interface: the count (1000 units more for
// each frame) in that interface's units, and its if_tsoffset, which is the
// interface's number.
TEST_F(CaptureSharedInterfaces, AWholeReadTimesEachFrameByItsInterface) {
  for (const wlandec_frame_row& row : whole_.rows) {
    const uint64_t count = 1700000000000000ull + row.number * 1000;
    const uint64_t units = row.interface_id % 3 == 0 ? 1000000000ull : 1000000ull;
    EXPECT_EQ(row.seconds, static_cast<int64_t>(count / units + row.interface_id)) << row.number;
  }
}

TEST_F(CaptureSharedInterfaces, PartsOpenTogetherInAnyOrderGiveTheWholeRows) {
  struct Order {
    const char* desc;
    bool open_backwards;
    bool read_backwards;
    bool close_backwards;
  };
  const Order kOrders[] = {
      {"forward", false, false, false},
      {"opened_backwards", true, false, false},
      {"read_backwards_closed_backwards", false, true, true},
      {"opened_and_closed_backwards", true, false, true},
  };
  const std::size_t n = index_->count;
  for (const Order& order : kOrders) {
    SCOPED_TRACE(order.desc);
    std::vector<wlandec_capture*> open(n, nullptr);
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t i = order.open_backwards ? n - 1 - k : k;
      open[i] = Open(i);
      ASSERT_NE(open[i], nullptr);
    }
    std::vector<std::vector<wlandec_frame_row>> parts(n);
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t i = order.read_backwards ? n - 1 - k : k;
      parts[i] = Rows(open[i]);
    }
    for (std::size_t k = 0; k < n; ++k) wlandec_capture_close(open[order.close_backwards ? n - 1 - k : k]);
    ExpectWhole(parts);
  }
}

// Each part opened while the one before is open, that one closed once the
// next has read: every part's walk shares chunks of a walker that is going.
TEST_F(CaptureSharedInterfaces, PartsOpenedAsOthersCloseGiveTheWholeRows) {
  std::vector<std::vector<wlandec_frame_row>> parts(index_->count);
  wlandec_capture* before = nullptr;
  for (std::size_t i = 0; i < index_->count; ++i) {
    wlandec_capture* c = Open(i);
    ASSERT_NE(c, nullptr);
    parts[i] = Rows(c);
    wlandec_capture_close(before);
    before = c;
  }
  wlandec_capture_close(before);
  ExpectWhole(parts);
}

TEST_F(CaptureSharedInterfaces, PartsReadOnSeveralThreadsAtOnceGiveTheWholeRows) {
  constexpr std::size_t kThreads = 6;
  std::vector<std::vector<wlandec_frame_row>> parts(index_->count);
  // Half the parts held open by this thread the whole time, the others
  // opened, read and closed by the threads, each taking every sixth part,
  // the odd threads from the end.
  std::vector<wlandec_capture*> held;
  for (std::size_t i = 0; i < index_->count; i += 2) held.push_back(Open(i));
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t, &parts] {
      std::vector<std::size_t> mine;
      for (std::size_t i = t; i < index_->count; i += kThreads) mine.push_back(i);
      if (t % 2 == 1) std::reverse(mine.begin(), mine.end());
      for (const std::size_t i : mine) {
        wlandec_capture* c = Open(i);
        if (c == nullptr) continue;
        parts[i] = Rows(c);
        wlandec_capture_close(c);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (wlandec_capture* c : held) {
    EXPECT_FALSE(Rows(c).empty());
    wlandec_capture_close(c);
  }
  ExpectWhole(parts);
}

}  // namespace

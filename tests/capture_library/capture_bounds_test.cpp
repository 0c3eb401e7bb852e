// The capture library's C interface at the edges of what a caller hands it:
// parts of a file whose offsets lie outside its records, reserves of text no
// memory can hold, and two threads on one handle.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "reading.h"
#include "wlandec/capture.h"

namespace {

using namespace capture_test;

void Le16(std::string* out, uint32_t v) {
  for (int i = 0; i < 2; ++i) out->push_back(static_cast<char>(v >> (8 * i)));
}
void Le32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>(v >> (8 * i)));
}

// A null data frame to the AP (frame control 48 01), 24 bytes, its sequence
// number n: every record of the fixtures holds one.
std::string NullData(uint32_t n) {
  std::string f = {'\x48', '\x01', '\0', '\0'};
  for (const char* mac : {"\x02\x00\x00\x00\x00\x01", "\x02\x00\x00\x00\x00\x02", "\x02\x00\x00\x00\x00\x01"})
    f.append(mac, 6);
  Le16(&f, n << 4);
  return f;
}

// A plain little-endian pcap file of three 802.11 records (link type 105):
// the file header is bytes 0-23, the records start at 24, 64 and 104, and
// the file ends at 144. A snapshot length below the records' 24 bytes
// leaves them to libpcap, which cuts them to it.
std::string ThreeRecordPcap(uint32_t snapshot) {
  std::string f;
  for (uint32_t v : {0xA1B2C3D4u, 0x00040002u, 0u, 0u, snapshot, 105u}) Le32(&f, v);
  for (uint32_t n = 1; n <= 3; ++n) {
    for (uint32_t v : {1000u + n, 0u, 24u, 24u}) Le32(&f, v);
    f += NullData(n);
  }
  return f;
}

// The same three frames in a pcapng file: its section header is bytes 0-27,
// its interface description (link type 105) 28-47, and the enhanced packet
// blocks start at 48, 104 and 160; the file ends at 216.
std::string ThreeRecordPcapng() {
  std::string f;
  for (uint32_t v : {0x0A0D0D0Au, 28u, 0x1A2B3C4Du, 1u, 0xFFFFFFFFu, 0xFFFFFFFFu, 28u}) Le32(&f, v);
  for (uint32_t v : {1u, 20u, 105u, 0u, 20u}) Le32(&f, v);
  for (uint32_t n = 1; n <= 3; ++n) {
    for (uint32_t v : {6u, 56u, 0u, 0u, 1000000u * (1000u + n), 24u, 24u}) Le32(&f, v);
    f += NullData(n);
    Le32(&f, 56);
  }
  return f;
}

std::string WriteTemp(const std::string& name, const std::string& bytes) {
  const std::string path = ::testing::TempDir() + "/wlandec-bounds-" + std::to_string(::getpid()) + "-" + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

std::vector<uint64_t> Numbers(const Reading& r) {
  std::vector<uint64_t> out;
  for (const wlandec_frame_row& row : r.rows) out.push_back(row.number);
  return out;
}

constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();

enum class Fixture { kPcap, kPcapThroughLibpcap, kPcapng };

struct OffsetCase {
  const char* desc;
  Fixture fixture;
  uint64_t start_offset;
  uint64_t end_offset;
  uint64_t start_frame;
  std::vector<uint64_t> frames;  // the frame numbers the part holds
  const char* refused;           // nullptr, or what the message of the refusal names
};

const OffsetCase kOffsetCases[] = {
    {"pcap_whole", Fixture::kPcap, 0, 0, 0, {1, 2, 3}, nullptr},
    {"pcap_end_in_file_header", Fixture::kPcap, 0, 1, 0, {}, "end_offset 1"},
    {"pcap_end_at_last_header_byte", Fixture::kPcap, 0, 23, 0, {}, "end_offset 23"},
    {"pcap_end_at_first_record", Fixture::kPcap, 0, 24, 0, {}, nullptr},
    {"pcap_end_in_first_record_header", Fixture::kPcap, 0, 30, 0, {}, nullptr},
    {"pcap_end_cuts_first_record", Fixture::kPcap, 0, 63, 0, {}, nullptr},
    {"pcap_end_after_first_record", Fixture::kPcap, 0, 64, 0, {1}, nullptr},
    {"pcap_end_cuts_second_record", Fixture::kPcap, 0, 100, 0, {1}, nullptr},
    {"pcap_end_at_file_end", Fixture::kPcap, 0, 144, 0, {1, 2, 3}, nullptr},
    {"pcap_end_past_file", Fixture::kPcap, 0, 145, 0, {}, "end_offset 145"},
    {"pcap_end_far_past_file", Fixture::kPcap, 0, kMax, 0, {}, "end_offset 18446744073709551615"},
    {"pcap_middle_record", Fixture::kPcap, 64, 104, 2, {2}, nullptr},
    {"pcap_start_in_file_header", Fixture::kPcap, 5, 64, 0, {1}, nullptr},
    {"pcap_start_to_end", Fixture::kPcap, 64, 0, 2, {2, 3}, nullptr},
    {"pcap_start_at_file_end", Fixture::kPcap, 144, 0, 4, {}, nullptr},
    {"pcap_empty_part", Fixture::kPcap, 64, 64, 2, {}, nullptr},
    {"pcap_start_past_file", Fixture::kPcap, 145, 0, 0, {}, "start_offset 145"},
    {"pcap_start_far_past_file", Fixture::kPcap, uint64_t{1} << 63, 0, 0, {}, "start_offset 9223372036854775808"},
    {"pcap_out_of_order", Fixture::kPcap, 104, 64, 0, {}, "start_offset 104"},
    {"pcap_start_in_header_end_before_records", Fixture::kPcap, 5, 10, 0, {}, "end_offset 10"},
    {"libpcap_whole", Fixture::kPcapThroughLibpcap, 0, 0, 0, {1, 2, 3}, nullptr},
    {"libpcap_end_in_file_header", Fixture::kPcapThroughLibpcap, 0, 7, 0, {}, "end_offset 7"},
    {"libpcap_end_in_first_record_header", Fixture::kPcapThroughLibpcap, 0, 30, 0, {}, nullptr},
    {"libpcap_end_cuts_second_record", Fixture::kPcapThroughLibpcap, 0, 100, 0, {1}, nullptr},
    {"libpcap_middle_record", Fixture::kPcapThroughLibpcap, 64, 104, 2, {2}, nullptr},
    {"libpcap_end_past_file", Fixture::kPcapThroughLibpcap, 64, 145, 0, {}, "end_offset 145"},
    {"pcapng_whole", Fixture::kPcapng, 0, 0, 0, {1, 2, 3}, nullptr},
    {"pcapng_end_in_section_header", Fixture::kPcapng, 0, 1, 0, {}, "end_offset 1 lies inside the section header"},
    {"pcapng_end_in_interface", Fixture::kPcapng, 0, 40, 0, {}, nullptr},
    {"pcapng_end_at_first_packet", Fixture::kPcapng, 0, 48, 0, {}, nullptr},
    {"pcapng_end_cuts_first_packet", Fixture::kPcapng, 0, 100, 0, {}, nullptr},
    {"pcapng_end_after_first_packet", Fixture::kPcapng, 0, 104, 0, {1}, nullptr},
    {"pcapng_end_cuts_third_packet", Fixture::kPcapng, 0, 200, 0, {1, 2}, nullptr},
    {"pcapng_end_at_file_end", Fixture::kPcapng, 0, 216, 0, {1, 2, 3}, nullptr},
    {"pcapng_end_past_file", Fixture::kPcapng, 0, 217, 0, {}, "end_offset 217"},
    {"pcapng_start_inside_first_packet", Fixture::kPcapng, 100, 0, 2, {2, 3}, nullptr},
    {"pcapng_middle_packet", Fixture::kPcapng, 104, 160, 2, {2}, nullptr},
    {"pcapng_start_to_end", Fixture::kPcapng, 160, 0, 3, {3}, nullptr},
    {"pcapng_start_at_file_end", Fixture::kPcapng, 216, 0, 4, {}, nullptr},
    {"pcapng_empty_part", Fixture::kPcapng, 104, 104, 2, {}, nullptr},
    {"pcapng_start_past_file", Fixture::kPcapng, 217, 0, 0, {}, "start_offset 217"},
    {"pcapng_out_of_order", Fixture::kPcapng, 160, 104, 0, {}, "start_offset 160"},
};

void PrintTo(const OffsetCase& t, std::ostream* out) { *out << t.desc; }

class CaptureOffsets : public ::testing::TestWithParam<OffsetCase> {};

// Each case through every open that takes a part: a file, the same bytes in
// memory, and the statistics of the file.
TEST_P(CaptureOffsets, PartHoldsOnlyWholeRecordsInsideTheFile) {
  const OffsetCase& t = GetParam();
  const bool pcapng = t.fixture == Fixture::kPcapng;
  const uint32_t snapshot = t.fixture == Fixture::kPcapThroughLibpcap ? 20 : 65535;
  const std::string bytes = pcapng ? ThreeRecordPcapng() : ThreeRecordPcap(snapshot);
  ASSERT_EQ(bytes.size(), pcapng ? 216u : 144u);
  const std::string path = WriteTemp(t.desc, bytes);
  wlandec_capture_options o = Defaults();
  o.start_offset = t.start_offset;
  o.end_offset = t.end_offset;
  o.start_frame = t.start_frame;
  o.fcs = WLANDEC_CAPTURE_FCS_NO;
  const Reading from_file = ReadAll(path, o);
  const Reading from_memory = ReadMemory(bytes, o);
  wlandec_stats* stats = nullptr;
  char error[512] = "";
  const int stats_status = wlandec_stats_open(path.c_str(), &o, &stats, error, sizeof error);
  const std::string stats_error = error;
  for (const Reading* r : {&from_file, &from_memory}) {
    if (t.refused != nullptr) {
      EXPECT_EQ(r->status, WLANDEC_CAPTURE_EUSAGE);
      EXPECT_NE(r->error.find(t.refused), std::string::npos) << r->error;
      EXPECT_TRUE(r->rows.empty());
      continue;
    }
    EXPECT_EQ(r->status, WLANDEC_CAPTURE_END) << r->error;
    EXPECT_EQ(Numbers(*r), t.frames);
    for (const wlandec_frame_row& row : r->rows) {
      EXPECT_EQ(row.captured_length, std::min(24u, snapshot));
      EXPECT_EQ(row.seconds, 1000u + row.number);  // the record's own time: no bytes from elsewhere
    }
  }
  if (t.refused != nullptr) {
    EXPECT_EQ(stats_status, WLANDEC_CAPTURE_EUSAGE);
    EXPECT_EQ(stats, nullptr);
    EXPECT_NE(stats_error.find(t.refused), std::string::npos) << stats_error;
  } else {
    ASSERT_EQ(stats_status, WLANDEC_CAPTURE_OK) << stats_error;
    EXPECT_EQ(wlandec_stats_frames(stats), t.frames.size());
  }
  wlandec_stats_free(stats);
  // An index takes the options its parts are read with, whatever offsets
  // they hold: it is always of the whole file.
  wlandec_index* index = nullptr;
  ASSERT_EQ(wlandec_capture_index(path.c_str(), &o, 1, &index, error, sizeof error), WLANDEC_CAPTURE_OK) << error;
  EXPECT_EQ(index->frames, 3u);
  ASSERT_EQ(index->count, 3u);
  EXPECT_EQ(index->entries[1].offset, pcapng ? 104u : 64u);
  EXPECT_EQ(index->entries[2].offset, pcapng ? 160u : 104u);
  wlandec_index_free(index);
  std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Cases, CaptureOffsets, ::testing::ValuesIn(kOffsetCases),
                         [](const ::testing::TestParamInfo<OffsetCase>& p) { return std::string(p.param.desc); });

// A real capture's file header: every end inside it is refused, never a
// frame read from bytes outside the file.
TEST(CaptureOffsetsCorpus, AnEndInsideTheFileHeaderIsRefused) {
  const std::string path = Corpus("wiki-nokia-join.pcap");
  for (uint64_t end = 1; end < 24; ++end) {
    wlandec_capture_options o = Defaults();
    o.end_offset = end;
    const Reading r = ReadAll(path, o);
    EXPECT_EQ(r.status, WLANDEC_CAPTURE_EUSAGE) << end;
    EXPECT_TRUE(r.rows.empty()) << end;
    EXPECT_NE(r.error.find("end_offset " + std::to_string(end)), std::string::npos) << r.error;
  }
}

constexpr std::size_t kNokiaFrames = 1180;  // wiki-nokia-join.pcap, as tshark counts them

// What no part's text can hold, after the bytes a frame committed: every
// size past PTRDIFF_MAX bytes, and sizes whose sums with those bytes wrap.
const std::size_t kUnreservable[] = {
    std::numeric_limits<std::size_t>::max(),
    std::numeric_limits<std::size_t>::max() - 4095,
    (std::size_t{1} << 63) + 4096,
    std::size_t{1} << 63,
    static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max()),
};

struct ReserveVisit {
  std::string text;  // the parts' texts in file order
  std::atomic<int> faults{0};
};

// Each frame writes its number and a newline, asks for room no memory has
// in between, and commits an end outside its room: the text keeps exactly
// the numbers.
int WriteNumber(void* user, wlandec_part* part, const wlandec_frame* f) {
  auto* v = static_cast<ReserveVisit*>(user);
  const std::string line = std::to_string(f->row->number) + "\n";
  char* room = wlandec_part_reserve(part, line.size());
  if (room == nullptr) return ++v->faults, 0;
  std::memcpy(room, line.data(), line.size());
  wlandec_part_commit(part, room + line.size());
  std::size_t size = 0;
  const char* text = wlandec_part_text(part, &size);
  const std::string before(text, size);
  for (std::size_t huge : kUnreservable)
    if (wlandec_part_reserve(part, huge) != nullptr) ++v->faults;
  wlandec_part_commit(part, wlandec_part_text(part, nullptr));  // in front of the room
  std::size_t after = 0;
  const char* kept = wlandec_part_text(part, &after);
  if (std::string(kept, after) != before) ++v->faults;
  if (wlandec_part_reserve(part, 64) == nullptr) ++v->faults;  // room that can be had still is
  return 0;
}

int KeepText(void* user, const wlandec_part* part) {
  std::size_t size = 0;
  const char* text = wlandec_part_text(part, &size);
  static_cast<ReserveVisit*>(user)->text.append(text, size);
  return 0;
}

wlandec_visitor Visitor(void* user, int (*frame)(void*, wlandec_part*, const wlandec_frame*),
                        int (*part)(void*, const wlandec_part*)) {
  wlandec_visitor v;
  std::memset(&v, 0, sizeof v);
  v.size = sizeof v;
  v.user = user;
  v.frame = frame;
  v.part = part;
  v.part_frames = 100;
  return v;
}

TEST(CaptureReserve, ASizeNoMemoryHoldsIsRefusedAndThePartKeepsItsText) {
  wlandec_capture_options o = Defaults();
  o.threads = 3;
  o.figures_only = 1;
  wlandec_capture* c = nullptr;
  char error[256] = "";
  ASSERT_EQ(wlandec_capture_open(Corpus("wiki-nokia-join.pcap").c_str(), &o, &c, error, sizeof error),
            WLANDEC_CAPTURE_OK)
      << error;
  ReserveVisit visit;
  const wlandec_visitor v = Visitor(&visit, WriteNumber, KeepText);
  EXPECT_EQ(wlandec_capture_run(c, &v), WLANDEC_CAPTURE_OK) << wlandec_capture_error(c);
  wlandec_capture_close(c);
  EXPECT_EQ(visit.faults.load(), 0);
  std::string want;
  for (std::size_t n = 1; n <= kNokiaFrames; ++n) want += std::to_string(n) + "\n";
  EXPECT_EQ(visit.text, want);
}

// A run held inside its first frame until the test lets it go.
struct Gate {
  wlandec_capture* capture = nullptr;
  std::mutex mutex;
  std::condition_variable changed;
  bool inside = false;
  bool released = false;
  std::atomic<int> nested_busy{0};  // reads and runs from the visitor turned away
  std::atomic<int> nested_other{0};
  bool close_in_part = false;

  void WaitInside() {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return inside; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex);
    released = true;
    changed.notify_all();
  }
};

int HoldFirstFrame(void* user, wlandec_part*, const wlandec_frame*) {
  auto* g = static_cast<Gate*>(user);
  std::unique_lock<std::mutex> lock(g->mutex);
  if (!g->inside) {
    g->inside = true;
    g->changed.notify_all();
    g->changed.wait(lock, [g] { return g->released; });
  }
  return 0;
}

int TryTheHandle(void* user, const wlandec_part*) {
  auto* g = static_cast<Gate*>(user);
  wlandec_batch* b = nullptr;
  const wlandec_visitor v = Visitor(g, nullptr, nullptr);
  for (const int rc : {wlandec_capture_read(g->capture, &b), wlandec_capture_run(g->capture, &v)})
    ++(rc == WLANDEC_CAPTURE_EBUSY ? g->nested_busy : g->nested_other);
  if (g->close_in_part) {
    g->close_in_part = false;
    wlandec_capture_close(g->capture);  // freed as the run returns
  }
  return 0;
}

wlandec_capture* OpenNokia(int threads) {
  wlandec_capture_options o = Defaults();
  o.threads = threads;
  wlandec_capture* c = nullptr;
  char error[256] = "";
  EXPECT_EQ(wlandec_capture_open(Corpus("wiki-nokia-join.pcap").c_str(), &o, &c, error, sizeof error),
            WLANDEC_CAPTURE_OK)
      << error;
  return c;
}

TEST(CaptureThreads, ASecondCallDuringARunIsBusy) {
  for (const int threads : {1, 4}) {
    Gate gate;
    gate.capture = OpenNokia(threads);
    ASSERT_NE(gate.capture, nullptr);
    const wlandec_visitor v = Visitor(&gate, HoldFirstFrame, TryTheHandle);
    int run_status = 0;
    std::thread runner([&] { run_status = wlandec_capture_run(gate.capture, &v); });
    gate.WaitInside();
    wlandec_batch* b = nullptr;
    EXPECT_EQ(wlandec_capture_read(gate.capture, &b), WLANDEC_CAPTURE_EBUSY);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(wlandec_capture_run(gate.capture, &v), WLANDEC_CAPTURE_EBUSY);
    gate.Release();
    runner.join();
    EXPECT_EQ(run_status, WLANDEC_CAPTURE_OK) << wlandec_capture_error(gate.capture);
    // Inside its own run a visitor is turned away too: 12 parts of 100 frames.
    EXPECT_EQ(gate.nested_busy.load(), 2 * 12);
    EXPECT_EQ(gate.nested_other.load(), 0);
    wlandec_capture_counts counts;
    wlandec_capture_get_counts_sized(gate.capture, &counts, sizeof counts);
    EXPECT_EQ(counts.offered, kNokiaFrames);
    wlandec_capture_close(gate.capture);
  }
}

TEST(CaptureThreads, ACloseWaitsForTheRunOnAnotherThread) {
  Gate gate;
  gate.capture = OpenNokia(4);
  ASSERT_NE(gate.capture, nullptr);
  const wlandec_visitor v = Visitor(&gate, HoldFirstFrame, nullptr);
  std::thread runner([&] { wlandec_capture_run(gate.capture, &v); });
  gate.WaitInside();
  std::thread closer([&] { wlandec_capture_close(gate.capture); });
  // The close stops the reading and waits for the run, wherever the
  // closer has got to when the visitor is let go.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  gate.Release();
  runner.join();
  closer.join();
}

TEST(CaptureThreads, AVisitorMayCloseItsOwnRun) {
  for (const int threads : {1, 4}) {
    Gate gate;
    gate.capture = OpenNokia(threads);
    ASSERT_NE(gate.capture, nullptr);
    gate.close_in_part = true;
    gate.released = true;
    const wlandec_visitor v = Visitor(&gate, nullptr, TryTheHandle);
    const int rc = wlandec_capture_run(gate.capture, &v);  // the handle is gone when it returns
    EXPECT_TRUE(rc == WLANDEC_CAPTURE_OK || rc == WLANDEC_CAPTURE_ESTOPPED) << rc;
    EXPECT_GE(gate.nested_busy.load(), 2);
  }
}

// Two threads reading one handle each get whole batches, every frame once,
// and both see its end; neither waits for good.
TEST(CaptureThreads, TwoReadersShareTheBatchesOfOneHandle) {
  wlandec_capture* c = OpenNokia(4);
  ASSERT_NE(c, nullptr);
  std::mutex mutex;
  std::vector<uint64_t> numbers;
  const auto reader = [&] {
    for (;;) {
      wlandec_batch* b = nullptr;
      const int rc = wlandec_capture_read(c, &b);
      if (rc == WLANDEC_CAPTURE_EBUSY) {
        std::this_thread::yield();
        continue;
      }
      if (rc != WLANDEC_CAPTURE_OK) {
        EXPECT_EQ(rc, WLANDEC_CAPTURE_END);
        return;
      }
      std::size_t count = 0;
      const wlandec_frame_row* rows = wlandec_batch_rows(b, &count);
      std::lock_guard<std::mutex> lock(mutex);
      for (std::size_t i = 0; i < count; ++i) numbers.push_back(rows[i].number);
      wlandec_batch_free(b);
    }
  };
  std::thread first(reader);
  std::thread second(reader);
  first.join();
  second.join();
  wlandec_capture_close(c);
  std::sort(numbers.begin(), numbers.end());
  ASSERT_EQ(numbers.size(), kNokiaFrames);
  for (std::size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], i + 1);
}

}  // namespace

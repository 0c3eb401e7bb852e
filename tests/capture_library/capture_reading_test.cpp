// How the capture library reads a file: a piece of its own memory at a
// time, so that records lie across the pieces' edges, a pipe gives what the
// file gives, and a file that shrinks while it is read is damage of its
// handle (no signal, the frames before it delivered).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "reading.h"
#include "wlandec/capture.h"

namespace {

using capture_test::Defaults;
using capture_test::ReadAll;
using capture_test::Reading;
using capture_test::SameRows;

// A raw 802.11 beacon (link type 105): header, fixed fields, SSID "test",
// rates, DS channel 6.
const std::string kBeacon =
    "\x80\x00\x00\x00\xff\xff\xff\xff\xff\xff\x00\x11\x22\x33\x44\x55\x00\x11\x22\x33\x44\x55\x10\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x64\x00\x01\x04\x00\x04test\x01\x04\x82\x84\x8b\x96\x03\x01\x06";

void Le16(std::string* out, uint32_t v) {
  for (int i = 0; i < 2; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void Le32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// What each record of a built capture is: frame i (from 0) is the beacon
// padded to Length(i) bytes, captured at 1,600,000,000 + i seconds and i
// microseconds. The lengths wander from 60 to about 3,000 bytes, so that
// records lie across every edge of the library's pieces.
uint32_t Length(uint32_t i) { return 60 + (i * 977u) % 2941u; }
std::string Frame(uint32_t i) {
  std::string f = kBeacon;
  f.resize(Length(i), '\0');
  return f;
}
constexpr uint32_t kSeconds = 1600000000;

enum class Format { kPcap, kPcapng };

std::string Build(Format format, uint32_t frames, uint32_t huge_frame = UINT32_MAX, uint32_t huge_length = 0) {
  std::string out;
  if (format == Format::kPcap) {
    // Magic (microseconds, little-endian), version 2.4, zone, accuracy,
    // snapshot length 262,144, link type 105.
    Le32(&out, 0xA1B2C3D4);
    Le16(&out, 2);
    Le16(&out, 4);
    Le32(&out, 0);
    Le32(&out, 0);
    Le32(&out, 262144);
    Le32(&out, 105);
  } else {
    // Section header (byte-order magic, version 1.0, length unknown), then
    // one interface of link type 105 without options.
    Le32(&out, 0x0A0D0D0A);
    Le32(&out, 28);
    Le32(&out, 0x1A2B3C4D);
    Le16(&out, 1);
    Le16(&out, 0);
    Le32(&out, 0xFFFFFFFF);
    Le32(&out, 0xFFFFFFFF);
    Le32(&out, 28);
    Le32(&out, 1);
    Le32(&out, 20);
    Le16(&out, 105);
    Le16(&out, 0);
    Le32(&out, 0);
    Le32(&out, 20);
  }
  for (uint32_t i = 0; i < frames; ++i) {
    std::string frame = Frame(i);
    if (i == huge_frame) frame.resize(huge_length, '\0');
    const auto length = static_cast<uint32_t>(frame.size());
    if (format == Format::kPcap) {
      Le32(&out, kSeconds + i);
      Le32(&out, i);
      Le32(&out, length);
      Le32(&out, length);
      out += frame;
      continue;
    }
    // Enhanced packet block: interface 0, microseconds since the epoch.
    const uint32_t padded = (length + 3) & ~3u;
    const uint64_t time = (uint64_t{kSeconds} + i) * 1000000u + i;
    Le32(&out, 6);
    Le32(&out, 32 + padded);
    Le32(&out, 0);
    Le32(&out, static_cast<uint32_t>(time >> 32));
    Le32(&out, static_cast<uint32_t>(time));
    Le32(&out, length);
    Le32(&out, length);
    out += frame;
    out.append(padded - length, '\0');
    Le32(&out, 32 + padded);
  }
  return out;
}

class TempFile {
 public:
  explicit TempFile(const std::string& bytes) {
    char name[] = "/tmp/wlandec-reading-XXXXXX";
    const int fd = mkstemp(name);
    path_ = name;
    if (fd < 0) return;
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
  }
  ~TempFile() { unlink(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The rows are frames 1..count as Build wrote them.
void ExpectBuiltFrames(const std::vector<wlandec_frame_row>& rows, std::size_t count) {
  ASSERT_EQ(rows.size(), count);
  for (uint32_t i = 0; i < count; ++i) {
    const wlandec_frame_row& r = rows[i];
    ASSERT_EQ(r.number, i + 1u);
    ASSERT_EQ(r.captured_length, Length(i)) << "frame " << i + 1;
    ASSERT_EQ(r.seconds, kSeconds + i) << "frame " << i + 1;
    ASSERT_EQ(r.nanoseconds, i * 1000u) << "frame " << i + 1;
    ASSERT_EQ(r.linktype, 105);
    ASSERT_EQ(r.decoded, 1) << "frame " << i + 1;
  }
}

// About 6 MB: several of the library's pieces.
constexpr uint32_t kFrames = 4000;

struct FormatCase {
  const char* name;
  Format format;
};
const FormatCase kFormats[] = {{"pcap", Format::kPcap}, {"pcapng", Format::kPcapng}};

class Formats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(Formats, RecordsAcrossThePiecesEdgesReadAsWritten) {
  const std::string bytes = Build(GetParam().format, kFrames);
  const TempFile file(bytes);
  for (const int threads : {1, 4}) {
    wlandec_capture_options o = Defaults();
    o.threads = threads;
    const Reading r = ReadAll(file.path(), o);
    EXPECT_EQ(r.status, WLANDEC_CAPTURE_END) << r.error;
    ExpectBuiltFrames(r.rows, kFrames);
    // From the caller's memory, read in place: the same rows.
    wlandec_capture* c = nullptr;
    char error[256] = "";
    ASSERT_EQ(wlandec_capture_open_memory(bytes.data(), bytes.size(), &o, &c, error, sizeof error), WLANDEC_CAPTURE_OK)
        << error;
    std::vector<wlandec_frame_row> memory;
    wlandec_batch* b = nullptr;
    while (wlandec_capture_read(c, &b) == WLANDEC_CAPTURE_OK) {
      std::size_t count = 0;
      const wlandec_frame_row* rows = wlandec_batch_rows(b, &count);
      memory.insert(memory.end(), rows, rows + count);
      wlandec_batch_free(b);
    }
    wlandec_capture_close(c);
    EXPECT_TRUE(SameRows(r.rows, memory));
  }
}

// A packet far longer than a piece: 3 MB, in the middle of the file.
TEST(LongPackets, AreReadWholeFromAFileAndFromAPipe) {
  constexpr uint32_t kHuge = 1234;
  constexpr uint32_t kHugeLength = 3 << 20;
  const std::string bytes = Build(Format::kPcapng, 2500, kHuge, kHugeLength);
  const TempFile file(bytes);
  const Reading r = ReadAll(file.path(), Defaults());
  EXPECT_EQ(r.status, WLANDEC_CAPTURE_END) << r.error;
  ASSERT_EQ(r.rows.size(), 2500u);
  EXPECT_EQ(r.rows[kHuge].captured_length, kHugeLength);
  EXPECT_EQ(r.rows[kHuge + 1].captured_length, Length(kHuge + 1));
}

// A named pipe, written by another thread as the library reads it: pcapng
// by the library's own walker, plain pcap through libpcap, either way the
// rows the file gives.
TEST_P(Formats, APipeGivesTheRowsTheFileGives) {
  const std::string bytes = Build(GetParam().format, kFrames);
  const TempFile file(bytes);
  const Reading from_file = ReadAll(file.path(), Defaults());
  ASSERT_EQ(from_file.status, WLANDEC_CAPTURE_END) << from_file.error;
  const std::string fifo = file.path() + ".fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] {
    const int fd = open(fifo.c_str(), O_WRONLY);
    if (fd < 0) return;
    // Odd pieces, so that the reads end anywhere in a block.
    for (std::size_t at = 0; at < bytes.size();) {
      const std::size_t n = std::min<std::size_t>(bytes.size() - at, 4093);
      const ssize_t written = write(fd, bytes.data() + at, n);
      if (written <= 0) break;
      at += static_cast<std::size_t>(written);
    }
    close(fd);
  });
  const Reading from_pipe = ReadAll(fifo, Defaults());
  writer.join();
  unlink(fifo.c_str());
  EXPECT_EQ(from_pipe.status, WLANDEC_CAPTURE_END) << from_pipe.error;
  EXPECT_TRUE(SameRows(from_file.rows, from_pipe.rows)) << from_pipe.rows.size() << " rows from the pipe";
}

// The file is cut after the handle opened it and before any batch is read:
// the frames the library had read stand, then damage with the reason; the
// process lives on (no SIGBUS).
struct ShrinkCase {
  const char* name;
  Format format;
  off_t size;  // the file is cut to this
};
const ShrinkCase kShrinks[] = {
    {"pcap_to_nothing", Format::kPcap, 0},        {"pcap_into_its_header", Format::kPcap, 10},
    {"pcap_to_half", Format::kPcap, 3 << 20},     {"pcapng_to_nothing", Format::kPcapng, 0},
    {"pcapng_to_half", Format::kPcapng, 3 << 20},
};

class Shrinking : public ::testing::TestWithParam<ShrinkCase> {};

TEST_P(Shrinking, IsDamageOfTheHandleAfterTheFramesBefore) {
  const TempFile file(Build(GetParam().format, kFrames));
  for (const int threads : {1, 4}) {
    // The file whole again for each run.
    const std::string bytes = Build(GetParam().format, kFrames);
    FILE* f = std::fopen(file.path().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    wlandec_capture_options o = Defaults();
    o.threads = threads;
    wlandec_capture* c = nullptr;
    char error[256] = "";
    ASSERT_EQ(wlandec_capture_open(file.path().c_str(), &o, &c, error, sizeof error), WLANDEC_CAPTURE_OK) << error;
    ASSERT_EQ(truncate(file.path().c_str(), GetParam().size), 0);
    std::vector<wlandec_frame_row> rows;
    wlandec_batch* b = nullptr;
    int status = 0;
    while ((status = wlandec_capture_read(c, &b)) == WLANDEC_CAPTURE_OK) {
      std::size_t count = 0;
      const wlandec_frame_row* r = wlandec_batch_rows(b, &count);
      rows.insert(rows.end(), r, r + count);
      wlandec_batch_free(b);
    }
    EXPECT_EQ(status, WLANDEC_CAPTURE_EDAMAGED);
    const std::string message = wlandec_capture_error(c);
    EXPECT_NE(message.find("the file shrank while it was read"), std::string::npos) << message;
    EXPECT_NE(message.find("damaged after frame " + std::to_string(rows.size())), std::string::npos) << message;
    EXPECT_NE(std::string(wlandec_capture_damage(c)).find("the file shrank"), std::string::npos);
    wlandec_capture_close(c);
    // What was read before the cut is delivered, frame by frame as written.
    EXPECT_GT(rows.size(), 0u);
    EXPECT_LT(rows.size(), kFrames);
    ExpectBuiltFrames(rows, rows.size());
  }
}

template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Built, Formats, ::testing::ValuesIn(kFormats), CaseName<FormatCase>);
INSTANTIATE_TEST_SUITE_P(Built, Shrinking, ::testing::ValuesIn(kShrinks), CaseName<ShrinkCase>);

}  // namespace

// A capture read from a real pipe: whether the reader says its writer has
// paused, record by record, before a read would wait.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "capture_reader.h"
#include "hex_fixture.h"

namespace wlandec::capture {
namespace {

struct StallCase {
  const char* desc;
  const char* front;   // file header (and interface description)
  const char* record;  // one record of an 18-byte Radiotap ACK
};

// The packet of every record: a Radiotap header of no fields (length 8) in
// front of an ACK to 02:00:00:00:00:01.
constexpr char kAck[] = "00000800 00000000 d4000000 020000000001";

const StallCase kCases[] = {
    {"pcap_little_endian",
     // magic, version 2.4, zone, accuracy, snapshot 65535, link type 127
     "d4c3b2a1 0200 0400 00000000 00000000 ffff0000 7f000000",
     // seconds, microseconds, captured 18, original 18
     "00000000 00000000 12000000 12000000"},
    {"pcap_big_endian", "a1b2c3d4 0002 0004 00000000 00000000 0000ffff 0000007f",
     "00000000 00000000 00000012 00000012"},
    {"pcapng_little_endian",
     // section header block (28 bytes, version 1.0, length unknown), then an
     // interface description of link type 127 (20 bytes)
     "0a0d0d0a 1c000000 4d3c2b1a 0100 0000 ffffffffffffffff 1c000000"
     "01000000 14000000 7f00 0000 00000000 14000000",
     // enhanced packet block of 52 bytes: interface 0, time 0, 18 of 18 bytes
     "06000000 34000000 00000000 00000000 00000000 12000000 12000000"},
    {"pcapng_big_endian",
     "0a0d0d0a 0000001c 1a2b3c4d 0001 0000 ffffffffffffffff 0000001c"
     "00000001 00000014 007f 0000 00000000 00000014",
     "00000006 00000034 00000000 00000000 00000000 00000012 00000012"},
};

std::vector<uint8_t> Record(const StallCase& c) {
  std::vector<uint8_t> r = fixture::Hex(c.record);
  const std::vector<uint8_t> ack = fixture::Hex(kAck);
  r.insert(r.end(), ack.begin(), ack.end());
  const bool pcapng = std::string(c.front).rfind("0a0d0d0a", 0) == 0;
  if (pcapng) {
    // Padding to 4 bytes, and the block's length once more.
    r.push_back(0);
    r.push_back(0);
    const std::vector<uint8_t> length(r.begin() + 4, r.begin() + 8);
    r.insert(r.end(), length.begin(), length.end());
  }
  return r;
}

class PipeStall : public ::testing::TestWithParam<StallCase> {
 protected:
  void SetUp() override { ASSERT_EQ(::pipe(fds_), 0); }
  void TearDown() override {
    if (fds_[1] >= 0) ::close(fds_[1]);
    ::close(fds_[0]);
  }
  void Write(const std::vector<uint8_t>& bytes, std::size_t from, std::size_t to) {
    ASSERT_EQ(::write(fds_[1], bytes.data() + from, to - from), static_cast<ssize_t>(to - from));
  }
  void CloseWriter() {
    ::close(fds_[1]);
    fds_[1] = -1;
  }
  std::string Path() const { return "/dev/fd/" + std::to_string(fds_[0]); }
  int fds_[2] = {-1, -1};
};

TEST_P(PipeStall, SaysSoOnlyWhenTheNextRecordIsNotWhollyIn) {
  const StallCase& c = GetParam();
  const std::vector<uint8_t> front = fixture::Hex(c.front);
  const std::vector<uint8_t> record = Record(c);
  Write(front, 0, front.size());
  Write(record, 0, record.size());
  Write(record, 0, record.size());
  std::string error;
  std::unique_ptr<CaptureReader> reader = CaptureReader::Open(Path(), &error);
  ASSERT_TRUE(reader) << error;
  EXPECT_TRUE(reader->reads_pipe());
  PacketHeader header;
  const uint8_t* bytes = nullptr;
  ASSERT_EQ(reader->Next(&header, &bytes), CaptureReader::Status::kPacket);
  // The second record is in: no waiting.
  EXPECT_FALSE(reader->Stalls(1000));
  ASSERT_EQ(reader->Next(&header, &bytes), CaptureReader::Status::kPacket);
  // Nothing more: the writer has paused.
  EXPECT_TRUE(reader->Stalls(20));
  // Half a record, even with its header whole, is still a pause.
  const std::size_t half = record.size() / 2 + 8;
  Write(record, 0, half);
  EXPECT_TRUE(reader->Stalls(20));
  Write(record, half, record.size());
  EXPECT_FALSE(reader->Stalls(1000));
  ASSERT_EQ(reader->Next(&header, &bytes), CaptureReader::Status::kPacket);
  EXPECT_EQ(header.captured, 18u);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + header.captured), fixture::Hex(kAck));
  // At the end of the pipe there is nothing to wait for.
  CloseWriter();
  EXPECT_FALSE(reader->Stalls(1000));
  EXPECT_EQ(reader->Next(&header, &bytes), CaptureReader::Status::kEnd);
}

TEST(PipeStall, ARegularFileNeverStalls) {
  char path[] = "/tmp/wlandec-stall-XXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  std::vector<uint8_t> bytes = fixture::Hex(kCases[0].front);
  const std::vector<uint8_t> record = Record(kCases[0]);
  bytes.insert(bytes.end(), record.begin(), record.end());
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
  std::string error;
  std::unique_ptr<CaptureReader> reader = CaptureReader::Open(path, &error);
  ::unlink(path);
  ASSERT_TRUE(reader) << error;
  EXPECT_FALSE(reader->reads_pipe());
  PacketHeader header;
  const uint8_t* bytes_out = nullptr;
  ASSERT_EQ(reader->Next(&header, &bytes_out), CaptureReader::Status::kPacket);
  EXPECT_FALSE(reader->Stalls(1000));
}

std::string DescName(const ::testing::TestParamInfo<StallCase>& info) { return info.param.desc; }
INSTANTIATE_TEST_SUITE_P(Formats, PipeStall, ::testing::ValuesIn(kCases), DescName);

}  // namespace
}  // namespace wlandec::capture

// Text copied into place in a file on tmpfs: the parts land at their
// offsets whatever their sizes (around pages, across the file's growth
// steps) and whatever the order and the threads they are copied on, behind
// what the file held before, and the file ends where the text does. A file
// with a name is never mapped.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "placed_output.h"

namespace wlandec_tool {
namespace {

constexpr unsigned long kTmpfsMagic = 0x01021994;

// The byte at file offset i: no two neighbouring pages alike, so that a part
// copied one page off or into another part's place shows.
char ByteAt(uint64_t i) { return static_cast<char>((i * 131 + (i >> 12) * 7 + 1) & 0xFF); }

std::vector<char> Bytes(uint64_t from, std::size_t size) {
  std::vector<char> out(size);
  for (std::size_t i = 0; i < size; ++i) out[i] = ByteAt(from + i);
  return out;
}

// A file of no name on /dev/shm, or -1 where there is none.
int UnnamedOnTmpfs() {
  struct statfs fs {};
  if (::statfs("/dev/shm", &fs) != 0 || static_cast<unsigned long>(fs.f_type) != kTmpfsMagic) return -1;
  return ::open("/dev/shm", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
}

// The whole file against ByteAt.
void ExpectFile(int fd, uint64_t size) {
  struct stat st {};
  ASSERT_EQ(::fstat(fd, &st), 0);
  ASSERT_EQ(static_cast<uint64_t>(st.st_size), size);
  std::vector<char> got(static_cast<std::size_t>(size));
  ASSERT_EQ(::pread(fd, got.data(), got.size(), 0), static_cast<ssize_t>(got.size()));
  const std::vector<char> want = Bytes(0, got.size());
  for (std::size_t i = 0; i < got.size(); ++i)
    if (got[i] != want[i]) FAIL() << "byte " << i << " of " << size << " differs";
}

struct Case {
  const char* desc;
  uint64_t start;  // bytes already in the file, kept
  std::vector<std::size_t> parts;
};

std::vector<std::size_t> Repeat(std::size_t size, std::size_t count) { return std::vector<std::size_t>(count, size); }

const Case kCases[] = {
    {"one_byte_parts", 0, Repeat(1, 300)},
    {"around_pages", 0, {4095, 1, 4097, 8192, 3, 4096, 12287}},
    {"behind_a_prefix", 77, {4019, 5000, 100000, 1}},
    {"across_growth_steps", 10, {(1u << 20) - 5, 1u << 20, 3u << 20, 7, (2u << 20) + 4093}},
    {"many_parts_of_odd_size", 4096, Repeat(700001, 40)},
};

class PlacedParts : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    fd_ = UnnamedOnTmpfs();
    if (fd_ < 0) GTEST_SKIP() << "no tmpfs at /dev/shm";
    const Case& c = GetParam();
    const std::vector<char> prefix = Bytes(0, static_cast<std::size_t>(c.start));
    ASSERT_EQ(::pwrite(fd_, prefix.data(), prefix.size(), 0), static_cast<ssize_t>(prefix.size()));
    uint64_t offset = c.start;
    for (const std::size_t size : c.parts) {
      offsets_.push_back(offset);
      offset += size;
    }
    end_ = offset;
    text_ = Bytes(0, static_cast<std::size_t>(end_));
  }
  void TearDown() override {
    if (fd_ >= 0) ::close(fd_);
  }
  const char* TextAt(uint64_t offset) const { return text_.data() + offset; }

  int fd_ = -1;
  std::vector<uint64_t> offsets_;
  uint64_t end_ = 0;
  std::vector<char> text_;
};

TEST_P(PlacedParts, CopiedOutOfOrderOnSeveralThreads) {
  const Case& c = GetParam();
  PlacedOutput placed;
  ASSERT_TRUE(placed.Start(fd_, c.start));
  for (std::size_t i = 0; i < c.parts.size(); ++i) ASSERT_TRUE(placed.Assign(offsets_[i] + c.parts[i]));
  // Thread t copies the parts i with i % 4 == t, the last first.
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (std::size_t i = c.parts.size(); i-- > 0;)
        if (i % 4 == t) placed.Copy(offsets_[i], TextAt(offsets_[i]), c.parts[i]);
    });
  }
  for (std::thread& thread : threads) thread.join();
  ASSERT_TRUE(placed.Finish(end_));
  ExpectFile(fd_, end_);
}

TEST_P(PlacedParts, CopiedByWriterThreadsOfOneDecodingThread) {
  const Case& c = GetParam();
  PlacedOutput placed;
  ASSERT_TRUE(placed.Start(fd_, c.start));
  {
    WriterThread writers(&placed, 6);
    for (std::size_t i = 0; i < c.parts.size(); ++i) {
      ASSERT_TRUE(placed.Assign(offsets_[i] + c.parts[i]));
      // The text handed over is the caller's again after the call.
      std::vector<char> part(TextAt(offsets_[i]), TextAt(offsets_[i]) + c.parts[i]);
      ASSERT_TRUE(writers.Write(part.data(), part.size(), offsets_[i]));
      std::fill(part.begin(), part.end(), '\0');
    }
    ASSERT_TRUE(writers.Finish());
  }
  ASSERT_TRUE(placed.Finish(end_));
  ExpectFile(fd_, end_);
}

TEST_P(PlacedParts, WrittenInOrderByOneWriterThread) {
  const Case& c = GetParam();
  ASSERT_EQ(::lseek(fd_, static_cast<off_t>(c.start), SEEK_SET), static_cast<off_t>(c.start));
  FILE* file = ::fdopen(::dup(fd_), "wb");
  ASSERT_NE(file, nullptr);
  std::setvbuf(file, nullptr, _IONBF, 0);
  {
    WriterThread writer(file);
    for (std::size_t i = 0; i < c.parts.size(); ++i) ASSERT_TRUE(writer.Write(TextAt(offsets_[i]), c.parts[i]));
    ASSERT_TRUE(writer.Finish());
  }
  ASSERT_EQ(std::fclose(file), 0);
  ExpectFile(fd_, end_);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PlacedParts, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param_info) {
                           return std::string(param_info.param.desc);
                         });

TEST(PlacedOutputStart, NamedFileIsWrittenInOrder) {
  // A file another process could open and cut short is not mapped: Start
  // says so and leaves it as it was.
  struct statfs fs {};
  if (::statfs("/dev/shm", &fs) != 0 || static_cast<unsigned long>(fs.f_type) != kTmpfsMagic)
    GTEST_SKIP() << "no tmpfs at /dev/shm";
  char name[] = "/dev/shm/placed-output-test-XXXXXX";
  const int fd = ::mkstemp(name);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, "abc", 3, 0), 3);
  PlacedOutput placed;
  EXPECT_FALSE(placed.Start(fd, 3));
  EXPECT_EQ(placed.error(), 0);
  struct stat st {};
  ASSERT_EQ(::fstat(fd, &st), 0);
  EXPECT_EQ(st.st_size, 3);
  ::unlink(name);
  ::close(fd);
}

}  // namespace
}  // namespace wlandec_tool

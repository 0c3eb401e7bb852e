#include "placed_output.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace wlandec_tool {
namespace {

// The address room of the mapping: the file is mapped once, so that a
// place never moves. Text beyond it is written with pwrite.
constexpr uint64_t kRoom = uint64_t{1} << 40;
// The file's growth ahead of the text: in steps of a quarter of what it
// holds, at least kLeastGrowth, so that a small output stays small and a
// large one grows in few calls.
constexpr uint64_t kLeastGrowth = uint64_t{1} << 20;

constexpr uint64_t kTmpfsMagic = 0x01021994;  // TMPFS_MAGIC of linux/magic.h

uint64_t PageSize() {
  const long page = ::sysconf(_SC_PAGESIZE);
  return page > 0 ? static_cast<uint64_t>(page) : 4096;
}

}  // namespace

PlacedOutput::~PlacedOutput() {
  if (base_ != nullptr) ::munmap(base_, kRoom);
}

bool PlacedOutput::Start(int fd, uint64_t start) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  // Only where it pays: on tmpfs a write allocates its pages one stream at
  // a time and the copies make them on several threads (xml -j15 of 1 M
  // frames: 0.45-0.46 s against 0.69 s), while on ext4 each page made in a
  // mapping costs a journal handle (0.97-1.14 s against 0.37-0.41 s).
  struct statfs fs {};
  if (::fstatfs(fd, &fs) != 0 || static_cast<uint64_t>(fs.f_type) != kTmpfsMagic) return false;
  // Only a file of no name, which no other process can open and cut short
  // under the mapping: a copy into a page past the end of the file would
  // die of SIGBUS, which a library must not install a handler for and the
  // tool's own handlers only end the run by.
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_nlink != 0) return false;
  // Nor on a tmpfs of large pages, where one stream of writes makes them
  // fast enough and copies into a mapping are erratic (xml -j15 of 1 M
  // frames: 0.17 to 0.64 s, as large pages are found or not, against
  // 0.23-0.25 s written in order; -j 1 0.53 s against 0.34 s).
  if (LargePages(fd)) return false;
  const uint64_t page = PageSize();
  limit_ = kRoom;
  struct rlimit file_limit {};
  if (::getrlimit(RLIMIT_FSIZE, &file_limit) == 0 && file_limit.rlim_cur != RLIM_INFINITY)
    limit_ = std::min<uint64_t>(limit_, static_cast<uint64_t>(file_limit.rlim_cur) / page * page);
  if (start + kLeastGrowth > limit_) return false;
  void* map = ::mmap(nullptr, kRoom, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) return false;
  base_ = static_cast<char*>(map);
  fd_ = fd;
  // Whether the pages can be made so at all (a kernel without it says
  // EINVAL): on the first page of the text, which is inside the file.
  const uint64_t from = start / page * page;
  size_ = start + kLeastGrowth;
  if (::ftruncate(fd, static_cast<off_t>(size_)) != 0 || Make(from, from + page) != 0) {
    ::munmap(base_, kRoom);
    base_ = nullptr;
    // The file as it was, for the ordered writes (or the reason it is not).
    if (::ftruncate(fd, static_cast<off_t>(start)) != 0) Fail(errno);
    return false;
  }
  return true;
#else
  (void)fd;
  (void)start;
  return false;
#endif
}

bool PlacedOutput::LargePages(int fd) {
#if defined(__linux__)
  // The mount's options, by the file's device: huge=always, within_size or
  // advise (never and none are pages of the machine's size).
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  char device[32];
  std::snprintf(device, sizeof device, " %u:%u ", ::major(st.st_dev), ::minor(st.st_dev));
  FILE* mounts = std::fopen("/proc/self/mountinfo", "re");
  if (mounts == nullptr) return false;
  bool large = false;
  char line[4096];
  while (!large && std::fgets(line, sizeof line, mounts) != nullptr) {
    const char* options = std::strstr(line, " - tmpfs ");
    if (std::strstr(line, device) == nullptr || options == nullptr) continue;
    const char* huge = std::strstr(options, "huge=");
    large = huge != nullptr && std::strncmp(huge, "huge=never", 10) != 0;
  }
  std::fclose(mounts);
  return large;
#else
  (void)fd;
  return false;
#endif
}

int PlacedOutput::Make(uint64_t from, uint64_t to) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  const uint64_t page = PageSize();
  from = from / page * page;
  to = (to + page - 1) / page * page;
  int rc = 0;
  do {
    rc = ::madvise(base_ + from, static_cast<std::size_t>(to - from), MADV_POPULATE_WRITE);
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) return 0;
  // A page that could not be made (the fault a write would have died of):
  // the disk or the memory behind it is full.
  return errno == EFAULT ? ENOSPC : errno;
#else
  (void)from;
  (void)to;
  return ENOTSUP;
#endif
}

bool PlacedOutput::Assign(uint64_t end) {
  if (error() != 0) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  if (end > size_ && end <= limit_) {
    // The file grows ahead of the text, so that the copies into it never
    // meet its end; up to the file size limit, which the text then meets
    // as ordered writes would.
    const uint64_t grown = std::min(std::max(end, size_ + std::max(size_ / 4, kLeastGrowth)), limit_);
    if (::ftruncate(fd_, static_cast<off_t>(grown)) != 0) {
      Fail(errno);
      return false;
    }
    size_ = grown;
  }
  return true;
}

void PlacedOutput::Copy(uint64_t offset, const char* text, std::size_t size) {
  if (size == 0 || error() != 0) return;
  const uint64_t end = offset + size;
  if (end > limit_) {
    // Past the mapping's room or the file size limit: written, as the
    // ordered writes would.
    while (size > 0) {
      const ssize_t n = ::pwrite(fd_, text, size, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        Fail(n < 0 ? errno : EIO);
        return;
      }
      text += n;
      size -= static_cast<std::size_t>(n);
      offset += static_cast<uint64_t>(n);
    }
    return;
  }
  {
    std::unique_lock<std::mutex> lock(mutex_);
    making_free_.wait(lock, [this] { return making_ < kMakingThreads; });
    ++making_;
  }
  const int error = Make(offset, end);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    --making_;
    making_free_.notify_one();
  }
  if (error != 0) {
    Fail(error);
    return;
  }
  std::memcpy(base_ + offset, text, size);
  // The pages stay in the file; unmapped here, on the copying threads at
  // once, rather than all by the one thread that unmaps the whole at the
  // close. (Only the part's own pages: a page it shares with the next part
  // may be being written.)
  const uint64_t page = PageSize();
  const uint64_t first = (offset + page - 1) / page * page;
  const uint64_t last = end / page * page;
  if (last > first) ::madvise(base_ + first, static_cast<std::size_t>(last - first), MADV_DONTNEED);
}

void PlacedOutput::Fail(int error) {
  int none = 0;
  error_.compare_exchange_strong(none, error, std::memory_order_acq_rel);
}

bool PlacedOutput::Finish(uint64_t end) {
  if (base_ != nullptr) ::munmap(base_, kRoom);
  base_ = nullptr;
  if (error() == 0 && ::ftruncate(fd_, static_cast<off_t>(end)) != 0) Fail(errno);
  return error() == 0;
}

}  // namespace wlandec_tool

namespace wlandec_tool {

WriterThread::WriterThread(FILE* file) : file_(file) { Start(1); }

WriterThread::WriterThread(PlacedOutput* placed, unsigned threads) : placed_(placed) { Start(threads); }

void WriterThread::Start(unsigned threads) {
  // One buffer more than writers: the decoding thread fills one while each
  // writer writes one.
  buffers_.resize(threads + 1);
  try {
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { Loop(); });
  } catch (const std::system_error&) {
    // Fewer writers, none at worst: Write then writes itself.
  }
}

WriterThread::~WriterThread() { Finish(); }

void WriterThread::Fail(int error) {
  int none = 0;
  error_.compare_exchange_strong(none, error != 0 ? error : EIO, std::memory_order_acq_rel);
}

bool WriterThread::Put(const Buffer& buffer) {
  if (placed_ != nullptr) {
    placed_->Copy(buffer.offset, buffer.text.data(), buffer.size);
    if (placed_->error() != 0) Fail(placed_->error());
  } else if (std::fwrite(buffer.text.data(), 1, buffer.size, file_) != buffer.size) {
    Fail(errno);
  }
  return error() == 0;
}

bool WriterThread::Write(const char* text, std::size_t size, uint64_t offset) {
  if (size == 0) return error() == 0;
  std::unique_lock<std::mutex> lock(mutex_);
  Buffer& b = buffers_[next_fill_];
  changed_.wait(lock, [&] { return b.slot == Slot::kFree || error() != 0; });
  if (error() != 0) return false;
  lock.unlock();
  // The buffer is this thread's until it is marked full.
  if (b.text.size() < size) b.text.resize(size);
  std::memcpy(b.text.data(), text, size);
  b.size = size;
  b.offset = offset;
  if (threads_.empty()) return Put(b);
  lock.lock();
  b.slot = Slot::kFull;
  next_fill_ = (next_fill_ + 1) % buffers_.size();
  changed_.notify_all();
  return true;
}

void WriterThread::Loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return buffers_[next_take_].slot == Slot::kFull || ended_ || error() != 0; });
    Buffer& b = buffers_[next_take_];
    if (b.slot != Slot::kFull || error() != 0) return;
    b.slot = Slot::kWriting;
    next_take_ = (next_take_ + 1) % buffers_.size();
    lock.unlock();
    const bool written = Put(b);
    lock.lock();
    b.slot = Slot::kFree;
    changed_.notify_all();
    if (!written) return;
  }
}

bool WriterThread::Finish() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
    changed_.notify_all();
  }
  for (std::thread& t : threads_) t.join();
  threads_.clear();
  return error() == 0;
}

}  // namespace wlandec_tool

// A run's text written into a regular file by many threads at once: the
// parts are given their places in file order (Assign), and each part's
// text is copied into its place by the thread that holds it (Copy), into a
// shared mapping of the file. The file grows in large steps ahead of the
// text (a hole until written), and each copy first makes its pages
// (MADV_POPULATE_WRITE) so that a full disk is an error of that call, never
// a fault on a page of the mapping (SIGBUS); the pages of several parts are
// made on several threads at once, which a single stream of writes cannot
// do. At the close the file is cut at the end of the text.
// Where that does not pay (any file system but tmpfs, see Start), the file
// has a name (another process could cut it under the mapping) or it cannot
// be mapped or its pages made so, Start says so and the caller writes in
// order.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace wlandec_tool {

class PlacedOutput {
 public:
  // The copies making their pages at once: more only contend for the file
  // system's locks (on tmpfs, 15 threads took 0.51-0.56 s for 1.8 GB where
  // 4 took 0.44-0.48 s, 2 0.71 s).
  static constexpr unsigned kMakingThreads = 4;

  PlacedOutput() = default;
  ~PlacedOutput();
  PlacedOutput(const PlacedOutput&) = delete;
  PlacedOutput& operator=(const PlacedOutput&) = delete;

  // Takes fd (a regular file, open for reading and writing) from offset
  // start on; false when it cannot be mapped or its pages made: the file is as it
  // was, or, when it could not be put back, error() says why.
  bool Start(int fd, uint64_t start);
  // In order: the text runs to end (a file offset) now; false once the
  // output failed (its errno in error()).
  bool Assign(uint64_t end);
  // Any thread, several at once: the text of [offset, offset + size).
  void Copy(uint64_t offset, const char* text, std::size_t size);
  // After every copy: the file cut at end; false with the errno in error().
  bool Finish(uint64_t end);
  int error() const { return error_.load(std::memory_order_acquire); }

 private:
  // Whether fd's file system makes pages larger than the machine's (tmpfs
  // mounted with huge=).
  static bool LargePages(int fd);
  int Make(uint64_t from, uint64_t to);
  void Fail(int error);  // the first error is kept

  int fd_ = -1;
  char* base_ = nullptr;  // the file mapped from 0, limit_ bytes of room
  uint64_t limit_ = 0;    // beyond it, the text is written, not mapped
  std::atomic<int> error_{0};
  std::mutex mutex_;  // guards what follows
  std::condition_variable making_free_;
  uint64_t size_ = 0;    // the file's size while the text grows
  unsigned making_ = 0;  // copies making their pages now
};

}  // namespace wlandec_tool

namespace wlandec_tool {

// The text of a run on one decoding thread, written out by threads of its
// own while the next part is decoded: each part is copied into a buffer of
// its own (a copy into memory the caches hold costs a fraction of the
// write), which a writer thread writes out. Into a FILE, one writer writes
// the buffers in order; into a PlacedOutput, several copy them into place
// at once (on tmpfs, making a file's pages is what takes the time, and it
// is done on several threads at once as at -j N).
class WriterThread {
 public:
  explicit WriterThread(FILE* file);
  WriterThread(PlacedOutput* placed, unsigned threads);
  ~WriterThread();
  WriterThread(const WriterThread&) = delete;
  WriterThread& operator=(const WriterThread&) = delete;

  // In order (offset: where the text goes, for a PlacedOutput); false once
  // a write failed (its errno in error()).
  bool Write(const char* text, std::size_t size, uint64_t offset = 0);
  // Everything handed over written; false with the errno in error().
  bool Finish();
  int error() const { return error_.load(std::memory_order_acquire); }

 private:
  enum class Slot : uint8_t { kFree, kFull, kWriting };
  struct Buffer {
    std::vector<char> text;
    std::size_t size = 0;
    uint64_t offset = 0;
    Slot slot = Slot::kFree;
  };
  void Start(unsigned threads);
  void Loop();
  bool Put(const Buffer& buffer);  // false with the error kept
  void Fail(int error);

  FILE* file_ = nullptr;
  PlacedOutput* placed_ = nullptr;
  std::atomic<int> error_{0};
  std::mutex mutex_;  // guards what follows
  std::condition_variable changed_;
  std::vector<Buffer> buffers_;  // a ring, filled and taken in its order
  std::size_t next_fill_ = 0;
  std::size_t next_take_ = 0;
  bool ended_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace wlandec_tool

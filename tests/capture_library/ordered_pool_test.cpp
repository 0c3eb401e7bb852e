// The decoding pool: batches collected strictly in reading order whatever
// order the threads finish them in, and never more batches in existence
// than may be in flight, however unevenly the work falls.
#include "capture_batch.h"
#include "spinning_mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace wlandec::capture {
namespace {

// Numbered one-packet batches, count of them.
class CountingSource : public BatchSource {
 public:
  explicit CountingSource(uint64_t count) : count_(count) {}
  bool Fill(Batch* batch) override {
    if (next_ >= count_) return false;
    PacketRef p;
    p.number = ++next_;
    batch->packets.push_back(p);
    return true;
  }

 private:
  uint64_t count_;
  uint64_t next_ = 0;
};

// Work that takes longer on some batches than on the ones behind them, so
// that later batches finish first; records what Collect sees.
class UnevenJob : public Job {
 public:
  void Work(Batch* batch, Scratch*) override {
    const uint64_t n = batch->packets.front().number;
    if (n % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
    std::lock_guard<std::mutex> lock(mutex_);
    seen_.insert(batch);
  }
  void Collect(Batch* batch) override { collected_.push_back(batch->packets.front().number); }

  std::vector<uint64_t> collected_;
  std::set<const Batch*> seen_;

 private:
  std::mutex mutex_;
};

TEST(OrderedPool, CollectsInReadingOrderWithBatchesBoundedByTheFlight) {
  struct Case {
    unsigned threads;
    uint64_t batches;
  };
  for (const Case c : {Case{1, 50}, Case{4, 400}, Case{8, 800}}) {
    SCOPED_TRACE(c.threads);
    CountingSource source(c.batches);
    UnevenJob job;
    OrderedPool(c.threads, &job, &source).Run();
    ASSERT_EQ(job.collected_.size(), c.batches);
    for (uint64_t i = 0; i < c.batches; ++i) ASSERT_EQ(job.collected_[i], i + 1);
    // At most 2 per thread and 2 more are read and not yet collected; no
    // thread makes a batch of its own while another's lies free.
    EXPECT_LE(job.seen_.size(), 2u * c.threads + 2u);
  }
}

// One batch far slower than the rest: every other thread fills the flight
// and waits, then the whole flight goes out at once and each waiting
// thread must be woken for a place of its own (a missed wake-up hangs).
class StallingJob : public Job {
 public:
  void Work(Batch* batch, Scratch*) override {
    const uint64_t n = batch->packets.front().number;
    if (n == 3 || n == 60) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  void Collect(Batch* batch) override { collected_.push_back(batch->packets.front().number); }
  std::vector<uint64_t> collected_;
};

TEST(OrderedPool, EveryWaitingThreadGetsOnAfterAStall) {
  for (const unsigned threads : {2u, 8u, 15u}) {
    SCOPED_TRACE(threads);
    CountingSource source(200);
    StallingJob job;
    OrderedPool(threads, &job, &source).Run();
    ASSERT_EQ(job.collected_.size(), 200u);
    for (uint64_t i = 0; i < 200; ++i) ASSERT_EQ(job.collected_[i], i + 1);
  }
}

// Threads start as batches are read: a source of one batch is read by the
// calling thread and at most the one helper it started, however many
// threads the pool may use; a longer one gets them all to work. A scratch
// of the test's own counts the threads that entered the pool.
std::atomic<unsigned> scratches_prepared{0};
struct CountedScratch {};
void PrepareScratch(CountedScratch*) { scratches_prepared.fetch_add(1, std::memory_order_relaxed); }

class SlowJob : public PoolJob<Batch, CountedScratch> {
 public:
  void Work(Batch*, CountedScratch*) override { std::this_thread::sleep_for(std::chrono::milliseconds(2)); }
  void Collect(Batch*) override { ++collected_; }
  uint64_t collected_ = 0;
};

TEST(OrderedPool, StartsThreadsOnlyAsBatchesAreRead) {
  struct Case {
    const char* desc;
    unsigned threads;
    uint64_t batches;
    unsigned most_threads;
  };
  // 200 batches of 2 ms each keep all 8 at work.
  for (const Case c : {Case{"one batch", 15, 1, 2}, Case{"two batches", 15, 2, 3}, Case{"many batches", 8, 200, 8}}) {
    SCOPED_TRACE(c.desc);
    scratches_prepared = 0;
    CountingSource source(c.batches);
    SlowJob job;
    Pool<Batch, CountedScratch>(c.threads, &job, &source).Run();
    EXPECT_EQ(job.collected_, c.batches);
    EXPECT_LE(scratches_prepared.load(), c.most_threads);
    if (c.batches > 100) {
      EXPECT_EQ(scratches_prepared.load(), c.threads);
    }
  }
}

// The pool's lock: one holder at a time, whether a waiter gets it while it
// spins or after it has gone to sleep.
TEST(SpinningMutex, OneHolderAtATimeForSpinnersAndSleepers) {
  struct Case {
    const char* desc;
    unsigned threads;
    std::chrono::microseconds hold;  // each holder keeps the lock this long
  };
  // 2 ms holds outlast any spin: the waiters sleep in the mutex.
  for (const Case c : {Case{"spinning waiters", 8, std::chrono::microseconds(0)},
                       Case{"sleeping waiters", 4, std::chrono::microseconds(2000)}}) {
    SCOPED_TRACE(c.desc);
    SpinningMutex mutex;
    unsigned inside = 0;  // guarded by mutex: a second holder would see 1
    uint64_t total = 0;
    bool overlapped = false;
    const unsigned rounds = c.hold.count() == 0 ? 20000 : 5;
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < c.threads; ++t) {
      threads.emplace_back([&] {
        for (unsigned i = 0; i < rounds; ++i) {
          std::lock_guard<SpinningMutex> lock(mutex);
          if (inside++ != 0) overlapped = true;
          if (c.hold.count() != 0) std::this_thread::sleep_for(c.hold);
          ++total;
          --inside;
        }
      });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(total, uint64_t{c.threads} * rounds);
  }
}

TEST(SpinningMutex, TryLockFailsWhileHeldAndSucceedsAfter) {
  SpinningMutex mutex;
  mutex.lock();
  bool taken = true;
  std::thread([&] { taken = mutex.try_lock(); }).join();
  EXPECT_FALSE(taken);
  mutex.unlock();
  std::thread([&] {
    taken = mutex.try_lock();
    if (taken) mutex.unlock();
  }).join();
  EXPECT_TRUE(taken);
}

}  // namespace
}  // namespace wlandec::capture

// Decoding on N threads with output in frame order. The threads take turns
// reading a batch of packets from the source, one reader at a time, so that
// each batch's bytes are copied by the thread that decodes them and stay in
// its cache; then each decodes its own batch. The thread that finishes the
// oldest batch in flight collects it (writes its output, adds its
// statistics) and every finished batch behind it, one collector at a time,
// strictly in reading order. At most a fixed number of batches is in
// flight, so memory stays bounded however long the capture is.
//
// The pool is generic over its batch B (which has an unsigned owner, a done
// flag and Clear()) and each thread's scratch memory S (set up by
// PrepareScratch(S*), found by argument-dependent lookup); capture_batch.h
// gives the capture's.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "spinning_mutex.h"

namespace wlandec::capture {

template <class B, class S>
class PoolJob {
 public:
  virtual ~PoolJob() = default;
  // Runs on any thread, on one batch at a time.
  virtual void Work(B* batch, S* scratch) = 0;
  // Runs batch after batch in reading order, on one thread at a time.
  virtual void Collect(B* batch) = 0;
  // Runs after Collect, out of the order: on the thread that collected the
  // batch, while the next thread collects the batches behind it, so that
  // what takes long with a batch in hand (copying its output into place)
  // runs on several threads at once.
  virtual void Release(B* /*batch*/) {}
};

// Where batches come from; called by one thread at a time.
template <class B>
class PoolSource {
 public:
  virtual ~PoolSource() = default;
  // Fills an empty batch with the next items; false when there are none.
  virtual bool Fill(B* batch) = 0;
  // Finishes what Fill began; called by the thread that decodes the batch,
  // beside the next Fill.
  virtual void Unpack(B* /*batch*/) {}
  // The batch has been collected; called by one thread at a time.
  virtual void Collected(const B& /*batch*/) {}
  // No batch is to be read after this call (the output failed); called by
  // any thread.
  virtual void Stop() {}
};

template <class B, class S>
class Pool {
 public:
  Pool(unsigned threads, PoolJob<B, S>* job, PoolSource<B>* source)
      : job_(job),
        source_(source),
        threads_(threads == 0 ? 1 : threads),
        limit_(2 * static_cast<std::size_t>(threads_) + 2),
        free_(threads_) {}
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  // Reads, works and collects everything the source has, on the calling
  // thread and up to threads - 1 more.
  void Run() { ThreadLoop(0); }

 private:
  B* TakeFreeBatch(unsigned thread) {
    // Its own batch last used first (its memory is the most likely to be in
    // this core's cache), then one another thread left free: new batches
    // only while fewer exist than may be in flight, so that their memory,
    // which is touched page by page and handed back at the end, stays that
    // small.
    for (unsigned i = 0; i < threads_; ++i) {
      std::vector<B*>& list = free_[(thread + i) % threads_];
      if (list.empty()) continue;
      B* b = list.back();
      list.pop_back();
      b->owner = thread;
      return b;
    }
    batches_.push_back(std::make_unique<B>());
    batches_.back()->owner = thread;
    return batches_.back().get();
  }

  // Collects the finished batches at the front; called with the lock held
  // by a thread that finished one, it returns with the lock held. Whoever
  // finishes the front batch collects; a batch that finishes while another
  // thread collects is picked up by that thread's next look. The collected
  // batches (in *released, room for limit_ of them) are released after the
  // collecting is handed on, and stay counted in the flight until then.
  void CollectFinished(std::unique_lock<SpinningMutex>& lock, std::vector<B*>* released) {
    std::size_t collected = 0;
    while (!collecting_ && !in_flight_.empty() && in_flight_.front()->done) {
      collecting_ = true;
      while (!in_flight_.empty() && in_flight_.front()->done) {
        B* front = in_flight_.front();
        lock.unlock();
        job_->Collect(front);
        source_->Collected(*front);
        lock.lock();
        in_flight_.pop_front();
        released->push_back(front);
        ++releasing_;
      }
      collecting_ = false;
      lock.unlock();
      for (B* b : *released) {
        job_->Release(b);
        b->Clear();
      }
      lock.lock();
      for (B* b : *released) free_[b->owner].push_back(b);
      releasing_ -= released->size();
      collected += released->size();
      released->clear();
    }
    // One thread woken per batch that went out, and none when no thread
    // waits: each freed place in the flight takes one reader, and a thread
    // that is still working picks up its next batch without a wake-up.
    // (Waking all of them for every batch cost a futex call and a trip
    // through the lock per waiting thread and batch at -j15.)
    const std::size_t wake = collected < waiting_ ? collected : waiting_;
    for (std::size_t i = 0; i < wake; ++i) room_.notify_one();
  }

  // The threads are started as the batches are read, each by a thread that
  // has just read one while threads were still to start, and each joins the
  // ones it started: a capture of one batch starts one helper, not
  // threads - 1, and the starting (tens of microseconds a thread, on a busy
  // machine more) is shared out instead of holding up the calling thread's
  // first batch (-j15: the last of 14 helpers started one after the other
  // ran 1 to 2 ms after the first). Started: the threads a thread
  // started, joined when it is done.
  struct Started {
    std::vector<std::thread> threads;
    Started() = default;
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;
    ~Started() {
      for (std::thread& t : threads) t.join();
    }
  };

  // Starts one more thread, numbered number; a thread that cannot be
  // started leaves the work to those that are.
  void Start(unsigned number, Started* started) {
    try {
      started->threads.emplace_back([this, number] { ThreadLoop(number); });
    } catch (const std::exception&) {
      // std::system_error (no thread to be had) or std::bad_alloc.
    }
  }

  void ThreadLoop(unsigned thread) {
    Started started;
    S scratch;
    PrepareScratch(&scratch);
    std::vector<B*> released;
    released.reserve(limit_);
    for (;;) {
      B* batch = nullptr;
      unsigned start = 0;  // the number of the thread to start, if any
      {
        std::unique_lock<SpinningMutex> lock(mutex_);
        // Past the limit a thread waits for the oldest batch to go out.
        const auto has_room = [this] { return source_ended_ || in_flight_.size() + reading_ + releasing_ < limit_; };
        if (!has_room()) {
          ++waiting_;
          mutex_.Wait(room_, has_room);
          --waiting_;
        }
        if (source_ended_) return;
        ++reading_;
        batch = TakeFreeBatch(thread);
      }
      {
        // Batches join the flight in the order they are read.
        std::lock_guard<SpinningMutex> read(read_mutex_);
        const bool filled = source_->Fill(batch);
        std::lock_guard<SpinningMutex> lock(mutex_);
        --reading_;
        if (!filled) {
          free_[thread].push_back(batch);
          source_ended_ = true;
          if (waiting_ > 0) room_.notify_all();
          return;
        }
        batch->done = false;
        in_flight_.push_back(batch);
        if (started_ < threads_) start = started_++;
      }
      if (start != 0) Start(start, &started);
      source_->Unpack(batch);
      job_->Work(batch, &scratch);
      std::unique_lock<SpinningMutex> lock(mutex_);
      batch->done = true;
      CollectFinished(lock, &released);
    }
  }

  PoolJob<B, S>* job_;
  PoolSource<B>* source_;
  unsigned threads_;
  std::size_t limit_;
  SpinningMutex read_mutex_;  // held while a thread fills a batch
  SpinningMutex mutex_;       // guards everything below
  std::condition_variable room_;
  std::vector<std::unique_ptr<B>> batches_;
  // Each thread fills its own batches again and again: their memory stays
  // in its cache instead of moving between cores.
  std::vector<std::vector<B*>> free_;  // by owner
  std::deque<B*> in_flight_;           // read, not yet collected, in reading order
  std::size_t reading_ = 0;            // batches being filled
  std::size_t releasing_ = 0;          // collected, being released
  std::size_t waiting_ = 0;            // threads waiting for room in the flight
  unsigned started_ = 1;               // threads started or being started, the calling one first
  bool source_ended_ = false;
  bool collecting_ = false;  // a thread is collecting
};

}  // namespace wlandec::capture

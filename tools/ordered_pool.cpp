#include "ordered_pool.h"

#include <thread>

#include "wlandec/wlandec.h"

namespace wlandec_tool {

void PrepareScratch(Scratch* scratch) { scratch->frame.assign(kAdaptedCapacity, 0); }

OrderedPool::OrderedPool(unsigned threads, Job* job, BatchSource* source)
    : job_(job),
      source_(source),
      threads_(threads == 0 ? 1 : threads),
      limit_(2 * static_cast<std::size_t>(threads_) + 2),
      free_(threads_) {}

void OrderedPool::Run() {
  std::vector<std::thread> helpers;
  helpers.reserve(threads_ - 1);
  for (unsigned i = 1; i < threads_; ++i) helpers.emplace_back([this, i] { ThreadLoop(i); });
  ThreadLoop(0);
  for (std::thread& t : helpers) t.join();
}

Batch* OrderedPool::TakeFreeBatch(unsigned thread) {
  // Its own batch last used first (its memory is the most likely to be in
  // this core's cache), then one another thread left free: new batches only
  // while fewer exist than may be in flight, so that their memory, which is
  // touched page by page and handed back at the end, stays that small.
  for (unsigned i = 0; i < threads_; ++i) {
    std::vector<Batch*>& list = free_[(thread + i) % threads_];
    if (list.empty()) continue;
    Batch* b = list.back();
    list.pop_back();
    b->owner = thread;
    return b;
  }
  batches_.push_back(std::make_unique<Batch>());
  batches_.back()->owner = thread;
  return batches_.back().get();
}

void OrderedPool::CollectFinished(std::unique_lock<std::mutex>& lock) {
  // Whoever finishes the front batch collects; a batch that finishes while
  // another thread collects is picked up by that thread's next look.
  if (collecting_) return;
  collecting_ = true;
  bool collected = false;
  while (!in_flight_.empty() && in_flight_.front()->done) {
    Batch* front = in_flight_.front();
    lock.unlock();
    job_->Collect(front);
    source_->Collected(*front);
    front->Clear();
    lock.lock();
    in_flight_.pop_front();
    free_[front->owner].push_back(front);
    collected = true;
  }
  collecting_ = false;
  if (collected) room_.notify_all();
}

void OrderedPool::ThreadLoop(unsigned thread) {
  Scratch scratch;
  PrepareScratch(&scratch);
  for (;;) {
    Batch* batch = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // Past the limit a thread waits for the oldest batch to go out.
      room_.wait(lock, [this] { return source_ended_ || in_flight_.size() + reading_ < limit_; });
      if (source_ended_) return;
      ++reading_;
      batch = TakeFreeBatch(thread);
    }
    {
      // Batches join the flight in the order they are read.
      std::lock_guard<std::mutex> read(read_mutex_);
      const bool filled = source_->Fill(batch);
      std::lock_guard<std::mutex> lock(mutex_);
      --reading_;
      if (!filled) {
        free_[thread].push_back(batch);
        source_ended_ = true;
        room_.notify_all();
        return;
      }
      batch->done = false;
      in_flight_.push_back(batch);
    }
    source_->Unpack(batch);
    job_->Work(batch, &scratch);
    std::unique_lock<std::mutex> lock(mutex_);
    batch->done = true;
    CollectFinished(lock);
  }
}

}  // namespace wlandec_tool

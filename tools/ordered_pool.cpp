#include "ordered_pool.h"

#include "wlandec/wlandec.h"

namespace wlandec_tool {

void PrepareScratch(Scratch* scratch) {
  scratch->frame.assign(kAdaptedCapacity, 0);
  scratch->xml.assign(WLANDEC_TEXT_CAPACITY, '\0');
}

OrderedPool::OrderedPool(unsigned threads, Job* job)
    : job_(job), threads_(threads == 0 ? 1 : threads), limit_(2 * static_cast<std::size_t>(threads_) + 2) {
  if (threads_ == 1) {
    PrepareScratch(&inline_scratch_);
    return;
  }
  workers_.reserve(threads_);
  for (unsigned i = 0; i < threads_; ++i) workers_.emplace_back([this] { WorkerLoop(); });
}

OrderedPool::~OrderedPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_ready_.notify_all();
  for (std::thread& t : workers_) t.join();
}

Batch* OrderedPool::NewBatch() {
  if (!free_.empty()) {
    Batch* b = free_.back();
    free_.pop_back();
    return b;
  }
  batches_.push_back(std::make_unique<Batch>());
  return batches_.back().get();
}

void OrderedPool::Recycle(Batch* batch) {
  batch->Clear();
  free_.push_back(batch);
}

void OrderedPool::Submit(Batch* batch) {
  if (threads_ == 1) {
    job_->Work(batch, &inline_scratch_);
    job_->Collect(batch);
    Recycle(batch);
    return;
  }
  std::size_t in_flight = 0;
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    batch->done = false;
    in_flight_.push_back(batch);
    queue_.push_back(batch);
    in_flight = in_flight_.size();
    wake = idle_workers_ > 0;
  }
  // A wake-up costs a system call: only a worker that sleeps needs one.
  if (wake) work_ready_.notify_one();
  // Keep the output flowing: everything finished at the front goes out now;
  // past the limit the reader waits for the oldest batch.
  CollectFront(in_flight >= limit_);
  CollectFront(false);
}

void OrderedPool::CollectFront(bool wait) {
  for (;;) {
    Batch* front = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (in_flight_.empty()) return;
      if (wait) {
        collector_waiting_ = true;
        batch_done_.wait(lock, [this] { return in_flight_.front()->done; });
        collector_waiting_ = false;
      }
      if (!in_flight_.front()->done) return;
      front = in_flight_.front();
      in_flight_.pop_front();
    }
    job_->Collect(front);
    Recycle(front);
    if (wait) return;
  }
}

void OrderedPool::Drain() {
  if (threads_ == 1) return;
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (in_flight_.empty()) return;
    }
    CollectFront(true);
  }
}

void OrderedPool::WorkerLoop() {
  Scratch scratch;
  PrepareScratch(&scratch);
  for (;;) {
    Batch* batch = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ++idle_workers_;
      work_ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      --idle_workers_;
      if (queue_.empty()) return;
      batch = queue_.front();
      queue_.pop_front();
    }
    job_->Work(batch, &scratch);
    bool wake = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      batch->done = true;
      wake = collector_waiting_;
    }
    if (wake) batch_done_.notify_one();
  }
}

}  // namespace wlandec_tool

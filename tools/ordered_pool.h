// Decoding on N threads with output in frame order. The reading thread fills
// batches of packets and submits them; workers decode whole batches; the
// reading thread collects finished batches strictly in submission order.
// At most a fixed number of batches is in flight, so memory stays bounded
// however long the capture is.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capture_reader.h"
#include "wlandec/wlandec.h"
#include "link_adapter.h"

namespace wlandec_tool {

struct PacketRef {
  uint64_t number = 0;  // 1-based frame number in the file
  PacketHeader header;
  std::size_t offset = 0;  // of its bytes in the batch's arena
};

// What a worker makes of one frame for the stats: the library's record and
// what the tool knows about the packet.
struct FrameSummary {
  uint64_t number = 0;
  int64_t seconds = 0;
  uint32_t nanoseconds = 0;
  uint32_t original = 0;
  bool damaged = false;
  AdaptedFrame adapted;  // damage text cleared: the batch's notes keep it
  MessageInfo info;
};

struct Batch {
  std::vector<PacketRef> packets;
  std::vector<uint8_t> arena;
  // Filled by the worker.
  std::string text;
  std::vector<FrameSummary> summaries;
  std::vector<std::string> damage;  // "frame N: why", in frame order
  bool done = false;

  void Clear() {
    packets.clear();
    arena.clear();
    text.clear();
    summaries.clear();
    damage.clear();
    done = false;
  }
  const uint8_t* bytes(const PacketRef& p) const { return arena.data() + p.offset; }
};

// Per-thread working memory: the adapted frame and the XML text.
struct Scratch {
  std::vector<uint8_t> frame;
  std::vector<char> xml;
};

class Job {
 public:
  virtual ~Job() = default;
  // Runs on any worker thread, on one batch at a time.
  virtual void Work(Batch* batch, Scratch* scratch) = 0;
  // Runs on the submitting thread, batch after batch in frame order.
  virtual void Collect(Batch* batch) = 0;
};

class OrderedPool {
 public:
  // threads 1 decodes on the calling thread, without workers.
  OrderedPool(unsigned threads, Job* job);
  ~OrderedPool();
  OrderedPool(const OrderedPool&) = delete;
  OrderedPool& operator=(const OrderedPool&) = delete;

  // An empty batch to fill (a recycled one when possible).
  Batch* NewBatch();
  // Hands a filled batch over; collects the batches that are done, waiting
  // when too many are in flight.
  void Submit(Batch* batch);
  // Collects everything still in flight.
  void Drain();

 private:
  void WorkerLoop();
  void CollectFront(bool wait);
  void Recycle(Batch* batch);

  Job* job_;
  unsigned threads_;
  std::size_t limit_;
  std::vector<std::unique_ptr<Batch>> batches_;
  std::vector<Batch*> free_;
  std::deque<Batch*> in_flight_;  // submission order; guarded by mutex_
  std::deque<Batch*> queue_;      // not yet taken by a worker; guarded by mutex_
  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable batch_done_;
  bool stopping_ = false;
  unsigned idle_workers_ = 0;      // workers asleep on work_ready_
  bool collector_waiting_ = false;  // the collecting thread asleep on batch_done_
  Scratch inline_scratch_;
  std::vector<std::thread> workers_;
};

void PrepareScratch(Scratch* scratch);

}  // namespace wlandec_tool

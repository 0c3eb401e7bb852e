// Decoding on N threads with output in frame order. The threads take turns
// reading a batch of packets from the source, one reader at a time, so that
// each batch's bytes are copied by the thread that decodes them and stay in
// its cache; then each decodes its own batch. The thread that finishes the
// oldest batch in flight collects it (writes its output, adds its
// statistics) and every finished batch behind it, one collector at a time,
// strictly in reading order. At most a fixed number of batches is in
// flight, so memory stays bounded however long the capture is.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "capture_reader.h"
#include "grow_buffer.h"
#include "wlandec/wlandec.h"
#include "link_adapter.h"

namespace wlandec_tool {

struct PacketRef {
  uint64_t number = 0;  // 1-based frame number in the file
  PacketHeader header;
  const uint8_t* data = nullptr;  // its bytes where the reader keeps them, or
  std::size_t offset = 0;         // where they are in the batch's arena
};

// What a job keeps with a batch from its Work to its Collect.
struct BatchState {
  virtual ~BatchState() = default;
};

struct Batch {
  std::vector<PacketRef> packets;
  ByteBuffer arena;
  uint64_t read_position = 0;  // bytes of the file read when it was submitted
  // Filled by the worker.
  TextBuffer text;
  std::unique_ptr<BatchState> state;  // the job's, kept from batch to batch
  std::vector<std::string> damage;  // "frame N: why", in frame order
  // Records the reader walked over but did not unpack into packets yet,
  // the first of them numbered first_number; packets is empty until then.
  std::vector<RecordSpan> spans;
  uint64_t first_number = 0;
  unsigned owner = 0;  // the thread whose batches it is one of
  bool done = false;

  void Clear() {
    packets.clear();
    arena.clear();
    text.clear();
    spans.clear();
    damage.clear();
    done = false;
  }
  const uint8_t* bytes(const PacketRef& p) const { return p.data != nullptr ? p.data : arena.data() + p.offset; }
};

// Per-thread working memory: the adapted frame.
struct Scratch {
  std::vector<uint8_t> frame;
};

class Job {
 public:
  virtual ~Job() = default;
  // Runs on any thread, on one batch at a time.
  virtual void Work(Batch* batch, Scratch* scratch) = 0;
  // Runs batch after batch in reading order, on one thread at a time.
  virtual void Collect(Batch* batch) = 0;
};

// Where batches come from; called by one thread at a time.
class BatchSource {
 public:
  virtual ~BatchSource() = default;
  // Fills an empty batch with the next packets; false when there are none.
  virtual bool Fill(Batch* batch) = 0;
  // Finishes what Fill began; called by the thread that decodes the batch,
  // beside the next Fill.
  virtual void Unpack(Batch* /*batch*/) {}
  // The batch has been collected; called by one thread at a time.
  virtual void Collected(const Batch& /*batch*/) {}
};

class OrderedPool {
 public:
  OrderedPool(unsigned threads, Job* job, BatchSource* source);
  OrderedPool(const OrderedPool&) = delete;
  OrderedPool& operator=(const OrderedPool&) = delete;

  // Reads, decodes and collects everything the source has, on the calling
  // thread and threads - 1 more.
  void Run();

 private:
  void ThreadLoop(unsigned thread);
  Batch* TakeFreeBatch(unsigned thread);
  // Collects the finished batches at the front; called with the lock held
  // by a thread that finished one, it returns with the lock held.
  void CollectFinished(std::unique_lock<std::mutex>& lock);

  Job* job_;
  BatchSource* source_;
  unsigned threads_;
  std::size_t limit_;
  std::mutex read_mutex_;  // held while a thread fills a batch
  std::mutex mutex_;       // guards everything below
  std::condition_variable room_;
  std::vector<std::unique_ptr<Batch>> batches_;
  // Each thread fills its own batches again and again: their memory stays
  // in its cache instead of moving between cores.
  std::vector<std::vector<Batch*>> free_;  // by owner
  std::deque<Batch*> in_flight_;  // read, not yet collected, in reading order
  std::size_t reading_ = 0;       // batches being filled
  bool source_ended_ = false;
  bool collecting_ = false;  // a thread is collecting
};

void PrepareScratch(Scratch* scratch);

}  // namespace wlandec_tool

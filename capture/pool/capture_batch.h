// A batch of a capture's packets as the ordered pool hands it between the
// reading, the decoding and the collecting thread, and each decoding
// thread's working memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "capture_reader.h"
#include "grow_buffer.h"
#include "link_adapter.h"
#include "ordered_pool.h"
#include "wlandec/wlandec.h"

namespace wlandec::capture {

struct PacketRef {
  uint64_t number = 0;  // 1-based frame number in the file
  PacketHeader header;
  const uint8_t* data = nullptr;          // its bytes in a chunk the batch holds, or
  std::size_t offset = 0;                 // where they are in the batch's arena
  const AdapterConfig* config = nullptr;  // how its interface's packets are adapted
};

// What a job keeps with a batch from its Work to its Collect.
struct BatchState {
  virtual ~BatchState() = default;
};

// Frames of one link type the tool does not adapt, in a batch.
struct SkipCount {
  int linktype = 0;
  bool inside_ppi = false;  // the link type a PPI header names
  uint64_t frames = 0;
};

// Records of one oddity that was repaired without loss: how many, and the
// frame number of the first (0: none).
struct NotedRecords {
  uint64_t count = 0;
  uint64_t first = 0;
  void Note(uint64_t frame) {
    if (count++ == 0) first = frame;
  }
  // later: those of the frames that follow.
  void Merge(const NotedRecords& later) {
    if (later.count > 0 && count == 0) first = later.first;
    count += later.count;
  }
};

// What the workers tell the collecting side about a batch's frames besides
// their output.
struct BatchCounts {
  uint64_t offered = 0;            // frames of a link type the tool decodes
  uint64_t decoded = 0;            // frames the library decoded
  NotedRecords short_originals;    // original length below the captured one: raised to it
  NotedRecords carried_fractions;  // fraction of a second at or beyond a second: carried into the seconds
  NotedRecords long_originals;     // original length beyond kPlausibleOriginal
  NotedRecords untimed;            // of interfaces whose time unit does not fit 64 bits: no time
  std::vector<SkipCount> skipped;
  void Clear() {
    offered = decoded = 0;
    short_originals = carried_fractions = long_originals = untimed = NotedRecords{};
    skipped.clear();
  }
  uint64_t skipped_frames() const {
    uint64_t n = 0;
    for (const SkipCount& s : skipped) n += s.frames;
    return n;
  }
};

// The pcapng interfaces that batches' spans name, by interface number: each
// one's time units and config, as they stood when the spans were read (the
// reading thread may add interfaces). Never changed once made: every batch
// read while no interface is added shares one, and it shares the chunks of
// the reader's descriptions and of the source's configs, so that a file of
// a million interfaces costs no copy of them (InterfaceTable).
class SpanInterfaces {
 public:
  SpanInterfaces(const PcapngInterfaces& times, const InterfaceTable<uint32_t>& config_numbers,
                 const InterfaceTable<const AdapterConfig*>& configs, std::size_t count)
      : times_(times), config_numbers_(config_numbers), configs_(configs), size_(count) {}

  std::size_t size() const { return size_; }
  const PcapngInterface& time(std::size_t i) const { return times_[i]; }
  const AdapterConfig* config(std::size_t i) const { return configs_[config_numbers_[i]]; }

 private:
  PcapngInterfaces times_;
  InterfaceTable<uint32_t> config_numbers_;
  InterfaceTable<const AdapterConfig*> configs_;  // by number
  std::size_t size_;
};

struct Batch {
  std::vector<PacketRef> packets;
  ByteBuffer arena;
  // The reader's chunks the packets and spans lie in, held until the batch
  // is collected.
  std::vector<ChunkRef> chunks;
  uint64_t read_position = 0;  // bytes of the file read when it was submitted
  // Filled by the worker.
  TextBuffer text;
  std::unique_ptr<BatchState> state;  // the job's, kept from batch to batch
  std::vector<std::string> damage;    // "frame N: why", in frame order
  BatchCounts counts;
  // Records the reader walked over but did not unpack into packets yet,
  // the first of them numbered first_number; packets is empty until then.
  std::vector<RecordSpan> spans;
  uint64_t first_number = 0;
  const AdapterConfig* span_config = nullptr;  // of the spans' packets
  // For pcapng spans: the interfaces they name.
  std::shared_ptr<const SpanInterfaces> span_interfaces;
  uint64_t estimate = 0;  // of the output of the packets read into it
  unsigned owner = 0;     // the thread whose batches it is one of
  bool done = false;
  // Where its text starts in the run's text, and whether a visitor took it
  // in order (set when it is collected).
  uint64_t text_offset = 0;
  bool shown = false;

  void Clear() {
    packets.clear();
    arena.clear();
    chunks.clear();
    text.clear();
    spans.clear();
    span_interfaces.reset();
    damage.clear();
    counts.Clear();
    estimate = 0;
    done = false;
    text_offset = 0;
    shown = false;
  }
  // Holds the chunk of bytes read into the batch (none for a caller's
  // buffer); the bytes of a batch lie in few chunks, one after the other.
  void Hold(Chunk* chunk) {
    if (chunk != nullptr && (chunks.empty() || chunks.back().get() != chunk)) chunks.emplace_back(chunk);
  }
  const uint8_t* bytes(const PacketRef& p) const { return p.data != nullptr ? p.data : arena.data() + p.offset; }
};

// Per-thread working memory: the adapted frame.
struct Scratch {
  std::vector<uint8_t> frame;
};

void PrepareScratch(Scratch* scratch);

// The pool, its jobs and its source over capture batches.
using Job = PoolJob<Batch, Scratch>;
using BatchSource = PoolSource<Batch>;
using OrderedPool = Pool<Batch, Scratch>;

}  // namespace wlandec::capture

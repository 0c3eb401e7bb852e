// The packets of a capture, batch after batch in file order, as the ordered
// pool's threads take turns reading them.
//
// Each interface of the capture has its own adapter config. Under --fcs auto
// an interface's FCS verdict is settled from its own first frames before any
// of its frames is decoded, by reading ahead as far as the verdict needs:
// the same frames decide it whatever the command, the frame ranges or the
// batch sizes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "capture_batch.h"
#include "capture_reader.h"
#include "link_adapter.h"
#include "run_options.h"
#include "selection.h"

namespace wlandec::capture {

class CaptureSource : public BatchSource {
 public:
  // base: how packets are adapted, but for the link type and FCS verdict,
  // which are each interface's own.
  CaptureSource(CaptureReader* reader, const RunOptions& options, const AdapterConfig& base, std::size_t batch_frames,
                const OutputEstimate& estimate);

  bool Fill(Batch* batch) override;
  void Unpack(Batch* batch) override;

  // How many packets a batch takes, for batches not read yet.
  void set_batching(std::size_t batch_frames, const OutputEstimate& estimate) {
    batch_frames_ = batch_frames;
    estimate_ = estimate;
  }

  // The selection whose --bpf program is compiled for every link type as
  // its interface appears.
  void set_selection(Selection* selection) { selection_ = selection; }

  // No batch is read after this call (the output failed).
  void Stop() override { stopped_.store(true, std::memory_order_relaxed); }

  // Why reading stopped before the end of the file; empty when it did not.
  const std::string& damage() const { return damage_; }
  // Frames read from the file, taken by --frames or not.
  uint64_t frames_read() const { return number_; }
  // The FCS verdicts of the interfaces so far, 'y' or 'n' each, as a part of
  // the file takes them; reading on until each is settled.
  std::string Verdicts();

 private:
  // Where the frames of an interface whose verdict is open began (its
  // first frame's index and the bytes read before it), and the frames of it
  // looked at for the verdict. Only while it is open.
  struct Probe {
    uint64_t first_index = 0;
    uint64_t first_bytes = 0;
    uint16_t silent = 0;  // frames whose capture leaves the FCS open
    uint16_t seen = 0;
  };
  // A packet read ahead of the batches, its bytes in a chunk it holds or
  // copied.
  struct Pending {
    PacketHeader header;
    const uint8_t* data = nullptr;
    ChunkRef chunk;
    std::vector<uint8_t> copy;
    const uint8_t* bytes() const { return data != nullptr ? data : copy.data(); }
  };

  // The interface's config, null while its verdict is open.
  const AdapterConfig* ConfigOf(uint32_t index) {
    const uint32_t number = index < config_numbers_.size() ? config_numbers_[index] : AddInterfaces(index);
    return number == kOpen ? nullptr : configs_[number];
  }
  bool Decided(uint32_t index) { return ConfigOf(index) != nullptr; }
  // Configs for the interfaces the reader describes, up to index; the
  // number of that one's.
  uint32_t AddInterfaces(uint32_t index);
  // The number of the one config of interfaces of the link type and the verdict.
  uint32_t ConfigFor(int linktype, bool fcs);
  int LinktypeOf(uint32_t index) const;
  void Decide(uint32_t index, bool fcs);
  // Reads the next packet from the file and looks at it for its
  // interface's verdict; false at the end or at damage. Its bytes stay
  // valid while the reader's chunk() is held when *stable, else until the
  // next read.
  bool ReadPacket(PacketHeader* header, const uint8_t** bytes, bool* stable);
  // The same into a packet kept for later, copied when it must be.
  bool ReadPending(Pending* p);
  void Observe(const PacketHeader& header, const uint8_t* bytes);
  // Reads ahead until the interface's verdict stands.
  void Settle(uint32_t index);
  // Takes the packet into the batch when --frames takes it, holding the
  // chunk its bytes lie in when they are stable; true when the batch is
  // full.
  bool Take(Batch* batch, const PacketHeader& header, const uint8_t* bytes, bool stable, Chunk* chunk);
  // Spans from read_span(wanted, room, &span) into the batch until it is
  // full or read_span has none; the count of records taken.
  template <class ReadSpan>
  std::size_t TakeSpans(Batch* batch, uint64_t last, ReadSpan read_span);
  // Walks whole blocks of records into the batch; true when it holds any.
  bool FillSpans(Batch* batch, uint64_t last);
  // The same over a pcapng file's enhanced packet blocks, once every
  // interface described so far has its verdict.
  bool FillPcapngSpans(Batch* batch, uint64_t last);
  void UnpackPcapng(Batch* batch, const RecordSpan& span, uint64_t number) const;
  bool Full(const Batch& batch) const;

  CaptureReader* reader_;
  Selection* selection_ = nullptr;
  const FrameRanges& frames_;
  AdapterConfig base_;
  FcsPolicy policy_;
  std::size_t batch_frames_;
  // The decoding threads read the file ahead of the reading: only when
  // there are others than the reading one.
  bool read_ahead_;
  OutputEstimate estimate_;
  const std::string& verdicts_;  // given for a part of a file
  // A packet's own word on its FCS (pcapng epb_flags) counts under --fcs
  // auto only, as an interface's if_fcslen does: --fcs yes and no are the
  // user's.
  uint8_t fcs_notes_mask_;
  // The number of each interface's config (kOpen while its verdict is
  // open): a file may describe millions of interfaces, all of a handful of
  // configs. The numbers follow from the file and the options alone, in the
  // order the interfaces are described, so the parts of a file opened in
  // one process share their full chunks (ShareChunk), and the spans'
  // interfaces share the chunks of this one.
  static constexpr uint32_t kOpen = UINT32_MAX;
  InterfaceTable<uint32_t> config_numbers_;
  // The configs by number. The workers read them through the packets while
  // the reading thread adds more: a deque keeps them where they are, and the
  // spans see them through the table.
  std::deque<AdapterConfig> distinct_configs_;
  InterfaceTable<const AdapterConfig*> configs_;
  std::unordered_map<uint64_t, uint32_t> config_of_kind_;  // by link type and verdict
  std::unordered_map<uint32_t, Probe> probes_;
  std::deque<Pending> pending_;
  // The interfaces of the spans read so far, shared with their batches.
  std::shared_ptr<const SpanInterfaces> span_interfaces_;
  std::size_t decided_ = 0;  // the interfaces before it have their verdicts
  uint64_t number_ = 0;      // frames handed on to batches
  uint64_t read_index_ = 0;  // frames read from the file
  uint64_t read_bytes_ = 0;
  bool reader_done_ = false;
  std::atomic<bool> stopped_{false};
  std::string damage_;
};

}  // namespace wlandec::capture

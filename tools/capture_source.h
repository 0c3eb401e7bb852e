// The packets of a capture, batch after batch in file order, as the ordered
// pool's threads take turns reading them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "capture_reader.h"
#include "link_adapter.h"
#include "options.h"
#include "ordered_pool.h"

namespace wlandec_tool {

class CaptureSource : public BatchSource {
 public:
  // config is the one the jobs adapt with: under --fcs auto its FCS verdict
  // is settled while the first batch is read, before any frame is decoded.
  CaptureSource(CaptureReader* reader, const Options& options, AdapterConfig* config, std::size_t batch_frames);

  bool Fill(Batch* batch) override;
  void Unpack(Batch* batch) override;
  void Collected(const Batch& batch) override;

  // Why reading stopped before the end of the file; empty when it did not.
  const std::string& damage() const { return damage_; }

 private:
  void ProbeFcsVerdict(const PacketHeader& header, const uint8_t* bytes);
  // Takes the next packet into the batch when --frames takes it, its bytes
  // copied into the batch or where ref says; true when the batch is full.
  bool Take(Batch* batch, PacketRef ref, const uint8_t* bytes, bool copy);
  // Walks whole blocks of records into the batch; true when it is full.
  bool FillSpans(Batch* batch, uint64_t last);

  CaptureReader* reader_;
  const FrameRanges& frames_;
  AdapterConfig* config_;
  std::size_t batch_frames_;
  bool fcs_decided_;
  unsigned silent_frames_ = 0;
  uint64_t number_ = 0;
  bool ended_ = false;
  std::string damage_;
};

}  // namespace wlandec_tool

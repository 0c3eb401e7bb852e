#include "capture_source.h"

#include <string>

namespace wlandec_tool {
namespace {

constexpr std::size_t kBatchBytes = 1 << 20;
// --fcs auto looks at the frames whose capture says nothing about an FCS
// among the first frames of the file: one whose last four bytes are its
// CRC-32 means the file's frames carry one (a chance match is 1 in 2^32);
// this many without a match mean they do not.
constexpr unsigned kFcsSilentFrames = 32;
// The first batch waits this long for the verdict at most.
constexpr std::size_t kFcsFirstBatchFrames = 256;

}  // namespace

CaptureSource::CaptureSource(CaptureReader* reader, const Options& options, AdapterConfig* config,
                             std::size_t batch_frames)
    : reader_(reader),
      frames_(options.frames),
      config_(config),
      batch_frames_(batch_frames),
      fcs_decided_(options.raw || options.fcs != FcsPolicy::kAuto) {}

void CaptureSource::ProbeFcsVerdict(const PacketHeader& header, const uint8_t* bytes) {
  const FcsEvidence evidence = ProbeFcs(config_->linktype, bytes, header.captured, header.original);
  if (evidence.silent && evidence.crc_matches) {
    config_->silent_frames_have_fcs = true;
    fcs_decided_ = true;
  } else if (evidence.silent && ++silent_frames_ >= kFcsSilentFrames) {
    fcs_decided_ = true;
  }
}

bool CaptureSource::Take(Batch* batch, const PacketHeader& header, std::size_t offset) {
  ++number_;
  if (!fcs_decided_) ProbeFcsVerdict(header, batch->arena.data() + offset);
  if (frames_.Contains(number_)) {
    PacketRef ref;
    ref.number = number_;
    ref.header = header;
    ref.offset = offset;
    batch->packets.push_back(ref);
  }
  const bool full = batch->packets.size() >= batch_frames_ || batch->arena.size() >= kBatchBytes;
  // The first batch waits for the FCS verdict as long as it can.
  return full &&
         (fcs_decided_ || batch->packets.size() >= kFcsFirstBatchFrames || batch->arena.size() >= kBatchBytes);
}

bool CaptureSource::Fill(Batch* batch) {
  const uint64_t last = frames_.last();
  bool full = false;
  // Whole blocks of records while the file allows it, one read each.
  while (!full && !ended_ && number_ < last) {
    batch->block.clear();
    const std::size_t room = kBatchBytes > batch->arena.size() ? kBatchBytes - batch->arena.size() : 0;
    const std::size_t wanted = batch_frames_ > batch->packets.size() ? batch_frames_ - batch->packets.size() : 1;
    if (reader_->ReadBlock(&batch->arena, room, wanted, &batch->block) == 0) break;
    // Every record of the block is taken: they have left the file.
    for (const BlockRecord& r : batch->block) {
      if (number_ >= last) break;
      full = Take(batch, r.header, r.offset) || full;
    }
  }
  // Then packet by packet through libpcap.
  while (!full && !ended_ && number_ < last) {
    PacketHeader header;
    const uint8_t* bytes = nullptr;
    const CaptureReader::Status status = reader_->Next(&header, &bytes);
    if (status != CaptureReader::Status::kPacket) {
      if (status == CaptureReader::Status::kDamaged)
        damage_ = "damaged after frame " + std::to_string(number_) + " (everything before it decoded): " +
                  reader_->error();
      ended_ = true;
      break;
    }
    const std::size_t offset = batch->arena.size();
    batch->arena.append(bytes, header.captured);
    full = Take(batch, header, offset);
  }
  if (batch->packets.empty()) {
    ended_ = true;
    return false;
  }
  // Workers read the config from now on: the verdict is final.
  fcs_decided_ = true;
  batch->read_position = reader_->position();
  return true;
}

}  // namespace wlandec_tool

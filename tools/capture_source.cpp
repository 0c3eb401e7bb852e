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

// The packet of the plain record at record, its bytes left where they are;
// returns the record after it.
const uint8_t* UnpackRecord(const RecordFormat& format, const uint8_t* record, PacketRef* ref) {
  ref->header = format.Parse(record);
  ref->data = record + RecordFormat::kHeaderSize;
  return ref->data + ref->header.captured;
}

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

bool CaptureSource::Take(Batch* batch, PacketRef ref, const uint8_t* bytes, bool copy) {
  ++number_;
  if (!fcs_decided_) ProbeFcsVerdict(ref.header, bytes);
  if (frames_.Contains(number_)) {
    ref.number = number_;
    if (copy) {
      ref.offset = batch->arena.size();
      batch->arena.append(bytes, ref.header.captured);
    }
    batch->packets.push_back(ref);
  }
  const bool full = batch->packets.size() >= batch_frames_ || batch->arena.size() >= kBatchBytes;
  // The first batch waits for the FCS verdict as long as it can.
  return full &&
         (fcs_decided_ || batch->packets.size() >= kFcsFirstBatchFrames || batch->arena.size() >= kBatchBytes);
}

bool CaptureSource::FillSpans(Batch* batch, uint64_t last) {
  batch->first_number = number_ + 1;
  std::size_t records = 0;
  while (records < batch_frames_ && number_ < last) {
    const uint64_t to_last = last - number_;
    const std::size_t wanted = to_last < batch_frames_ - records ? static_cast<std::size_t>(to_last)
                                                                 : batch_frames_ - records;
    RecordSpan span;
    if (!reader_->ReadBlock(wanted, &span)) break;
    batch->spans.push_back(span);
    records += span.count;
    number_ += span.count;
  }
  return records > 0;
}

bool CaptureSource::Fill(Batch* batch) {
  const uint64_t last = frames_.last();
  // Once the FCS verdict stands, the reader only walks over whole blocks
  // of records: each thread unpacks its own batch's packets.
  if (fcs_decided_ && !ended_ && FillSpans(batch, last)) {
    batch->read_position = reader_->position();
    return true;
  }
  const uint64_t first = number_;
  bool full = false;
  // Whole blocks of records while the file allows it.
  while (!full && !ended_ && number_ < last) {
    RecordSpan span;
    const std::size_t wanted = batch_frames_ > batch->packets.size() ? batch_frames_ - batch->packets.size() : 1;
    if (!reader_->ReadBlock(wanted, &span)) break;
    // Every record of the block is taken: they have left the file.
    const uint8_t* record = span.data;
    for (std::size_t i = 0; i < span.count; ++i) {
      PacketRef ref;
      record = UnpackRecord(reader_->format(), record, &ref);
      if (number_ >= last) continue;
      full = Take(batch, ref, ref.data, false) || full;
    }
  }
  // Then packet by packet through libpcap.
  while (!full && !ended_ && number_ < last) {
    PacketRef ref;
    const uint8_t* bytes = nullptr;
    const CaptureReader::Status status = reader_->Next(&ref.header, &bytes);
    if (status != CaptureReader::Status::kPacket) {
      if (status == CaptureReader::Status::kDamaged)
        damage_ = "damaged after frame " + std::to_string(number_) + " (everything before it decoded): " +
                  reader_->error();
      ended_ = true;
      break;
    }
    full = Take(batch, ref, bytes, true);
  }
  // A batch whose frames all lie outside --frames still counts as read.
  if (number_ == first) {
    ended_ = true;
    return false;
  }
  // Workers read the config from now on: the verdict is final.
  fcs_decided_ = true;
  batch->read_position = reader_->position();
  return true;
}

void CaptureSource::Unpack(Batch* batch) {
  reader_->Prefault(batch->read_position);
  if (batch->spans.empty()) return;
  const RecordFormat& format = reader_->format();
  uint64_t number = batch->first_number;
  for (const RecordSpan& span : batch->spans) {
    const uint8_t* record = span.data;
    for (std::size_t i = 0; i < span.count; ++i, ++number) {
      PacketRef ref;
      record = UnpackRecord(format, record, &ref);
      if (!frames_.Contains(number)) continue;
      ref.number = number;
      batch->packets.push_back(ref);
    }
  }
}

void CaptureSource::Collected(const Batch& batch) { reader_->Release(batch.read_position); }

}  // namespace wlandec_tool

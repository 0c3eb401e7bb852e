#include "capture_source.h"

#include <chrono>
#include <cstring>
#include <string>

namespace wlandec::capture {
namespace {

constexpr std::size_t kBatchBytes = 1 << 20;
// --fcs auto looks at the frames of an interface whose capture says nothing
// about an FCS among its first kFcsFrames frames: one whose last four bytes
// are its CRC-32 means the interface's frames carry one (a chance match is 1
// in 2^32); kFcsSilentFrames without a match mean they do not.
constexpr unsigned kFcsSilentFrames = 32;
constexpr unsigned kFcsFrames = 256;
// Reading ahead for a verdict stops this far past the interface's first
// frame (frames of every interface, bytes as captured), so that a rare
// interface among busy ones holds up little.
constexpr uint64_t kFcsLookaheadFrames = 8192;
constexpr uint64_t kFcsLookaheadBytes = 32 << 20;
// A pipe whose writer pauses this long with frames read hands them on at
// once, and so does one whose batch has waited kBatchAgeMilliseconds for
// the next record since its first frame (a live capture of a frame every
// 20 ms never pauses): each frame shows within a fraction of a second. A
// pipe that delivers faster than the decoding fills whole batches, its
// next record always in memory.
constexpr int kStallMilliseconds = 100;
constexpr int kBatchAgeMilliseconds = 200;

// The packet of the plain record at record, its bytes left where they are;
// returns the record after it.
const uint8_t* UnpackRecord(const RecordFormat& format, const uint8_t* record, PacketHeader* header,
                            const uint8_t** data) {
  *header = format.Parse(record);
  *data = record + RecordFormat::kHeaderSize;
  return *data + header->captured;
}

}  // namespace

CaptureSource::CaptureSource(CaptureReader* reader, const RunOptions& options, const AdapterConfig& base,
                             std::size_t batch_frames, const OutputEstimate& estimate)
    : reader_(reader),
      frames_(options.frames),
      base_(base),
      policy_(options.raw ? FcsPolicy::kNo : options.fcs),
      batch_frames_(batch_frames),
      read_ahead_(options.jobs > 1),
      pipe_(reader->reads_pipe()),
      estimate_(estimate),
      verdicts_(options.fcs_verdicts),
      fcs_notes_mask_(policy_ == FcsPolicy::kAuto ? uint8_t{0xFF} : static_cast<uint8_t>(~(kNoteFcs | kNoteNoFcs))) {
  // A part of a file counts its frames from where the part starts.
  number_ = read_index_ = options.start_frame > 0 ? options.start_frame - 1 : 0;
  if (reader_->interface_count() > 0) AddInterfaces(static_cast<uint32_t>(reader_->interface_count() - 1));
}

uint32_t CaptureSource::AddInterfaces(uint32_t index) {
  while (config_numbers_.size() <= index) {
    const std::size_t i = config_numbers_.size();
    CaptureInterface link;
    if (i < reader_->interface_count()) link = reader_->interface(i);
    // A program that does not compile for this link type takes none of
    // its frames.
    std::string ignored;
    if (selection_ != nullptr) selection_->Compile(link.linktype, &ignored);
    uint32_t number = kOpen;
    if (policy_ == FcsPolicy::kYes) {
      number = ConfigFor(link.linktype, true);
    } else if (policy_ == FcsPolicy::kAuto && link.fcs_length >= 0) {
      // The interface description says (pcapng if_fcslen).
      number = ConfigFor(link.linktype, link.fcs_length == 4);
    } else if (policy_ == FcsPolicy::kAuto && i < verdicts_.size()) {
      // The whole file's verdict, for a part of it.
      number = ConfigFor(link.linktype, verdicts_[i] == 'y');
    } else if (policy_ != FcsPolicy::kAuto) {
      number = ConfigFor(link.linktype, false);
    }
    config_numbers_.push_back(number);
    config_numbers_.Share(ShareChunk);
  }
  return config_numbers_[index];
}

uint32_t CaptureSource::ConfigFor(int linktype, bool fcs) {
  const uint64_t kind = (uint64_t{static_cast<uint32_t>(linktype)} << 1) | (fcs ? 1u : 0u);
  const auto found = config_of_kind_.find(kind);
  if (found != config_of_kind_.end()) return found->second;
  AdapterConfig config = base_;
  config.linktype = linktype;
  config.silent_frames_have_fcs = fcs;
  distinct_configs_.push_back(config);
  const auto number = static_cast<uint32_t>(configs_.size());
  configs_.push_back(&distinct_configs_.back());
  config_of_kind_.emplace(kind, number);
  return number;
}

int CaptureSource::LinktypeOf(uint32_t index) const {
  return index < reader_->interface_count() ? reader_->interface(index).linktype : 0;
}

void CaptureSource::Decide(uint32_t index, bool fcs) {
  ConfigOf(index);
  config_numbers_.Set(index, ConfigFor(LinktypeOf(index), fcs));
  probes_.erase(index);
}

void CaptureSource::Observe(const PacketHeader& header, const uint8_t* bytes) {
  // A custom block is no interface's (there may be none yet); a packet that
  // says whether it ends in an FCS is no evidence of what the silent ones do.
  if ((header.notes & (kNoteCustom | kNoteFcs | kNoteNoFcs)) != 0) return;
  if (Decided(header.interface)) return;
  Probe& probe = probes_.try_emplace(header.interface, Probe{read_index_, read_bytes_, 0, 0}).first->second;
  ++probe.seen;
  const FcsEvidence evidence = ProbeFcs(LinktypeOf(header.interface), bytes, header.captured, header.original);
  if (evidence.silent && evidence.crc_matches) {
    Decide(header.interface, true);
  } else if ((evidence.silent && ++probe.silent >= kFcsSilentFrames) || probe.seen >= kFcsFrames) {
    Decide(header.interface, false);
  }
}

bool CaptureSource::ReadPacket(PacketHeader* header, const uint8_t** bytes, bool* stable) {
  if (reader_done_) return false;
  RecordSpan span;
  static constexpr OutputEstimate kOne;
  if (reader_->ReadBlock(1, kOne, &span)) {
    UnpackRecord(reader_->format(), span.data, header, bytes);
    *stable = true;
  } else {
    const CaptureReader::Status status = reader_->Next(header, bytes);
    if (status != CaptureReader::Status::kPacket) {
      if (status == CaptureReader::Status::kDamaged)
        damage_ = "damaged after frame " + std::to_string(read_index_) +
                  " (everything before it decoded): " + reader_->error();
      reader_done_ = true;
      return false;
    }
    *stable = reader_->bytes_stable();
  }
  ++read_index_;
  read_bytes_ += header->captured;
  Observe(*header, *bytes);
  return true;
}

bool CaptureSource::ReadPending(Pending* p) {
  const uint8_t* bytes = nullptr;
  bool stable = false;
  if (!ReadPacket(&p->header, &bytes, &stable)) return false;
  if (stable) {
    p->data = bytes;
    p->chunk = ChunkRef(reader_->chunk());
  } else {
    p->data = nullptr;
    p->copy.assign(bytes, bytes + p->header.captured);
  }
  return true;
}

bool CaptureSource::Stalled() {
  if (!pipe_ || stalled_) return stalled_;
  // The clock is read once a batch, and again only where a read could
  // wait (reading it for every frame cost a pipe's json -j1 6%).
  if (!batch_timed_) {
    batch_timed_ = true;
    batch_start_ = std::chrono::steady_clock::now();
  }
  if (reader_->NextHeld()) return false;
  const auto now = std::chrono::steady_clock::now();
  const auto age = std::chrono::duration_cast<std::chrono::milliseconds>(now - batch_start_).count();
  const int left = age >= kBatchAgeMilliseconds ? 0 : kBatchAgeMilliseconds - static_cast<int>(age);
  stalled_ = reader_->Stalls(left < kStallMilliseconds ? left : kStallMilliseconds);
  return stalled_;
}

void CaptureSource::Settle(uint32_t index) {
  if (Decided(index)) return;
  // An interface no frame of which was looked at has none to wait for.
  const auto probe = probes_.find(index);
  const Probe start = probe != probes_.end() ? probe->second : Probe{};
  while (!Decided(index)) {
    if (read_index_ - start.first_index >= kFcsLookaheadFrames || read_bytes_ - start.first_bytes >= kFcsLookaheadBytes)
      break;
    // A live capture that pauses settles on what it has shown so far.
    if (Stalled()) break;
    Pending p;
    if (!ReadPending(&p)) break;
    pending_.push_back(std::move(p));
  }
  if (!Decided(index)) Decide(index, false);
}

bool CaptureSource::Full(const Batch& batch) const {
  return batch.packets.size() >= batch_frames_ || batch.arena.size() >= kBatchBytes ||
         batch.estimate >= estimate_.budget;
}

bool CaptureSource::Take(Batch* batch, const PacketHeader& header, const uint8_t* bytes, bool stable, Chunk* chunk) {
  ++number_;
  if (frames_.Contains(number_)) {
    if (stable) batch->Hold(chunk);
    PacketRef ref;
    ref.number = number_;
    ref.header = header;
    ref.header.notes &= fcs_notes_mask_;
    // Every interface's verdict stands before its packets are taken.
    const AdapterConfig* config = (header.notes & kNoteCustom) != 0 ? &base_ : ConfigOf(header.interface);
    ref.config = config != nullptr ? config : configs_[ConfigFor(LinktypeOf(header.interface), false)];
    if (stable) {
      ref.data = bytes;
    } else {
      ref.offset = batch->arena.size();
      if (header.captured > 0) batch->arena.append(bytes, header.captured);
    }
    batch->estimate += estimate_.Frame(header.captured);
    batch->packets.push_back(ref);
  }
  return Full(*batch);
}

template <class ReadSpan>
std::size_t CaptureSource::TakeSpans(Batch* batch, uint64_t last, ReadSpan read_span) {
  batch->first_number = number_ + 1;
  std::size_t records = 0;
  while (records < batch_frames_ && number_ < last && batch->estimate < estimate_.budget) {
    if (records > 0 && Stalled()) break;
    const uint64_t to_last = last - number_;
    const std::size_t wanted =
        to_last < batch_frames_ - records ? static_cast<std::size_t>(to_last) : batch_frames_ - records;
    OutputEstimate room = estimate_;
    room.budget = estimate_.budget - batch->estimate;
    RecordSpan span;
    if (!read_span(wanted, room, &span)) break;
    batch->Hold(span.chunk);
    batch->spans.push_back(span);
    batch->estimate += span.estimate;
    records += span.count;
    number_ += span.count;
    read_index_ += span.count;
  }
  return records;
}

bool CaptureSource::FillSpans(Batch* batch, uint64_t last) {
  batch->span_config = ConfigOf(0);
  return TakeSpans(batch, last, [this](std::size_t wanted, const OutputEstimate& room, RecordSpan* span) {
           return reader_->ReadBlock(wanted, room, span);
         }) > 0;
}

bool CaptureSource::FillPcapngSpans(Batch* batch, uint64_t last) {
  const std::size_t known = reader_->interface_count();
  if (known == 0) return false;
  // A verdict once given stands: only the interfaces past the decided ones
  // are looked at again.
  while (decided_ < known && Decided(static_cast<uint32_t>(decided_))) ++decided_;
  if (decided_ < known) return false;
  const std::size_t records =
      TakeSpans(batch, last, [this, known](std::size_t wanted, const OutputEstimate& room, RecordSpan* span) {
        return reader_->ReadPcapngBlock(wanted, room, known, span);
      });
  if (records == 0) return false;
  if (!span_interfaces_ || span_interfaces_->size() < known)
    span_interfaces_ =
        std::make_shared<const SpanInterfaces>(reader_->pcapng_interfaces(), config_numbers_, configs_, known);
  batch->span_interfaces = span_interfaces_;
  return true;
}

bool CaptureSource::Fill(Batch* batch) {
  if (stopped_.load(std::memory_order_relaxed)) return false;
  stalled_ = batch_timed_ = false;
  const uint64_t last = frames_.last();
  if (number_ >= last) return false;
  // Once the verdicts stand, the reader of a plain pcap file only walks
  // over whole blocks of records: each thread unpacks its own batch's
  // packets.
  if (pending_.empty() && !reader_done_ && config_numbers_.size() == 1 && Decided(0) && FillSpans(batch, last)) {
    batch->read_position = reader_->position();
    return true;
  }
  // The same for the enhanced packet blocks of a pcapng file.
  if (pending_.empty() && !reader_done_ && reader_->pcapng_blocks() && FillPcapngSpans(batch, last)) {
    batch->read_position = reader_->position();
    return true;
  }
  const uint64_t first = number_;
  bool full = false;
  // A pcapng file, every verdict standing: packets go straight from the
  // walk into the batch.
  if (pending_.empty() && reader_->bytes_stable()) {
    while (!full && number_ < last && !reader_done_) {
      if (number_ > first && Stalled()) break;
      PacketHeader header;
      const uint8_t* bytes = nullptr;
      const CaptureReader::Status status = reader_->Next(&header, &bytes);
      if (status != CaptureReader::Status::kPacket) {
        if (status == CaptureReader::Status::kDamaged)
          damage_ = "damaged after frame " + std::to_string(read_index_) +
                    " (everything before it decoded): " + reader_->error();
        reader_done_ = true;
        break;
      }
      ++read_index_;
      read_bytes_ += header.captured;
      Chunk* chunk = reader_->chunk();
      if ((header.notes & kNoteCustom) == 0 && !Decided(header.interface)) {
        // Reading ahead moves the reader on: the packet's chunk is held first.
        batch->Hold(chunk);
        Observe(header, bytes);
        Settle(header.interface);
      }
      full = Take(batch, header, bytes, true, chunk);
      if (!pending_.empty()) break;
    }
  }
  while (!full && number_ < last) {
    if (!pending_.empty()) {
      const Pending p = std::move(pending_.front());
      pending_.pop_front();
      if ((p.header.notes & kNoteCustom) == 0) Settle(p.header.interface);
      full = Take(batch, p.header, p.data != nullptr ? p.data : p.copy.data(), p.data != nullptr, p.chunk.get());
      continue;
    }
    if (number_ > first && Stalled()) break;
    PacketHeader header;
    const uint8_t* bytes = nullptr;
    bool stable = false;
    if (!ReadPacket(&header, &bytes, &stable)) break;
    if ((header.notes & kNoteCustom) == 0 && !Decided(header.interface)) {
      // Reading ahead moves the reader on: the packet is kept first.
      Pending p;
      p.header = header;
      if (stable) {
        p.data = bytes;
        p.chunk = ChunkRef(reader_->chunk());
      } else {
        p.copy.assign(bytes, bytes + header.captured);
      }
      Settle(header.interface);
      full = Take(batch, p.header, p.data != nullptr ? p.data : p.copy.data(), p.data != nullptr, p.chunk.get());
      continue;
    }
    full = Take(batch, header, bytes, stable, reader_->chunk());
  }
  if (number_ == first) return false;
  batch->read_position = reader_->position();
  return true;
}

void CaptureSource::UnpackPcapng(Batch* batch, const RecordSpan& span, uint64_t number) const {
  const bool swap = span.big_endian != (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__);
  const auto word = [swap](const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return swap ? __builtin_bswap32(v) : v;
  };
  // The walk has checked every block: whole, of a known interface, its
  // packet inside it.
  // The interface of the packet before is nearly always the packet's own:
  // it is looked up in the tables again only when it changes (stats -j4 of
  // 1 M frames 2.7% slower looking up every packet's).
  const SpanInterfaces& interfaces = *batch->span_interfaces;
  uint32_t last = span.first_interface + word(span.data + 8);
  const PcapngInterface* time = &interfaces.time(last);
  const AdapterConfig* config = interfaces.config(last);
  const uint8_t* block = span.data;
  for (std::size_t i = 0; i < span.count; ++i, ++number) {
    const uint32_t length = word(block + 4);
    const uint32_t interface = span.first_interface + word(block + 8);
    if (interface != last) {
      last = interface;
      time = &interfaces.time(interface);
      config = interfaces.config(interface);
    }
    PacketRef ref;
    const uint64_t count = (uint64_t{word(block + 12)} << 32) | word(block + 16);
    if (!PcapngTime(*time, count, &ref.header.seconds, &ref.header.nanoseconds))
      ref.header.notes = kNoteNoTime | kNoteTimeUnreadable;
    ref.header.interface = interface;
    SetPacketLengths(&ref.header, word(block + 20), word(block + 24));
    ref.header.notes |= static_cast<uint8_t>(
        FcsNotes(PcapngPacketFcsLength(block, length, ref.header.captured, span.big_endian)) & fcs_notes_mask_);
    ref.data = block + kEnhancedPacketFixed;
    block += length;
    if (!frames_.Contains(number)) continue;
    ref.number = number;
    ref.config = config;
    batch->packets.push_back(ref);
  }
}

void CaptureSource::Unpack(Batch* batch) {
  if (read_ahead_) reader_->ReadAhead();
  if (batch->spans.empty()) return;
  const RecordFormat& format = reader_->format();
  uint64_t number = batch->first_number;
  for (const RecordSpan& span : batch->spans) {
    if (span.pcapng) {
      UnpackPcapng(batch, span, number);
      number += span.count;
      continue;
    }
    const uint8_t* record = span.data;
    for (std::size_t i = 0; i < span.count; ++i, ++number) {
      // Made in its place: a packet made on the stack and copied in was read
      // back wider than it was written, which no store forwards (60% of
      // this loop's time).
      PacketRef& ref = batch->packets.emplace_back();
      record = UnpackRecord(format, record, &ref.header, &ref.data);
      if (!frames_.Contains(number)) {
        batch->packets.pop_back();
        continue;
      }
      ref.number = number;
      ref.config = batch->span_config;
    }
  }
}

std::string CaptureSource::Verdicts() {
  std::string v;
  for (uint32_t i = 0; i < config_numbers_.size(); ++i) {
    Settle(i);
    v.push_back(ConfigOf(i)->silent_frames_have_fcs ? 'y' : 'n');
  }
  return v;
}

}  // namespace wlandec::capture

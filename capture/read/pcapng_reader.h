// pcapng files walked block by block over bytes in memory (the reader's
// window onto the file, or a caller's buffer), without libpcap: libpcap 1.10
// refuses a file whose interfaces have different link types, and a laptop's
// capture of Radiotap beside Ethernet, USB or Bluetooth interfaces is one.
//
// Every section is read in its own byte order; interfaces are numbered in
// file order across all sections, so a packet names its interface by one
// index whatever section it is in. Packet bytes are never copied: a packet
// points into the buffer, which must outlive the walk.
//
// Nothing in the buffer is trusted. Every block's length is checked against
// the buffer and against its trailing copy before anything inside it is
// read, and every read inside a block is bounded by the block; a block that
// does not hold what its type needs stops the walk as damage, with a message
// that names the block's offset and type. Options are a hint, not a frame:
// an options area that does not parse is ignored (the options before the
// fault stand), never damage.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace wlandec::capture {

// One interface of the file (interfaces of all sections, numbered in file order).
// A file may describe millions: 24 bytes, the widest member first.
struct PcapngInterface {
  int64_t ts_offset_seconds = 0;  // if_tsoffset
  int linktype = 0;               // IDB link type (16 bits)
  uint32_t snaplen = 0;           // 0: no limit
  int16_t fcs_length = -1;        // if_fcslen in bytes, -1 when the IDB does not say
  // if_tsresol: units per second as 10^exp (binary=false) or 2^exp (binary=true); default 10^6.
  bool binary_resolution = false;
  uint8_t resolution_exponent = 6;
  // Whether units of the resolution fit 64 bits (10^19, 2^63 at most): the
  // packets of an interface whose do not are read without a time.
  bool time_known() const;
};

// Values by interface number, for files that may describe millions of
// interfaces: held in chunks of kChunk values that copies of a table
// share, so that a walker resumed from a state, the view of the interfaces
// a batch keeps and the walkers of other handles on the same file (through
// Share) cost a pointer per chunk, not a copy of the values.
//
// No copy's values ever change under it, on any thread: a chunk is written
// in place only by the table that made it and only past the end of every
// copy of it (appends), or when no other table holds it at all (Set); a copy
// that grows, or a Set on a chunk another table holds too, first copies the
// chunk into one of its own. The first chunk starts small and doubles, so
// that a file of one interface costs one small allocation.
template <class T>
class InterfaceTable {
 public:
  static constexpr std::size_t kChunk = 4096;
  static constexpr std::size_t kFirstChunk = 4;
  struct Chunk {
    explicit Chunk(std::size_t n) : values(new T[n]()), capacity(n) {}
    std::unique_ptr<T[]> values;
    std::size_t capacity;
    // Handed to other tables by Share: never written again.
    bool shared = false;
  };

  InterfaceTable() = default;
  InterfaceTable(const InterfaceTable& other) : chunks_(other.chunks_), size_(other.size_) {}
  InterfaceTable(InterfaceTable&& other) noexcept
      : chunks_(std::move(other.chunks_)), size_(other.size_), owns_tail_(other.owns_tail_) {
    other.chunks_.clear();
    other.size_ = 0;
    other.owns_tail_ = false;
  }
  InterfaceTable& operator=(InterfaceTable other) noexcept {
    std::swap(chunks_, other.chunks_);
    std::swap(size_, other.size_);
    std::swap(owns_tail_, other.owns_tail_);
    return *this;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const T& operator[](std::size_t i) const { return chunks_[i / kChunk]->values[i % kChunk]; }

  void push_back(const T& value) {
    const std::size_t at = size_ % kChunk;
    if (at == 0) {
      chunks_.push_back(std::make_shared<Chunk>(size_ == 0 ? kFirstChunk : kChunk));
      owns_tail_ = true;
    } else if (!owns_tail_ || at == chunks_.back()->capacity) {
      Own(chunks_.size() - 1, std::min(kChunk, std::max(kFirstChunk, 2 * at)));
    }
    chunks_.back()->values[at] = value;
    ++size_;
  }

  void Set(std::size_t i, const T& value) {
    std::shared_ptr<Chunk>& chunk = chunks_[i / kChunk];
    if (chunk->shared || chunk.use_count() != 1) Own(i / kChunk, chunk->capacity);
    chunk->values[i % kChunk] = value;
  }

  // Offers the last chunk, when it is full, to share(chunk), which gives
  // back an equal chunk to hold instead (or the same one).
  template <class ShareFull>
  void Share(ShareFull share) {
    if (size_ == 0 || size_ % kChunk != 0) return;
    chunks_.back()->shared = true;
    chunks_.back() = share(std::move(chunks_.back()));
  }

  class const_iterator {
   public:
    const_iterator(const InterfaceTable* table, std::size_t i) : table_(table), i_(i) {}
    const T& operator*() const { return (*table_)[i_]; }
    const_iterator& operator++() {
      ++i_;
      return *this;
    }
    bool operator!=(const const_iterator& other) const { return i_ != other.i_; }

   private:
    const InterfaceTable* table_;
    std::size_t i_;
  };
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size_); }

 private:
  // Chunk c replaced by a copy of its values of this table's own, of the capacity given.
  void Own(std::size_t c, std::size_t capacity) {
    const std::size_t used = c + 1 == chunks_.size() ? size_ - c * kChunk : kChunk;
    auto own = std::make_shared<Chunk>(capacity);
    std::copy(chunks_[c]->values.get(), chunks_[c]->values.get() + used, own->values.get());
    chunks_[c] = std::move(own);
    if (c + 1 == chunks_.size()) owns_tail_ = true;
  }

  std::vector<std::shared_ptr<Chunk>> chunks_;
  std::size_t size_ = 0;
  // Whether this table made its last chunk, and so may append to it.
  bool owns_tail_ = false;
};

using PcapngInterfaces = InterfaceTable<PcapngInterface>;

// A full chunk of numbers by interface, or an equal one another table of
// the process holds (InterfaceTable::Share): walkers share their
// descriptions' chunks so, and sources the chunks of their configs'
// numbers.
std::shared_ptr<InterfaceTable<uint32_t>::Chunk> ShareChunk(std::shared_ptr<InterfaceTable<uint32_t>::Chunk> chunk);

// One packet: its bytes stay where the buffer holds them.
struct PcapngPacket {
  uint32_t interface = 0;  // index into interfaces()
  // Since the epoch, ts_offset applied: a signed count in two's complement
  // (before 1970 when read as int64_t, as tshark reads it).
  uint64_t seconds = 0;
  uint32_t nanoseconds = 0;  // < 10^9, the fraction converted from the interface's resolution (floor)
  // false for simple packet blocks, custom blocks and packets of an
  // interface whose resolution does not fit 64 bits (time 0).
  bool has_time = true;
  // A custom block (types 0x00000BAD, 0x40000BAD): no packet of any
  // interface, but tshark numbers it as a frame, so it is handed on as one
  // (interface 0, no bytes) for the frame numbers to agree.
  bool custom = false;
  uint32_t captured = 0;
  uint32_t original = 0;  // as the block says (may be below captured: the caller decides)
  // From the FCS length bits (5..8) of epb_flags (or the obsolete block's
  // pack_flags) when the block carries that option and the bits are not 0,
  // which the format reserves for "not known"; else -1.
  int fcs_length = -1;
  const uint8_t* data = nullptr;
};

// A timestamp count in the interface's units as seconds (ts_offset
// applied, wrapping) and nanoseconds, the fraction floored; false (and 0)
// when the interface's time is not known.
bool PcapngTime(const PcapngInterface& interface, uint64_t count, uint64_t* seconds, uint32_t* nanoseconds);

// The FCS length a packet's epb_flags (or pack_flags) give, -1 when they do
// not (no such option, or 0: "not known"): block is the whole enhanced or
// obsolete packet block, its captured length already checked.
int PcapngPacketFcsLength(const uint8_t* block, std::size_t length, uint32_t captured, bool big_endian);

// The fixed part of an enhanced packet block: type, total length,
// interface, timestamp (high word, low word), captured and original
// lengths; the packet follows.
constexpr std::size_t kEnhancedPacketFixed = 28;

class PcapngWalker {
 public:
  // Whether the bytes start with a section header block (either byte order):
  // its block type and, at byte 8, its byte-order magic.
  static bool Looks(const uint8_t* data, std::size_t size);

  PcapngWalker(const uint8_t* data, std::size_t size);

  // kMore: the next block is not wholly in the window; wanted() bytes from
  // offset() on are needed (SetWindow), and the walk goes on from there.
  enum class Step { kPacket, kEnd, kDamaged, kMore };
  // The next packet (EPB, SPB, or obsolete packet block type 2); section
  // headers, interface descriptions and every other block are taken in on
  // the way or skipped by their length. kEnd when the buffer ends at a block
  // boundary. kDamaged leaves the reason in error() and the walk stops there
  // for good (offset() stays at the damaged block).
  Step Next(PcapngPacket* packet);

  // Full chunks of them are shared with every other walker of the
  // process that read the same descriptions (the parts of one file each
  // walk those in front of them): one copy of a million descriptions.
  const PcapngInterfaces& interfaces() const { return interfaces_; }

  // Walks bytes read into memory a window at a time: data holds size bytes
  // of the file from offset base on (base <= offset() <= base + size), and
  // the file ends at offset end (UINT64_MAX while that is not known, as on
  // a pipe). The bytes of the constructor are a window onto a whole file.
  void SetWindow(const uint8_t* data, std::size_t size, uint64_t base, uint64_t end);
  std::size_t wanted() const { return wanted_; }

  // The enhanced packet blocks from offset() on that need nothing but their
  // own fields: of the current section, naming one of its first
  // interface_limit interfaces, whole, captured length inside the block.
  // At most max_blocks of them, while accept(captured length, first) agrees
  // (it must take the first); the walk moves past them. Stops in front of
  // any other block, which Next then reads (and reports, when damaged).
  struct Skim {
    std::size_t count = 0;
    std::size_t size = 0;
  };
  template <class Accept>
  Skim SkimPackets(std::size_t max_blocks, std::size_t interface_limit, Accept accept);
  bool big_endian() const { return big_endian_; }
  uint32_t section_first_interface() const { return section_first_interface_; }
  const std::string& error() const { return error_; }
  uint64_t offset() const { return offset_; }  // of the next block not read

  // What a second walker needs to start at a block boundary of this file
  // without reading what lies before it (an index of the file): byte order,
  // the section's first interface number and the interfaces known so far.
  struct State {
    bool big_endian = false;
    uint32_t section_first_interface = 0;
    PcapngInterfaces interfaces;  // shares the walker's chunks
    uint64_t offset = 0;
  };
  State state() const;
  // Resumes at resume.offset of the same bytes. A state no walker could have
  // given (an offset past the end, a first interface past the interfaces)
  // makes the first Next kDamaged.
  PcapngWalker(const uint8_t* data, std::size_t size, const State& resume);

 private:
  // What one block handler made of its block.
  enum class Taken { kPacket, kSkipped, kDamaged };
  struct Block;
  struct BlockKind;
  static const BlockKind* KindOf(uint32_t type);

  Taken ReadSectionHeader(const Block& block, PcapngPacket* packet);
  Taken ReadInterface(const Block& block, PcapngPacket* packet);
  Taken ReadEnhancedPacket(const Block& block, PcapngPacket* packet);
  Taken ReadObsoletePacket(const Block& block, PcapngPacket* packet);
  Taken ReadSimplePacket(const Block& block, PcapngPacket* packet);
  Taken ReadCustom(const Block& block, PcapngPacket* packet);
  // The packet of an EPB or obsolete block from the fields both share.
  Taken ReadTimedPacket(const Block& block, uint32_t local_interface, PcapngPacket* packet);

  Step Damage(uint32_t type, const std::string& what);
  Step Damage(const std::string& what);
  Step More(std::size_t bytes) {
    wanted_ = bytes;
    return Step::kMore;
  }

  const uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  uint64_t base_ = 0;  // file offset of data_[0]
  uint64_t end_ = 0;   // of the file
  std::size_t wanted_ = 0;
  uint64_t offset_ = 0;
  bool big_endian_ = false;
  uint32_t section_first_interface_ = 0;
  PcapngInterfaces interfaces_;
  bool damaged_ = false;
  std::string error_;
};

template <class Accept>
PcapngWalker::Skim PcapngWalker::SkimPackets(std::size_t max_blocks, std::size_t interface_limit, Accept accept) {
  Skim skim;
  if (damaged_ || offset_ == 0) return skim;
  constexpr uint32_t kEnhancedPacketType = 6;
  constexpr std::size_t kTrailer = 4;
  const auto word = [this](const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return big_endian_ != (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__) ? __builtin_bswap32(v) : v;
  };
  const std::size_t section_interfaces =
      interface_limit > section_first_interface_ ? interface_limit - section_first_interface_ : 0;
  while (skim.count < max_blocks) {
    const std::size_t at = static_cast<std::size_t>(offset_ - base_) + skim.size;
    const std::size_t rest = size_ - at;
    if (rest < kEnhancedPacketFixed + kTrailer) break;
    const uint8_t* b = data_ + at;
    __builtin_prefetch(b + 8192);
    const uint32_t length = word(b + 4);
    if (word(b) != kEnhancedPacketType || length < kEnhancedPacketFixed + kTrailer || length % 4 != 0 ||
        length > rest || word(b + length - kTrailer) != length)
      break;
    const uint32_t captured = word(b + 20);
    if (word(b + 8) >= section_interfaces || captured > length - kEnhancedPacketFixed - kTrailer) break;
    if (!accept(captured, skim.count == 0)) break;
    skim.size += length;
    ++skim.count;
  }
  offset_ += skim.size;
  return skim;
}

}  // namespace wlandec::capture

#include "pcapng_reader.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <unordered_map>

#include "byte_span.h"

namespace wlandec::capture {

namespace {

// Block types of the pcapng format; every other type is skipped by its length.
constexpr uint32_t kSectionHeaderType = 0x0A0D0D0A;  // reads the same in both byte orders
constexpr uint32_t kInterfaceType = 0x00000001;
constexpr uint32_t kObsoletePacketType = 0x00000002;
constexpr uint32_t kSimplePacketType = 0x00000003;
constexpr uint32_t kEnhancedPacketType = 0x00000006;
// Custom blocks, to be copied by a rewriting tool or not: data of some
// vendor's (a Private Enterprise Number, then its bytes).
constexpr uint32_t kCustomCopiedType = 0x00000BAD;
constexpr uint32_t kCustomNotCopiedType = 0x40000BAD;

// The section header's byte-order magic, as a little-endian read sees it.
constexpr uint32_t kMagicLittle = 0x1A2B3C4D;
constexpr uint32_t kMagicBig = 0x4D3C2B1A;

// Block type, total length ... total length: the frame of every block.
constexpr std::size_t kBlockHeader = 8;
constexpr std::size_t kBlockTrailer = 4;
constexpr std::size_t kSmallestBlock = kBlockHeader + kBlockTrailer;

// Option codes read; an option is code (16 bits), length (16 bits), value
// padded to 4 bytes, and code 0 ends the list.
constexpr uint16_t kEndOfOptions = 0;
constexpr uint16_t kPacketFlags = 2;  // epb_flags, and pack_flags of the obsolete block
constexpr uint16_t kIfTsresol = 9;
constexpr uint16_t kIfFcslen = 13;
constexpr uint16_t kIfTsoffset = 14;

// The FCS length in octets, bits 5..8 of the packet flags; 0 is "not known".
constexpr unsigned kFlagsFcsShift = 5;
constexpr uint32_t kFlagsFcsMask = 0xF;
// if_tsresol: the exponent's base is 2 when the top bit is set, else 10.
constexpr uint8_t kTsresolBinary = 0x80;
constexpr uint8_t kTsresolExponent = 0x7F;
// The largest exponents whose units per second fit 64 bits.
constexpr uint8_t kMaxDecimalExponent = 19;
constexpr uint8_t kMaxBinaryExponent = 63;

constexpr uint32_t kNanosecondsPerSecond = 1000000000;

constexpr uint64_t kPowersOfTen[kMaxDecimalExponent + 1] = {
    1ull,
    10ull,
    100ull,
    1000ull,
    10000ull,
    100000ull,
    1000000ull,
    10000000ull,
    100000000ull,
    1000000000ull,
    10000000000ull,
    100000000000ull,
    1000000000000ull,
    10000000000000ull,
    100000000000000ull,
    1000000000000000ull,
    10000000000000000ull,
    100000000000000000ull,
    1000000000000000000ull,
    10000000000000000000ull,
};
static_assert(kPowersOfTen[kMaxDecimalExponent] / 10 == kPowersOfTen[kMaxDecimalExponent - 1], "10^19 fits 64 bits");

// 128 bits for the product of a binary fraction and 10^9 (GCC and Clang;
// __extension__ keeps -Wpedantic quiet about it).
__extension__ typedef unsigned __int128 Wide;

constexpr std::size_t Padded(std::size_t length) { return (length + 3) & ~std::size_t{3}; }

}  // namespace

static_assert(sizeof(PcapngInterface) == 24, "an interface of a file of millions stays small");

namespace {

// Field by field: the padding of a description is no part of it.
bool Same(const PcapngInterface& a, const PcapngInterface& b) {
  return a.ts_offset_seconds == b.ts_offset_seconds && a.linktype == b.linktype && a.snaplen == b.snaplen &&
         a.fcs_length == b.fcs_length && a.binary_resolution == b.binary_resolution &&
         a.resolution_exponent == b.resolution_exponent;
}
bool Same(uint32_t a, uint32_t b) { return a == b; }

struct Hash {
  uint64_t h = 0x243F6A8885A308D3ull;
  void Mix(uint64_t v) {
    h = (h ^ v) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
  }
  void Add(const PcapngInterface& d) {
    Mix(static_cast<uint64_t>(d.ts_offset_seconds));
    Mix((uint64_t{static_cast<uint32_t>(d.linktype)} << 32) | d.snaplen);
    Mix((uint64_t{static_cast<uint16_t>(d.fcs_length)} << 16) | (uint64_t{d.binary_resolution} << 8) |
        d.resolution_exponent);
  }
  void Add(uint32_t v) { Mix(v); }
};

// The full chunks of interface tables of every handle of the process, by
// their values: the parts of one file opened in one process (a Dask
// worker's tasks) each walk the descriptions in front of them, and each
// gives those interfaces the same configs, and they keep one copy of them
// between them. Only equal values are shared, so a table holds exactly what
// it would alone, whatever file it came from. Held weakly: a chunk lives
// while a table holds it, and the expired entries are swept as the pool
// doubles.
template <class T>
class ChunkPool {
 public:
  using Chunk = typename InterfaceTable<T>::Chunk;
  std::shared_ptr<Chunk> Share(std::shared_ptr<Chunk> chunk) {
    Hash hash;
    for (std::size_t i = 0; i < chunk->capacity; ++i) hash.Add(chunk->values[i]);
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = chunks_.equal_range(hash.h);
    for (auto it = found.first; it != found.second; ++it) {
      std::shared_ptr<Chunk> held = it->second.lock();
      if (!held || held->capacity != chunk->capacity) continue;
      bool same = true;
      for (std::size_t i = 0; same && i < chunk->capacity; ++i) same = Same(held->values[i], chunk->values[i]);
      if (same) return held;
    }
    if (chunks_.size() >= sweep_at_) {
      for (auto it = chunks_.begin(); it != chunks_.end();) it = it->second.expired() ? chunks_.erase(it) : ++it;
      sweep_at_ = std::max<std::size_t>(kFirstSweep, 2 * chunks_.size());
    }
    chunks_.emplace(hash.h, chunk);
    return chunk;
  }

 private:
  static constexpr std::size_t kFirstSweep = 64;
  std::mutex mutex_;
  std::unordered_multimap<uint64_t, std::weak_ptr<Chunk>> chunks_;
  std::size_t sweep_at_ = kFirstSweep;
};

template <class T>
std::shared_ptr<typename InterfaceTable<T>::Chunk> ShareFull(std::shared_ptr<typename InterfaceTable<T>::Chunk> chunk) {
  static ChunkPool<T> pool;
  return pool.Share(std::move(chunk));
}

}  // namespace

std::shared_ptr<InterfaceTable<uint32_t>::Chunk> ShareChunk(std::shared_ptr<InterfaceTable<uint32_t>::Chunk> chunk) {
  return ShareFull<uint32_t>(std::move(chunk));
}

bool PcapngInterface::time_known() const {
  return resolution_exponent <= (binary_resolution ? kMaxBinaryExponent : kMaxDecimalExponent);
}

// Exactly: the fraction is floored, never rounded up into the next second.
bool PcapngTime(const PcapngInterface& interface, uint64_t count, uint64_t* seconds_out, uint32_t* nanoseconds_out) {
  if (!interface.time_known()) {
    *seconds_out = 0;
    *nanoseconds_out = 0;
    return false;
  }
  const uint8_t exponent = interface.resolution_exponent;
  uint64_t seconds = 0;
  uint32_t nanoseconds = 0;
  if (interface.binary_resolution) {
    // Exponent <= 63 (checked at the IDB): the fraction is below 2^63, so
    // fraction * 10^9 needs at most 93 bits.
    const uint64_t fraction = count & ((uint64_t{1} << exponent) - 1);
    seconds = count >> exponent;
    const auto scaled = static_cast<Wide>(fraction) * kNanosecondsPerSecond;
    nanoseconds = static_cast<uint32_t>(scaled >> exponent);
  } else if (exponent == 6) {
    // Microseconds and nanoseconds are nearly every capture: a constant
    // divisor is a multiplication, not a 64-bit division per packet.
    seconds = count / 1000000u;
    nanoseconds = static_cast<uint32_t>(count % 1000000u) * 1000u;
  } else if (exponent == 9) {
    seconds = count / kNanosecondsPerSecond;
    nanoseconds = static_cast<uint32_t>(count % kNanosecondsPerSecond);
  } else {
    const uint64_t units = kPowersOfTen[exponent];
    seconds = count / units;
    const uint64_t fraction = count % units;
    nanoseconds = exponent <= 9 ? static_cast<uint32_t>(fraction * kPowersOfTen[9 - exponent])
                                : static_cast<uint32_t>(fraction / kPowersOfTen[exponent - 9]);
  }
  // The offset is signed: added in two's complement, a time before the
  // epoch reads as a negative int64_t, and nothing overflows.
  *seconds_out = seconds + static_cast<uint64_t>(interface.ts_offset_seconds);
  *nanoseconds_out = nanoseconds;
  return true;
}

namespace {

// Words of a block in its section's byte order, bounded like ByteSpan's
// reads (a word not wholly inside the bytes reads 0) but checked once per
// word and loaded whole: the walk is the serial part of a parallel read,
// and assembling each word from bounded single bytes made it 20% slower
// (8.6 against 7.1 ns per enhanced packet block, in cache).
constexpr bool kHostBigEndian = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;

uint32_t Word32(const ByteSpan& bytes, std::size_t at, bool big_endian) {
  if (!bytes.holds(at, 4)) return 0;
  uint32_t value;
  std::memcpy(&value, bytes.data() + at, 4);
  return big_endian != kHostBigEndian ? __builtin_bswap32(value) : value;
}

uint16_t Word16(const ByteSpan& bytes, std::size_t at, bool big_endian) {
  if (!bytes.holds(at, 2)) return 0;
  uint16_t value;
  std::memcpy(&value, bytes.data() + at, 2);
  return big_endian != kHostBigEndian ? __builtin_bswap16(value) : value;
}

// Calls take(code, length, value offset) for each option of a block's bytes
// from at to its trailer, up to the end-of-options mark. An option that runs
// past the area ends the walk: the options before it stand.
template <typename Take>
void WalkOptionsOf(const ByteSpan& bytes, bool big_endian, std::size_t at, Take take) {
  const std::size_t end = bytes.size() - kBlockTrailer;
  while (at < end && end - at >= 4) {
    const uint16_t code = Word16(bytes, at, big_endian);
    const uint16_t length = Word16(bytes, at + 2, big_endian);
    if (code == kEndOfOptions) return;
    const std::size_t padded = Padded(length);
    if (padded > end - at - 4) return;
    take(code, length, at + 4);
    at += 4 + padded;
  }
}

// The FCS length of an enhanced or obsolete packet block's flags, -1 when
// they do not give one. Options follow the 28 fixed bytes and the packet.
int FcsLengthOf(const ByteSpan& bytes, bool big_endian, uint32_t captured) {
  constexpr std::size_t kFixed = 28;
  int fcs_length = -1;
  WalkOptionsOf(bytes, big_endian, kFixed + Padded(captured), [&](uint16_t code, uint16_t length, std::size_t at) {
    if (code != kPacketFlags || length != 4) return;
    const uint32_t fcs = (Word32(bytes, at, big_endian) >> kFlagsFcsShift) & kFlagsFcsMask;
    fcs_length = fcs != 0 ? static_cast<int>(fcs) : -1;
  });
  return fcs_length;
}

std::string Hex32(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08" PRIx32, value);
  return text;
}

}  // namespace

// One whole block, its length already checked against the buffer and its
// trailing copy: reads inside it are in its section's byte order, and reads
// past its end give 0.
struct PcapngWalker::Block {
  ByteSpan bytes;
  bool big_endian = false;
  uint32_t type = 0;

  std::size_t size() const { return bytes.size(); }
  uint8_t u8(std::size_t at) const { return bytes.u8(at); }
  uint16_t u16(std::size_t at) const { return Word16(bytes, at, big_endian); }
  uint32_t u32(std::size_t at) const { return Word32(bytes, at, big_endian); }
  uint64_t u64(std::size_t at) const { return big_endian ? bytes.be64(at) : bytes.le64(at); }

  template <typename Take>
  void WalkOptions(std::size_t at, Take take) const {
    WalkOptionsOf(bytes, big_endian, at, take);
  }
  int FcsLength(uint32_t captured) const { return FcsLengthOf(bytes, big_endian, captured); }
};

// What each block type needs before its handler reads it. The packet types
// come first: they are nearly every block of a capture.
struct PcapngWalker::BlockKind {
  uint32_t type;
  std::size_t smallest;  // total length: header, fixed fields, trailer
  const char* name;
  Taken (PcapngWalker::*read)(const Block&, PcapngPacket*);
};

const PcapngWalker::BlockKind* PcapngWalker::KindOf(uint32_t type) {
  static constexpr BlockKind kKinds[] = {
      {kEnhancedPacketType, 32, "an enhanced packet block", &PcapngWalker::ReadEnhancedPacket},
      {kSimplePacketType, 16, "a simple packet block", &PcapngWalker::ReadSimplePacket},
      {kObsoletePacketType, 32, "an obsolete packet block", &PcapngWalker::ReadObsoletePacket},
      {kInterfaceType, 20, "an interface description block", &PcapngWalker::ReadInterface},
      {kSectionHeaderType, 28, "a section header block", &PcapngWalker::ReadSectionHeader},
      // Type, length, Private Enterprise Number, trailer.
      {kCustomCopiedType, 16, "a custom block", &PcapngWalker::ReadCustom},
      {kCustomNotCopiedType, 16, "a custom block", &PcapngWalker::ReadCustom},
  };
  for (const BlockKind& kind : kKinds) {
    if (kind.type == type) return &kind;
  }
  return nullptr;
}

bool PcapngWalker::Looks(const uint8_t* data, std::size_t size) {
  const ByteSpan bytes(data, size);
  if (!bytes.holds(0, 12) || bytes.le32(0) != kSectionHeaderType) return false;
  const uint32_t magic = bytes.le32(8);
  return magic == kMagicLittle || magic == kMagicBig;
}

PcapngWalker::PcapngWalker(const uint8_t* data, std::size_t size) : data_(data), size_(size), end_(size) {}

void PcapngWalker::SetWindow(const uint8_t* data, std::size_t size, uint64_t base, uint64_t end) {
  data_ = data;
  // Nothing past the end is walked, whatever the window holds.
  size_ = end - base < size ? static_cast<std::size_t>(end - base) : size;
  base_ = base;
  end_ = end;
}

PcapngWalker::PcapngWalker(const uint8_t* data, std::size_t size, const State& resume)
    : data_(data),
      size_(size),
      end_(size),
      offset_(resume.offset),
      big_endian_(resume.big_endian),
      section_first_interface_(resume.section_first_interface),
      interfaces_(resume.interfaces) {
  if (resume.offset > size) {
    Damage("resumed at offset " + std::to_string(resume.offset) + ", past the end of the file (" +
           std::to_string(size) + " bytes)");
  } else if (resume.section_first_interface > resume.interfaces.size()) {
    Damage("resumed with section interface " + std::to_string(resume.section_first_interface) + " of " +
           std::to_string(resume.interfaces.size()));
  }
}

PcapngWalker::State PcapngWalker::state() const {
  State state;
  state.big_endian = big_endian_;
  state.section_first_interface = section_first_interface_;
  state.interfaces = interfaces_;
  state.offset = offset_;
  return state;
}

PcapngWalker::Step PcapngWalker::Damage(const std::string& what) {
  damaged_ = true;
  error_ = "block at offset " + std::to_string(offset_) + ": " + what;
  return Step::kDamaged;
}

PcapngWalker::Step PcapngWalker::Damage(uint32_t type, const std::string& what) {
  damaged_ = true;
  error_ = "block at offset " + std::to_string(offset_) + " (type " + Hex32(type) + "): " + what;
  return Step::kDamaged;
}

PcapngWalker::Step PcapngWalker::Next(PcapngPacket* packet) {
  if (damaged_) return Step::kDamaged;
  for (;;) {
    // What is left of the file, and of it what the window holds.
    const uint64_t left = end_ - offset_;
    const std::size_t at = static_cast<std::size_t>(offset_ - base_);
    const std::size_t rest = size_ - at;
    if (left == 0) {
      if (offset_ == 0) return Damage("the file is empty: no section header block");
      return Step::kEnd;
    }
    // Type, length and a section header's byte-order magic: the smallest block.
    const std::size_t front = left < kSmallestBlock ? static_cast<std::size_t>(left) : kSmallestBlock;
    if (rest < front) return More(front);
    const ByteSpan ahead(data_ + at, rest);
    if (left < kBlockHeader) {
      const std::string what = "the file ends " + std::to_string(left) + " bytes into the block header";
      if (left < 4) return Damage(what);
      return Damage(Word32(ahead, 0, big_endian_), what);
    }
    // The section header's type is a palindrome, so it reads the same
    // whatever byte order the previous section had.
    const uint32_t type = Word32(ahead, 0, big_endian_);
    bool big_endian = big_endian_;
    if (type == kSectionHeaderType) {
      if (left < 12) return Damage(type, "the file ends before the byte-order magic");
      const uint32_t magic = ahead.le32(8);
      if (magic != kMagicLittle && magic != kMagicBig) {
        return Damage(type, "byte-order magic " + Hex32(ahead.be32(8)) + " is neither 0x1a2b3c4d nor 0x4d3c2b1a");
      }
      big_endian = magic == kMagicBig;
    } else if (offset_ == 0) {
      return Damage(type, "the file does not start with a section header block");
    }
    const uint32_t length = Word32(ahead, 4, big_endian);
    if (length < kSmallestBlock) {
      return Damage(type, "total length " + std::to_string(length) + " is below the 12 bytes of any block");
    }
    if (length % 4 != 0) return Damage(type, "total length " + std::to_string(length) + " is not a multiple of 4");
    if (length > left) {
      return Damage(type, "total length " + std::to_string(length) + " runs past the end of the file (" +
                              std::to_string(left) + " bytes left)");
    }
    if (length > rest) return More(length);
    const Block block{ByteSpan(data_ + at, length), big_endian, type};
    const uint32_t trailer = block.u32(length - kBlockTrailer);
    if (trailer != length) {
      return Damage(type, "total length " + std::to_string(length) + " differs from its trailing copy " +
                              std::to_string(trailer));
    }
    const BlockKind* kind = KindOf(type);
    if (kind == nullptr) {
      offset_ += length;
      continue;
    }
    if (length < kind->smallest) {
      return Damage(type, "total length " + std::to_string(length) + " is below the " + std::to_string(kind->smallest) +
                              " bytes of " + kind->name);
    }
    const Taken taken = (this->*kind->read)(block, packet);
    if (taken == Taken::kDamaged) return Step::kDamaged;
    offset_ += length;
    if (taken == Taken::kPacket) return Step::kPacket;
  }
}

PcapngWalker::Taken PcapngWalker::ReadSectionHeader(const Block& block, PcapngPacket*) {
  const uint16_t major = block.u16(12);
  if (major != 1) {
    Damage(block.type, "section version " + std::to_string(major) + "." + std::to_string(block.u16(14)) +
                           ": only major version 1 is read");
    return Taken::kDamaged;
  }
  // The section length (often -1, "not known") is not needed: blocks are
  // walked by their own lengths.
  big_endian_ = block.big_endian;
  section_first_interface_ = static_cast<uint32_t>(interfaces_.size());
  return Taken::kSkipped;
}

PcapngWalker::Taken PcapngWalker::ReadInterface(const Block& block, PcapngPacket*) {
  // Interface numbers are 32 bits: a file of 2^32 interface blocks (80 GB
  // of them) cannot number the next one.
  if (interfaces_.size() >= std::numeric_limits<uint32_t>::max()) {
    Damage(block.type, "more interfaces than 32-bit numbers");
    return Taken::kDamaged;
  }
  PcapngInterface interface;
  interface.linktype = block.u16(8);
  interface.snaplen = block.u32(12);
  struct InterfaceOption {
    uint16_t code;
    uint16_t length;
    void (*take)(const Block&, std::size_t at, PcapngInterface*);
  };
  static constexpr InterfaceOption kOptions[] = {
      {kIfTsresol, 1,
       [](const Block& b, std::size_t at, PcapngInterface* i) {
         const uint8_t value = b.u8(at);
         i->binary_resolution = (value & kTsresolBinary) != 0;
         i->resolution_exponent = value & kTsresolExponent;
       }},
      {kIfFcslen, 1, [](const Block& b, std::size_t at, PcapngInterface* i) { i->fcs_length = b.u8(at); }},
      {kIfTsoffset, 8,
       [](const Block& b, std::size_t at, PcapngInterface* i) {
         i->ts_offset_seconds = static_cast<int64_t>(b.u64(at));
       }},
  };
  block.WalkOptions(16, [&](uint16_t code, uint16_t length, std::size_t at) {
    for (const InterfaceOption& option : kOptions) {
      if (option.code == code && option.length == length) option.take(block, at, &interface);
    }
  });
  // An if_tsresol beyond 64 bits leaves the interface's times unknown
  // (time_known()), not its packets unread.
  interfaces_.push_back(interface);
  interfaces_.Share(ShareFull<PcapngInterface>);
  return Taken::kSkipped;
}

PcapngWalker::Taken PcapngWalker::ReadEnhancedPacket(const Block& block, PcapngPacket* packet) {
  return ReadTimedPacket(block, block.u32(8), packet);
}

PcapngWalker::Taken PcapngWalker::ReadObsoletePacket(const Block& block, PcapngPacket* packet) {
  // Interface (16 bits) and drops count (16 bits) where the EPB has a 32-bit interface.
  return ReadTimedPacket(block, block.u16(8), packet);
}

// Interface, timestamp (high word, low word), captured length, original
// length, then the data padded to 4 bytes and the options.
PcapngWalker::Taken PcapngWalker::ReadTimedPacket(const Block& block, uint32_t local_interface, PcapngPacket* packet) {
  constexpr std::size_t kFixed = 28;
  const std::size_t section_interfaces = interfaces_.size() - section_first_interface_;
  if (local_interface >= section_interfaces) {
    Damage(block.type, "interface " + std::to_string(local_interface) + " is not among the " +
                           std::to_string(section_interfaces) + " its section describes");
    return Taken::kDamaged;
  }
  const uint32_t captured = block.u32(20);
  const std::size_t room = block.size() - kFixed - kBlockTrailer;
  if (captured > room) {
    Damage(block.type, "captured length " + std::to_string(captured) + " runs past the block (" + std::to_string(room) +
                           " bytes for the packet)");
    return Taken::kDamaged;
  }
  packet->interface = section_first_interface_ + local_interface;
  const uint64_t count = (uint64_t{block.u32(12)} << 32) | block.u32(16);
  packet->has_time = PcapngTime(interfaces_[packet->interface], count, &packet->seconds, &packet->nanoseconds);
  packet->custom = false;
  packet->captured = captured;
  packet->original = block.u32(24);
  packet->data = block.bytes.data() + kFixed;
  packet->fcs_length = block.FcsLength(captured);
  return Taken::kPacket;
}

int PcapngPacketFcsLength(const uint8_t* block, std::size_t length, uint32_t captured, bool big_endian) {
  // Blocks without options are nearly all: nothing past the packet.
  if (length <= kEnhancedPacketFixed + Padded(captured) + kBlockTrailer) return -1;
  return FcsLengthOf(ByteSpan(block, length), big_endian, captured);
}

// Original length, then the packet: the block carries no captured length,
// which is the original one cut to the first interface's snapshot length.
// A block that holds less is damaged (its padding is no packet data).
PcapngWalker::Taken PcapngWalker::ReadSimplePacket(const Block& block, PcapngPacket* packet) {
  constexpr std::size_t kFixed = 12;
  if (section_first_interface_ == interfaces_.size()) {
    Damage(block.type, "simple packet block before any interface of its section");
    return Taken::kDamaged;
  }
  const PcapngInterface& interface = interfaces_[section_first_interface_];
  const uint32_t original = block.u32(8);
  uint64_t captured = original;
  if (interface.snaplen != 0 && interface.snaplen < captured) captured = interface.snaplen;
  const std::size_t room = block.size() - kFixed - kBlockTrailer;
  if (room < captured) {
    Damage(block.type, "simple packet block holds " + std::to_string(room) + " bytes, below the " +
                           std::to_string(captured) + " of its packet");
    return Taken::kDamaged;
  }
  packet->interface = section_first_interface_;
  packet->seconds = 0;
  packet->nanoseconds = 0;
  packet->has_time = false;
  packet->custom = false;
  packet->captured = static_cast<uint32_t>(captured);
  packet->original = original;
  packet->fcs_length = -1;
  packet->data = block.bytes.data() + kFixed;
  return Taken::kPacket;
}

// Whatever its vendor put in it, a custom block is no packet of an
// interface: a frame without bytes or time, which tshark numbers.
PcapngWalker::Taken PcapngWalker::ReadCustom(const Block& block, PcapngPacket* packet) {
  packet->interface = 0;
  packet->seconds = 0;
  packet->nanoseconds = 0;
  packet->has_time = false;
  packet->custom = true;
  packet->captured = 0;
  packet->original = 0;
  packet->fcs_length = -1;
  packet->data = block.bytes.data();
  return Taken::kPacket;
}

}  // namespace wlandec::capture

#include "column_blocks.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#if defined(__linux__)
#include <sys/mman.h>
#endif
#include <vector>

#include "frame_columns.h"

namespace {

// Frames a part holds at most: its blocks are laid out for this many. Large
// enough that the ordered appends are a few calls per column and part, small
// enough that a part's dictionaries stay in the caches of its thread.
constexpr uint32_t kPartFrames = 256;
// Slots of a part's dictionary table: twice its frames, a power of two.
constexpr uint32_t kPartSlots = 2 * kPartFrames;
static_assert(kPartFrames < (1u << 16), "a slot keeps a part's value index in 16 bits");
// Columns one call takes at most (a row holds fewer fields).
constexpr std::size_t kMaxColumns = 4096;
constexpr std::size_t kRowSize = sizeof(wlandec_frame_row);

uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// A key's words: eight bytes at a time, the last word overlapping the one
// before it (a 6-byte address is two overlapping 4-byte words), so that a
// key costs a few loads rather than a loop over its bytes.
template <class Visit>
void KeyWords(const uint8_t* key, std::size_t size, Visit&& visit) {
  if (size >= 8) {
    for (std::size_t i = 0; i + 8 < size; i += 8) visit(Load64(key + i));
    visit(Load64(key + size - 8));
  } else if (size >= 4) {
    visit(uint64_t{Load32(key)} | (uint64_t{Load32(key + size - 4)} << 32));
  } else {
    uint64_t w = 0;
    for (std::size_t i = 0; i < size; ++i) w |= uint64_t{key[i]} << (8 * i);
    visit(w);
  }
}

uint64_t Hash(const uint8_t* key, std::size_t size) {
  uint64_t h = 0x9E3779B97F4A7C15u * (size + 1);
  KeyWords(key, size, [&h](uint64_t w) {
    h = (h ^ w) * 0xBF58476D1CE4E5B9u;
    h ^= h >> 31;
  });
  return h * 0x94D049BB133111EBu ^ (h >> 29);
}

uint16_t Load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Inline, and without a call for the short texts most text columns hold.
inline bool SameKey(const uint8_t* a, const uint8_t* b, std::size_t size) {
  if (size >= 8) {
    for (std::size_t i = 0; i + 8 < size; i += 8)
      if (Load64(a + i) != Load64(b + i)) return false;
    return Load64(a + size - 8) == Load64(b + size - 8);
  }
  if (size >= 4) return Load32(a) == Load32(b) && Load32(a + size - 4) == Load32(b + size - 4);
  if (size >= 2) return Load16(a) == Load16(b) && Load16(a + size - 2) == Load16(b + size - 2);
  return size == 0 || a[0] == b[0];
}

std::size_t Align8(std::size_t n) { return (n + 7) & ~std::size_t{7}; }

void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, sizeof v); }

// A request as checked, with the place of its sections in a part's block.
struct Request {
  uint32_t offset = 0;
  uint32_t length = 0;
  uint32_t offset2 = 0;
  uint32_t length2 = 0;
  bool dictionary = false;
  uint32_t key = 0;           // bytes of a dictionary value
  uint32_t width = 0;         // bytes per row in the column
  std::size_t data_at = 0;    // kPartFrames * width
  std::size_t slots = 0;      // the column's first slot in a thread's tables
  std::size_t remap_at = 0;   // kPartFrames uint32: its codes as the capture's
  std::size_t values_at = 0;  // kPartFrames * key
  // A text column: the column table's row whose csv text is the value
  // (its length, its bytes, zeros); nullptr: the row's bytes are.
  wlandec::capture::CsvWriter text = nullptr;
  // A text column's byte in the row that is zero where the value is
  // missing (its csv text empty); -1: none.
  int32_t presence = -1;
};

#if defined(__linux__)
// The fixed rooms of freed columns, kept for the process's next columns: a
// room's pages stay mapped (given to the system lazily, by MADV_FREE, should
// it need them), so that the next table writes into them without a page
// fault each (1 M frames of every column: 100,000 faults, a third of a
// one-thread table, more on all cores, where the faults contend for the
// process's page tables). At most kRooms rooms and kBytes of address space
// are kept; the oldest go first.
class RoomCache {
 public:
  static RoomCache& Get() {
    static RoomCache* cache = new RoomCache;  // never destroyed: columns may be freed at exit
    return *cache;
  }
  // The smallest kept room of want bytes up to twice that (a run of the
  // same capture asks for the same sizes; the parts of a Dask job for
  // sizes near each other) and its *capacity, or nullptr.
  uint8_t* Take(std::size_t want, std::size_t* capacity) {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::size_t best = rooms_.size();
    for (std::size_t i = rooms_.size(); i-- > 0;) {
      const std::size_t c = rooms_[i].capacity;
      if (c >= want && c / 2 <= want && (best == rooms_.size() || c < rooms_[best].capacity)) best = i;
    }
    if (best == rooms_.size()) return nullptr;
    uint8_t* data = rooms_[best].data;
    *capacity = rooms_[best].capacity;
    bytes_ -= *capacity;
    rooms_.erase(rooms_.begin() + static_cast<std::ptrdiff_t>(best));
    return data;
  }
  void Give(uint8_t* data, std::size_t capacity) {
    (void)madvise(data, capacity, MADV_FREE);
    std::vector<Room> dropped;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      try {
        rooms_.push_back({data, capacity});
        bytes_ += capacity;
      } catch (const std::bad_alloc&) {
        dropped.push_back({data, capacity});
      }
      while (!rooms_.empty() && (rooms_.size() > kRooms || bytes_ > kBytes)) {
        bytes_ -= rooms_.front().capacity;
        (void)munmap(rooms_.front().data, rooms_.front().capacity);
        rooms_.erase(rooms_.begin());
      }
    }
    for (const Room& r : dropped) (void)munmap(r.data, r.capacity);
  }

 private:
  static constexpr std::size_t kRooms = 512;
  static constexpr std::size_t kBytes = std::size_t{16} << 30;
  struct Room {
    uint8_t* data;
    std::size_t capacity;
  };
  std::mutex mutex_;
  std::vector<Room> rooms_;
  std::size_t bytes_ = 0;
};
#endif

// A growing array of bytes. On Linux its own mapping, grown by mremap,
// which moves the pages instead of copying them: malloc serves blocks under
// its mapping threshold (which it raises to 32 MiB once one is freed) from
// its heap, where each doubling copied the column into fresh pages (1 M
// frames of every column: twice the page faults, a third of the time).
class Bytes {
 public:
  Bytes() = default;
  Bytes(const Bytes&) = delete;
  Bytes& operator=(const Bytes&) = delete;
  Bytes(Bytes&& o) noexcept : data_(o.data_), size_(o.size_), capacity_(o.capacity_), fixed_(o.fixed_) {
    o.data_ = nullptr;
    o.size_ = o.capacity_ = 0;
    o.fixed_ = false;
  }
  Bytes& operator=(Bytes&&) = delete;
  ~Bytes() { Release(); }

  const uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

  // Room for extra more bytes at the end, counted in the size; nullptr
  // when there is no memory (the bytes so far are kept).
  uint8_t* at(std::size_t offset) { return data_ + offset; }

  // Room for capacity bytes that never moves, its pages mapped as they are
  // written (false where the system gives none: the column then grows).
  bool Fix(std::size_t capacity) {
#if defined(__linux__)
    if (data_ != nullptr || capacity == 0 || capacity > SIZE_MAX / 4) return false;
    capacity = (capacity + 4095) & ~std::size_t{4095};
    void* room = RoomCache::Get().Take(capacity, &capacity);
    if (room == nullptr)
      room = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (room == MAP_FAILED) return false;
    data_ = static_cast<uint8_t*>(room);
    capacity_ = capacity;
    fixed_ = true;
    return true;
#else
    (void)capacity;
    return false;
#endif
  }
  void Reset() {
    Release();
    data_ = nullptr;
    size_ = capacity_ = 0;
    fixed_ = false;
  }
  // The size of a fixed room once its bytes are written.
  void Fill(std::size_t size) { size_ = std::min(size, capacity_); }

  uint8_t* Grow(std::size_t extra) {
    if (extra > SIZE_MAX / 4 - size_) return nullptr;
    if (size_ + extra > capacity_) {
      const std::size_t want = std::max({capacity_ * 2, size_ + extra, std::size_t{1} << 16});
      if (!Reserve(want)) return nullptr;
    }
    uint8_t* at = data_ + size_;
    size_ += extra;
    return at;
  }

 private:
#if defined(__linux__)
  bool Reserve(std::size_t want) {
    want = (want + 4095) & ~std::size_t{4095};
    void* grown = data_ == nullptr ? mmap(nullptr, want, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                                   : mremap(data_, capacity_, want, MREMAP_MAYMOVE);
    if (grown == MAP_FAILED) return false;
    data_ = static_cast<uint8_t*>(grown);
    capacity_ = want;
    return true;
  }
  void Release() {
    if (data_ == nullptr) return;
    if (fixed_)
      RoomCache::Get().Give(data_, capacity_);
    else
      (void)munmap(data_, capacity_);
  }
#else
  bool Reserve(std::size_t want) {
    void* grown = std::realloc(data_, want);
    if (grown == nullptr) return false;
    data_ = static_cast<uint8_t*>(grown);
    capacity_ = want;
    return true;
  }
  void Release() { std::free(data_); }
#endif

  uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  bool fixed_ = false;  // a room of Fix, which goes back to the RoomCache
};

// The whole capture's distinct values of a column, in order of first
// appearance, found by open addressing.
class Dictionary {
 public:
  // text: each value is a text's length, its bytes and zeros, compared
  // and hashed by its length and bytes alone.
  Dictionary(uint32_t key, bool text) : key_(key), text_(text) {}
  // The value's code, added when new; -1 when there is no memory.
  int32_t Find(const uint8_t* value) {
    if (slots_.size() < 2 * (count_ + 1)) {
      if (!Rehash(std::max<std::size_t>(1024, slots_.size() * 2))) return -1;
    }
    const std::size_t mask = slots_.size() - 1;
    const std::size_t size = Used(value);
    for (std::size_t at = Hash(value, size) & mask;; at = (at + 1) & mask) {
      const uint32_t slot = slots_[at];
      if (slot == 0) {
        uint8_t* into = values_.Grow(key_);
        if (into == nullptr || count_ >= INT32_MAX) return -1;
        std::memcpy(into, value, key_);
        slots_[at] = static_cast<uint32_t>(++count_);
        return static_cast<int32_t>(count_ - 1);
      }
      if (SameKey(values_.data() + std::size_t{slot - 1} * key_, value, size)) return static_cast<int32_t>(slot - 1);
    }
  }
  const Bytes& values() const { return values_; }
  std::size_t count() const { return count_; }

 private:
  bool Rehash(std::size_t slots) {
    std::vector<uint32_t> grown;
    try {
      grown.assign(slots, 0);
    } catch (const std::bad_alloc&) {
      return false;
    }
    for (std::size_t i = 0; i < count_; ++i) {
      const uint8_t* value = values_.data() + i * key_;
      std::size_t at = Hash(value, Used(value)) & (slots - 1);
      while (grown[at] != 0) at = (at + 1) & (slots - 1);
      grown[at] = static_cast<uint32_t>(i + 1);
    }
    slots_.swap(grown);
    return true;
  }

  // The bytes of a value that tell it apart.
  std::size_t Used(const uint8_t* value) const { return text_ ? 1 + std::min<std::size_t>(value[0], key_ - 1) : key_; }

  uint32_t key_;
  bool text_;
  std::size_t count_ = 0;
  std::vector<uint32_t> slots_;
  Bytes values_;
};

struct Column {
  Bytes data;
  std::vector<Dictionary> dictionary;  // one, for a dictionary column
};

}  // namespace

struct wlandec_columns {
  uint64_t rows = 0;
  std::vector<Column> columns;
};

namespace wlandec::capture {
namespace {

// The dictionary tables of the part a decoding thread is visiting: a
// thread visits one part's frames at a time, from its first to its last, so
// the tables live with the thread (their pages stay mapped from part to
// part) and only the distinct values go with the part. A slot holds the
// part's generation over its value's index + 1: a new part takes the next
// generation instead of clearing the tables.
struct ThreadTables {
  const void* run = nullptr;
  uint32_t generation = 0;
  std::vector<uint32_t> slots;

  // Ready for a new part of run with columns tables of kPartSlots; false
  // when there is no memory.
  bool Start(const void* of, std::size_t columns) {
    const std::size_t want = columns * kPartSlots;
    if (of != run || slots.size() != want || generation == 0xFFFF) {
      try {
        slots.assign(want, 0);
      } catch (const std::bad_alloc&) {
        run = nullptr;
        return false;
      }
      run = of;
      generation = 0;
    }
    ++generation;
    return true;
  }
};
thread_local ThreadTables t_tables;

// The blocks of the parts in flight, each taken at a part's first frame and
// given back once the part's columns are appended: a run reuses a few
// blocks, whose pages stay mapped (a fresh block per part cost a page fault
// per 4 KiB: 1 M frames of every column on all cores, 0.1 s more). A part's
// text holds the number of its block.
class BlockPool {
 public:
  explicit BlockPool(std::size_t size) : size_(size) {}
  // A block's number, or UINT32_MAX when there is no memory.
  uint32_t Take() {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!free_.empty()) {
      const uint32_t i = free_.back();
      free_.pop_back();
      return i;
    }
    if (blocks_.size() >= UINT32_MAX - 1) return UINT32_MAX;
    try {
      free_.reserve(blocks_.size() + 1);  // Give never allocates
      blocks_.emplace_back(new uint8_t[size_]);
    } catch (const std::bad_alloc&) {
      return UINT32_MAX;
    }
    return static_cast<uint32_t>(blocks_.size() - 1);
  }
  void Give(uint32_t i) {
    const std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(i);
  }
  // Block i; nullptr for a number no block has.
  uint8_t* Get(uint32_t i) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return i < blocks_.size() ? blocks_[i].get() : nullptr;
  }

 private:
  std::size_t size_;
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<uint8_t[]>> blocks_;
  std::vector<uint32_t> free_;
};

// What a part's text holds: its block's number, and the block, so that a
// frame finds it without the pool's lock (the part's callback checks the
// two against each other).
struct PartNote {
  uint32_t index = UINT32_MAX;
  uint8_t* block = nullptr;
};
PartNote ReadNote(const wlandec_part* part) {
  std::size_t size = 0;
  const char* text = wlandec_part_text(part, &size);
  PartNote note;
  if (size == sizeof note) std::memcpy(&note, text, sizeof note);
  return note;
}

// A part's block (in its text): a header of the part's frames and of each
// column's distinct values so far, then each column's sections.
class ColumnRun {
 public:
  ColumnRun(std::vector<Request> requests, wlandec_columns* out) : requests_(std::move(requests)), out_(out) {
    std::size_t at = Align8(8 * (1 + requests_.size()));
    for (Request& r : requests_) {
      r.data_at = at;
      at = Align8(at + std::size_t{kPartFrames} * r.width);
      if (r.dictionary) {
        r.slots = std::size_t{kPartSlots} * dictionaries_++;
        r.values_at = at;
        at = Align8(at + std::size_t{kPartFrames} * r.key);
        r.remap_at = at;
        at = Align8(at + std::size_t{kPartFrames} * 4);
      }
    }
    block_ = at;
    for (std::size_t c = 0; c < requests_.size(); ++c) {
      const Request& r = requests_[c];
      if (r.dictionary) {
        dictionary_columns_.push_back(c);
        continue;
      }
      const int by = r.length == 1 ? 0 : r.length == 2 ? 1 : r.length == 4 ? 2 : r.length == 8 ? 3 : 4;
      copies_[by].push_back({r.offset, r.data_at, r.length});
    }
    pool_ = std::make_unique<BlockPool>(block_);
  }

  wlandec_visitor Visitor() {
    wlandec_visitor v{};
    v.size = sizeof v;
    v.user = this;
    v.frame = &ColumnRun::Frame;
    v.part = &ColumnRun::Part;
    v.part_frames = kPartFrames;
    // A part's text is its block's number; a budget of kPartFrames + 1
    // frames of a byte each: parts of kPartFrames.
    v.frame_text = v.frame_text_max = 1;
    v.part_text = kPartFrames + 1;
    return v;
  }

  bool failed() const { return failed_.load(std::memory_order_relaxed); }

 private:
  // The part's block, laid out and committed at its first frame.
  uint8_t* Block(wlandec_part* part) {
    std::size_t size = 0;
    (void)wlandec_part_text(part, &size);
    if (size != 0) return ReadNote(part).block;
    if (fixed_) CopyPlaced();
    char* room = wlandec_part_reserve(part, sizeof(PartNote));
    if (room == nullptr) return nullptr;
    PartNote note;
    note.index = pool_->Take();
    note.block = pool_->Get(note.index);
    uint8_t* block = note.block;
    if (block == nullptr) return nullptr;
    std::memset(block, 0, Align8(8 * (1 + requests_.size())));
    if (dictionaries_ != 0 && !t_tables.Start(this, dictionaries_)) return nullptr;
    std::memcpy(room, &note, sizeof note);
    wlandec_part_commit(part, room + sizeof note);
    return block;
  }

  static int Frame(void* user, wlandec_part* part, const wlandec_frame* frame) {
    auto* run = static_cast<ColumnRun*>(user);
    uint8_t* block = run->Block(part);
    const uint32_t n = block != nullptr ? Load32(block) : kPartFrames;
    if (n >= kPartFrames) {
      run->failed_.store(true, std::memory_order_relaxed);
      return 0;
    }
    const auto* row = reinterpret_cast<const uint8_t*>(frame->row);
    // Fields of values by their size, each a load and a store.
    for (const Copy& k : run->copies_[0]) std::memcpy(block + k.to + n, row + k.from, 1);
    for (const Copy& k : run->copies_[1]) std::memcpy(block + k.to + 2 * std::size_t{n}, row + k.from, 2);
    for (const Copy& k : run->copies_[2]) std::memcpy(block + k.to + 4 * std::size_t{n}, row + k.from, 4);
    for (const Copy& k : run->copies_[3]) std::memcpy(block + k.to + 8 * std::size_t{n}, row + k.from, 8);
    for (const Copy& k : run->copies_[4]) std::memcpy(block + k.to + k.length * std::size_t{n}, row + k.from, k.length);
    // The thread's tables looked up once a frame (each use of a
    // thread_local of a shared library is a call).
    uint32_t* const thread_slots = t_tables.slots.data();
    const uint32_t generation = t_tables.generation << 16;
    char text_room[kMaxCsvField + 64];
    for (const std::size_t c : run->dictionary_columns_) {
      const Request& r = run->requests_[c];
      // The value in the row itself where it is one field (a copy of it
      // would stall each of its loads on the copy's stores). A text is
      // compared and hashed by its own bytes, not the zeros that pad it
      // to the key's size: padding first cost more than the rest of a
      // frame's columns (a string instruction and a stalled read-back).
      const uint8_t* key = row + r.offset;
      std::size_t compared = r.key;
      uint8_t joined[WLANDEC_COLUMN_KEY_MAX];
      if (r.text != nullptr) {
        // Most frames carry few of the text columns (a reason, a status,
        // security): a missing value is the empty text, without a call.
        CharOut out{text_room};
        if (r.presence < 0 || row[r.presence] != 0) r.text(&out, *frame);
        compared = std::min<std::size_t>(static_cast<std::size_t>(out.p - text_room), WLANDEC_COLUMN_KEY_MAX - 1);
        key = reinterpret_cast<const uint8_t*>(text_room);
      } else if (r.length2 != 0) {
        std::memcpy(joined, row + r.offset, r.length);
        std::memcpy(joined + r.length, row + r.offset2, r.length2);
        key = joined;
      }
      // A stored text is its length, its bytes, zeros.
      const auto same = [&](const uint8_t* stored) {
        if (r.text == nullptr) return SameKey(stored, key, r.key);
        return stored[0] == compared && SameKey(stored + 1, key, compared);
      };
      uint8_t* counter = block + 8 * (1 + c);
      const uint32_t distinct = Load32(counter);
      uint8_t* values = block + r.values_at;
      uint32_t* slots = thread_slots + r.slots;
      uint8_t* codes = block + r.data_at;
      if (n != 0) {
        // Runs of frames of one station or network: the previous frame's
        // value first, without a hash.
        const uint32_t previous = Load32(codes + std::size_t{n - 1} * 4);
        if (same(values + std::size_t{previous} * r.key)) {
          Store32(codes + std::size_t{n} * 4, previous);
          continue;
        }
      }
      uint32_t code = distinct;
      for (std::size_t at = Hash(key, compared) & (kPartSlots - 1);; at = (at + 1) & (kPartSlots - 1)) {
        const uint32_t slot = slots[at];
        if ((slot & 0xFFFF0000u) != generation) {
          // At most one new value per frame: the table never fills past half.
          uint8_t* into = values + std::size_t{distinct} * r.key;
          if (r.text != nullptr) {
            into[0] = static_cast<uint8_t>(compared);
            std::memcpy(into + 1, key, compared);
            std::memset(into + 1 + compared, 0, r.key - 1 - compared);
          } else {
            std::memcpy(into, key, r.key);
          }
          slots[at] = generation | (distinct + 1);
          Store32(counter, distinct + 1);
          break;
        }
        const uint32_t index = (slot & 0xFFFFu) - 1;
        if (same(values + std::size_t{index} * r.key)) {
          code = index;
          break;
        }
      }
      Store32(codes + std::size_t{n} * 4, code);
    }
    Store32(block, n + 1);
    return 0;
  }

  // In file order: the part's dictionaries merged into the capture's and
  // its place in the columns given. Where the columns have fixed rooms, the
  // copying is left to the decoding threads, each copying a placed part as
  // it starts a part of its own (one thread copying every part was most of
  // a run's time on all cores); else the part is appended here.
  static int Part(void* user, const wlandec_part* part) {
    auto* run = static_cast<ColumnRun*>(user);
    if (run->failed()) return 1;
    std::size_t size = 0;
    (void)wlandec_part_text(part, &size);
    if (size == 0) return 0;
    const PartNote note = ReadNote(part);
    uint8_t* block = run->pool_->Get(note.index);
    const bool placed =
        block != nullptr && block == note.block && (run->fixed_ ? run->Place(note.index, block) : run->Append(block));
    if (!placed) {
      run->failed_.store(true, std::memory_order_relaxed);
      return 1;
    }
    if (!run->fixed_) run->pool_->Give(note.index);
    return 0;
  }

  bool Place(uint32_t index, uint8_t* block) {
    const uint32_t n = std::min(Load32(block), kPartFrames);
    if (n > max_rows_ - out_->rows) return false;
    for (const std::size_t c : dictionary_columns_) {
      const Request& r = requests_[c];
      const uint32_t distinct = std::min(Load32(block + 8 * (1 + c)), kPartFrames);
      Dictionary& d = out_->columns[c].dictionary.front();
      for (uint32_t j = 0; j < distinct; ++j) {
        const int32_t code = d.Find(block + r.values_at + std::size_t{j} * r.key);
        if (code < 0) return false;
        Store32(block + r.remap_at + std::size_t{j} * 4, static_cast<uint32_t>(code));
      }
    }
    {
      const std::lock_guard<std::mutex> lock(placed_mutex_);
      if (placed_end_ - placed_begin_ == placed_.size()) return false;
      placed_[placed_end_++ % placed_.size()] = {index, out_->rows, n};
    }
    out_->rows += n;
    return true;
  }

 public:
  // Copies a placed part into the columns; false when none is waiting.
  bool CopyPlaced() {
    PlacedPart p;
    {
      const std::lock_guard<std::mutex> lock(placed_mutex_);
      if (placed_begin_ == placed_end_) return false;
      p = placed_[placed_begin_++ % placed_.size()];
    }
    const uint8_t* block = pool_->Get(p.block);
    if (block != nullptr) {
      for (std::size_t c = 0; c < requests_.size(); ++c) {
        const Request& r = requests_[c];
        uint8_t* into = out_->columns[c].data.at(p.row * r.width);
        const uint8_t* from = block + r.data_at;
        if (!r.dictionary) {
          std::memcpy(into, from, std::size_t{p.rows} * r.width);
          continue;
        }
        const uint32_t distinct = std::min(Load32(block + 8 * (1 + c)), kPartFrames);
        const uint8_t* remap = block + r.remap_at;
        for (uint32_t i = 0; i < p.rows; ++i) {
          const uint32_t local = Load32(from + std::size_t{i} * 4);
          Store32(into + std::size_t{i} * 4, local < distinct ? Load32(remap + std::size_t{local} * 4) : UINT32_MAX);
        }
      }
    }
    pool_->Give(p.block);
    return true;
  }

  // Fixed rooms for the columns of at most rows rows, where the system
  // gives them (else the columns grow, and the parts are appended in order).
  void FixRooms(uint64_t rows) {
    for (std::size_t c = 0; c < requests_.size(); ++c) {
      if (rows > SIZE_MAX / 4 / requests_[c].width || !out_->columns[c].data.Fix(rows * requests_[c].width)) {
        for (std::size_t k = 0; k < c; ++k) out_->columns[k].data.Reset();
        return;
      }
    }
    try {
      placed_.resize(1u << 16);
    } catch (const std::bad_alloc&) {
      return;
    }
    max_rows_ = rows;
    fixed_ = true;
  }

  // After the run: the parts still waiting copied, the columns' sizes set.
  void FinishRooms() {
    if (!fixed_) return;
    while (CopyPlaced()) {
    }
    for (std::size_t c = 0; c < requests_.size(); ++c) out_->columns[c].data.Fill(out_->rows * requests_[c].width);
  }

 private:
  struct PlacedPart {
    uint32_t block = 0;
    uint64_t row = 0;  // its first row in the columns
    uint32_t rows = 0;
  };

  bool Append(const uint8_t* block) {
    const uint32_t n = std::min(Load32(block), kPartFrames);
    for (std::size_t c = 0; c < requests_.size(); ++c) {
      const Request& r = requests_[c];
      Column& column = out_->columns[c];
      uint8_t* into = column.data.Grow(std::size_t{n} * r.width);
      if (into == nullptr) return false;
      const uint8_t* from = block + r.data_at;
      if (!r.dictionary) {
        std::memcpy(into, from, std::size_t{n} * r.width);
        continue;
      }
      const uint32_t distinct = std::min(Load32(block + 8 * (1 + c)), kPartFrames);
      Dictionary& d = column.dictionary.front();
      for (uint32_t j = 0; j < distinct; ++j) {
        const int32_t code = d.Find(block + r.values_at + std::size_t{j} * r.key);
        if (code < 0) return false;
        remap_[j] = static_cast<uint32_t>(code);
      }
      for (uint32_t i = 0; i < n; ++i) {
        const uint32_t local = Load32(from + std::size_t{i} * 4);
        Store32(into + std::size_t{i} * 4, local < distinct ? remap_[local] : UINT32_MAX);
      }
    }
    out_->rows += n;
    return true;
  }

  std::vector<Request> requests_;
  wlandec_columns* out_;
  std::size_t block_ = 0;
  std::size_t dictionaries_ = 0;
  std::vector<uint32_t> remap_ = std::vector<uint32_t>(kPartFrames);
  // A field of values: from the row's offset to the block's section.
  struct Copy {
    std::size_t from;
    std::size_t to;
    std::size_t length;
  };
  std::vector<Copy> copies_[5];  // 1, 2, 4, 8 and other sizes
  std::vector<std::size_t> dictionary_columns_;
  std::unique_ptr<BlockPool> pool_;
  bool fixed_ = false;
  uint64_t max_rows_ = UINT64_MAX;
  std::mutex placed_mutex_;
  std::vector<PlacedPart> placed_;  // a ring of the parts placed, not yet copied
  uint64_t placed_begin_ = 0;
  uint64_t placed_end_ = 0;
  std::atomic<bool> failed_{false};
};

bool Check(const wlandec_column_request& in, Request* r) {
  const auto inside = [](uint32_t offset, uint32_t length) {
    return offset <= kRowSize && length <= kRowSize - offset;
  };
  if (in.text_field != 0) {
    const std::size_t field = in.text_field - 1;
    if (field >= kFrameColumnCount || kFrameColumns[field].csv == nullptr) return false;
    r->text = kFrameColumns[field].csv;
    const int32_t presence = kFrameColumns[field].presence;
    r->presence = presence >= 0 && static_cast<std::size_t>(presence) < kRowSize ? presence : -1;
    r->dictionary = true;
    r->offset = r->offset2 = r->length2 = 0;
    r->length = r->key = WLANDEC_COLUMN_KEY_MAX;
    r->width = 4;
    return true;
  }
  r->offset = in.offset;
  r->length = in.length;
  r->dictionary = in.dictionary != 0;
  r->offset2 = r->dictionary ? in.offset2 : 0;
  r->length2 = r->dictionary ? in.length2 : 0;
  if (r->length == 0 || r->length > WLANDEC_COLUMN_KEY_MAX || r->length2 > WLANDEC_COLUMN_KEY_MAX) return false;
  if (!inside(r->offset, r->length) || !inside(r->offset2, r->length2)) return false;
  r->key = r->length + r->length2;
  if (r->key > WLANDEC_COLUMN_KEY_MAX) return false;
  r->width = r->dictionary ? 4 : r->length;
  return true;
}

}  // namespace

int CollectColumns(wlandec_capture* capture, const wlandec_column_request* requests, std::size_t count,
                   std::size_t request_size, wlandec_columns** columns) {
  if (columns == nullptr) return WLANDEC_CAPTURE_EUSAGE;
  *columns = nullptr;
  constexpr std::size_t kFirstFields = offsetof(wlandec_column_request, length) + sizeof(uint32_t);
  if (capture == nullptr || count > kMaxColumns || (count != 0 && (requests == nullptr || request_size < kFirstFields)))
    return WLANDEC_CAPTURE_EUSAGE;
  try {
    std::vector<Request> checked(count);
    const auto* bytes = reinterpret_cast<const unsigned char*>(requests);
    for (std::size_t i = 0; i < count; ++i) {
      wlandec_column_request in{};
      std::memcpy(&in, bytes + i * request_size, std::min(request_size, sizeof in));
      if (!Check(in, &checked[i])) return WLANDEC_CAPTURE_EUSAGE;
    }
    auto out = std::make_unique<wlandec_columns>();
    out->columns.resize(count);
    for (std::size_t i = 0; i < count; ++i)
      if (checked[i].dictionary) out->columns[i].dictionary.emplace_back(checked[i].key, checked[i].text != nullptr);
    ColumnRun run(std::move(checked), out.get());
    const wlandec_visitor visitor = run.Visitor();
    // Each row is a record of the file, and a record takes 16 bytes at
    // least (a pcap record header, a pcapng simple packet block).
    const uint64_t file = wlandec_capture_size(capture);
    if (file != 0) run.FixRooms(file / 16 + 1);
    const int rc = wlandec_capture_run(capture, &visitor);
    run.FinishRooms();
    if (run.failed()) return WLANDEC_CAPTURE_EMEMORY;
    if (rc != WLANDEC_CAPTURE_OK && rc != WLANDEC_CAPTURE_EDAMAGED) return rc;
    *columns = out.release();
    return rc;
  } catch (const std::bad_alloc&) {
    return WLANDEC_CAPTURE_EMEMORY;
  }
}

}  // namespace wlandec::capture

uint64_t wlandec_columns_rows(const wlandec_columns* columns) { return columns != nullptr ? columns->rows : 0; }

const void* wlandec_columns_data(const wlandec_columns* columns, size_t i, size_t* size) {
  const bool there = columns != nullptr && i < columns->columns.size() && columns->columns[i].data.size() != 0;
  if (size != nullptr) *size = there ? columns->columns[i].data.size() : 0;
  return there ? columns->columns[i].data.data() : nullptr;
}

const uint8_t* wlandec_columns_values(const wlandec_columns* columns, size_t i, size_t* count) {
  const bool there = columns != nullptr && i < columns->columns.size() && !columns->columns[i].dictionary.empty() &&
                     columns->columns[i].dictionary.front().count() != 0;
  if (count != nullptr) *count = there ? columns->columns[i].dictionary.front().count() : 0;
  return there ? columns->columns[i].dictionary.front().values().data() : nullptr;
}

void wlandec_columns_free(wlandec_columns* columns) { delete columns; }

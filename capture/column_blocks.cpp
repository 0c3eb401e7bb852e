/*
 * Collects chosen byte ranges of a capture's frame rows into one contiguous array per column, with
 * dictionary columns stored as int32 codes beside a list of distinct values. CollectColumns checks
 * the requests, then runs a ColumnRun as the capture's visitor. Its Frame callback fills a
 * fixed-layout block held in the part's own text, and its Part callback appends finished blocks to
 * the shared result, renumbering the part's codes as the capture's. Part takes no lock, so its
 * calls must come one at a time and in capture order. Failures met in the callbacks meet in one
 * atomic flag, read after the run.
 */
#include "column_blocks.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// Frames a part holds at most: its blocks are laid out for this many. Large
// enough that the ordered appends are a few calls per column and part, small
// enough that a part's dictionaries stay in the caches of its thread.
constexpr uint32_t kPartFrames = 4096;
// Slots of a part's dictionary table: twice its frames, a power of two.
constexpr uint32_t kPartSlots = 2 * kPartFrames;
// Columns one call takes at most (a row holds fewer fields).
constexpr std::size_t kMaxColumns = 4096;
constexpr std::size_t kRowSize = sizeof(wlandec_frame_row);

// The closing shift folds high bits into the low ones, because both dictionary tables pick a slot
// by masking the low bits.
uint64_t Hash(const uint8_t* key, std::size_t size) {
  uint64_t h = 0xcbf29ce484222325u;  // FNV-1a: short keys, one pass
  for (std::size_t i = 0; i < size; ++i) h = (h ^ key[i]) * 0x100000001b3u;
  return h ^ (h >> 29);
}

std::size_t Align8(std::size_t n) { return (n + 7) & ~std::size_t{7}; }

// Copying by memcpy lets a uint32 be read from a byte block without alignment or aliasing trouble.
uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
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
  std::size_t slots_at = 0;   // kPartSlots uint32 (index + 1; 0 free)
  std::size_t values_at = 0;  // kPartFrames * key
};

// A growing array of bytes in one malloc block (realloc moves the pages of
// a large block instead of copying them).
struct Bytes {
  uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t capacity = 0;
  Bytes() = default;
  Bytes(const Bytes&) = delete;
  Bytes& operator=(const Bytes&) = delete;
  // Clearing the source's pointer keeps its destructor from freeing the block that now belongs to
  // this object.
  Bytes(Bytes&& o) noexcept : data(o.data), size(o.size), capacity(o.capacity) { o.data = nullptr; }
  ~Bytes() { std::free(data); }
  // Returns the start of extra uninitialized bytes already counted in size, or null with the array
  // left as it was. The block may move, so pointers taken earlier are void after a call. Capacity
  // starts at 64 KiB and doubles: with 65536 held, 65000 used and 1000 more asked for, it becomes
  // 131072.
  uint8_t* Grow(std::size_t extra) {
    if (extra > SIZE_MAX - size) return nullptr;
    if (size + extra > capacity) {
      std::size_t want = std::max<std::size_t>(capacity < SIZE_MAX / 2 ? capacity * 2 : SIZE_MAX, 1 << 16);
      want = std::max(want, size + extra);
      void* grown = std::realloc(data, want);
      if (grown == nullptr) return nullptr;
      data = static_cast<uint8_t*>(grown);
      capacity = want;
    }
    uint8_t* at = data + size;
    size += extra;
    return at;
  }
};

// The whole capture's distinct values of a column, in order of first
// appearance, found by open addressing.
class Dictionary {
 public:
  explicit Dictionary(uint32_t key) : key_(key) {}
  // The value's code, added when new; -1 when there is no memory.
  int32_t Find(const uint8_t* value) {
    // Keeps the table at most half full, so a probe meets a free slot and the loop below ends.
    // With 1024 slots, the first call made while 512 values are held (1024 < 1026) doubles the
    // table to 2048.
    if (slots_.size() < 2 * (count_ + 1)) {
      if (!Rehash(std::max<std::size_t>(1024, slots_.size() * 2))) return -1;
    }
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = Hash(value, key_) & mask;; at = (at + 1) & mask) {
      const uint32_t slot = slots_[at];
      if (slot == 0) {
        uint8_t* into = values_.Grow(key_);
        if (into == nullptr || count_ >= INT32_MAX) return -1;
        std::memcpy(into, value, key_);
        slots_[at] = static_cast<uint32_t>(++count_);
        return static_cast<int32_t>(count_ - 1);
      }
      if (std::memcmp(values_.data + std::size_t{slot - 1} * key_, value, key_) == 0)
        return static_cast<int32_t>(slot - 1);
    }
  }
  const Bytes& values() const { return values_; }
  std::size_t count() const { return count_; }

 private:
  // Builds the new table aside, so a failed allocation leaves the old one usable. Values go back
  // in code order without comparing, as they are known to be distinct, and their codes stay the
  // same. The slot count must be a power of two for the mask.
  bool Rehash(std::size_t slots) {
    std::vector<uint32_t> grown;
    try {
      grown.assign(slots, 0);
    } catch (const std::bad_alloc&) {
      return false;
    }
    for (std::size_t i = 0; i < count_; ++i) {
      std::size_t at = Hash(values_.data + i * key_, key_) & (slots - 1);
      while (grown[at] != 0) at = (at + 1) & (slots - 1);
      grown[at] = static_cast<uint32_t>(i + 1);
    }
    slots_.swap(grown);
    return true;
  }

  uint32_t key_;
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

namespace wlandec_tool {
namespace {

// A part's block (in its text): a header of the part's frames and of each
// column's distinct values so far, then each column's sections.
class ColumnRun {
 public:
  // Lays out the block once for the whole run. For a plain column of 6 bytes and a dictionary
  // column with a 6-byte key, the header takes 24 bytes, the plain data starts at 24, the codes at
  // 24600, the slots at 40984 and the values at 73752, and block_ is 98328.
  ColumnRun(std::vector<Request> requests, wlandec_columns* out) : requests_(std::move(requests)), out_(out) {
    std::size_t at = Align8(8 * (1 + requests_.size()));
    for (Request& r : requests_) {
      r.data_at = at;
      at = Align8(at + std::size_t{kPartFrames} * r.width);
      if (r.dictionary) {
        r.slots_at = at;
        at = Align8(at + std::size_t{kPartSlots} * 4);
        r.values_at = at;
        at = Align8(at + std::size_t{kPartFrames} * r.key);
      }
    }
    block_ = at;
    remap_.resize(kPartFrames);
  }

  wlandec_visitor Visitor() {
    wlandec_visitor v{};
    v.size = sizeof v;
    v.user = this;
    v.frame = &ColumnRun::Frame;
    v.part = &ColumnRun::Part;
    v.part_frames = kPartFrames;
    // Rounded up, so that kPartFrames shares cover the block: 98328 bytes give 25 per frame.
    const std::size_t per_frame = (block_ + kPartFrames - 1) / kPartFrames;
    v.frame_text = v.frame_text_max = static_cast<uint32_t>(per_frame);
    v.part_text = static_cast<uint32_t>(std::min<std::size_t>(block_ + per_frame, UINT32_MAX));
    return v;
  }

  bool failed() const { return failed_.load(std::memory_order_relaxed); }

 private:
  // The part's block, laid out and committed at its first frame.
  uint8_t* Block(wlandec_part* part) {
    // The length of the part's text tells its state: 0 means no frame yet, block_ means laid out,
    // and anything else is refused with null.
    std::size_t size = 0;
    const char* text = wlandec_part_text(part, &size);
    if (size == block_) return reinterpret_cast<uint8_t*>(const_cast<char*>(text));
    if (size != 0) return nullptr;
    char* room = wlandec_part_reserve(part, block_);
    if (room == nullptr) return nullptr;
    auto* block = reinterpret_cast<uint8_t*>(room);
    // The header and slot tables must start at zero, since they are read before they are written.
    // Data and values are read only below their counts and can stay uninitialized.
    std::memset(block, 0, Align8(8 * (1 + requests_.size())));
    for (const Request& r : requests_)
      if (r.dictionary) std::memset(block + r.slots_at, 0, std::size_t{kPartSlots} * 4);
    wlandec_part_commit(part, room + block_);
    return block;
  }

  // Writes one row at index n of the part's block and touches no other part, which lets parts fill
  // independently. A null block is treated as a full one, so both take the same failure path.
  static int Frame(void* user, wlandec_part* part, const wlandec_frame* frame) {
    auto* run = static_cast<ColumnRun*>(user);
    uint8_t* block = run->Block(part);
    const uint32_t n = block != nullptr ? Load32(block) : kPartFrames;
    if (n >= kPartFrames) {
      run->failed_.store(true, std::memory_order_relaxed);
      return 0;
    }
    const auto* row = reinterpret_cast<const uint8_t*>(frame->row);
    for (std::size_t c = 0; c < run->requests_.size(); ++c) {
      const Request& r = run->requests_[c];
      if (!r.dictionary) {
        std::memcpy(block + r.data_at + std::size_t{n} * r.width, row + r.offset, r.length);
        continue;
      }
      uint8_t key[2 * WLANDEC_COLUMN_KEY_MAX];
      std::memcpy(key, row + r.offset, r.length);
      std::memcpy(key + r.length, row + r.offset2, r.length2);
      uint8_t* counter = block + 8 * (1 + c);
      const uint32_t distinct = Load32(counter);
      uint8_t* values = block + r.values_at;
      uint8_t* slots = block + r.slots_at;
      // A new value's code is the number of distinct values before it.
      uint32_t code = distinct;
      for (std::size_t at = Hash(key, r.key) & (kPartSlots - 1);; at = (at + 1) & (kPartSlots - 1)) {
        const uint32_t slot = Load32(slots + 4 * at);
        if (slot == 0) {
          // At most one new value per frame: the table never fills past half.
          std::memcpy(values + std::size_t{distinct} * r.key, key, r.key);
          Store32(slots + 4 * at, distinct + 1);
          Store32(counter, distinct + 1);
          break;
        }
        if (std::memcmp(values + std::size_t{slot - 1} * r.key, key, r.key) == 0) {
          code = slot - 1;
          break;
        }
      }
      Store32(block + r.data_at + std::size_t{n} * 4, code);
    }
    Store32(block, n + 1);
    return 0;
  }

  static int Part(void* user, const wlandec_part* part) {
    auto* run = static_cast<ColumnRun*>(user);
    if (run->failed()) return 1;
    std::size_t size = 0;
    const auto* block = reinterpret_cast<const uint8_t*>(wlandec_part_text(part, &size));
    if (size == 0) return 0;
    if (size != run->block_) {
      run->failed_.store(true, std::memory_order_relaxed);
      return 1;
    }
    // The clamps here and on distinct keep the copies inside the sections and remap_, whatever the
    // block holds.
    const uint32_t n = std::min(Load32(block), kPartFrames);
    for (std::size_t c = 0; c < run->requests_.size(); ++c) {
      const Request& r = run->requests_[c];
      Column& column = run->out_->columns[c];
      uint8_t* into = column.data.Grow(std::size_t{n} * r.width);
      if (into == nullptr) {
        run->failed_.store(true, std::memory_order_relaxed);
        return 1;
      }
      const uint8_t* from = block + r.data_at;
      if (!r.dictionary) {
        std::memcpy(into, from, std::size_t{n} * r.width);
        continue;
      }
      // The part's codes renumbered as the capture's.
      const uint32_t distinct = std::min(Load32(block + 8 * (1 + c)), kPartFrames);
      Dictionary& d = column.dictionary.front();
      for (uint32_t j = 0; j < distinct; ++j) {
        // Maps part codes to capture codes. If the part met B then A while the capture already
        // holds A as 0 and B as 1, remap_ starts 1, 0 and the local codes 0, 0, 1 become 1, 1, 0.
        const int32_t code = d.Find(block + r.values_at + std::size_t{j} * r.key);
        if (code < 0) {
          run->failed_.store(true, std::memory_order_relaxed);
          return 1;
        }
        run->remap_[j] = code;
      }
      for (uint32_t i = 0; i < n; ++i) {
        const uint32_t local = Load32(from + std::size_t{i} * 4);
        const int32_t code = local < distinct ? run->remap_[local] : -1;
        std::memcpy(into + std::size_t{i} * 4, &code, 4);
      }
    }
    run->out_->rows += n;
    return 0;
  }

  std::vector<Request> requests_;
  wlandec_columns* out_;
  std::size_t block_ = 0;
  // Scratch space reused by successive Part calls; entries past the current part's distinct count
  // are stale.
  std::vector<int32_t> remap_;
  std::atomic<bool> failed_{false};
};

bool Check(const wlandec_column_request& in, Request* r) {
  // Subtracting instead of adding offset and length means large values cannot wrap around and
  // pass.
  const auto inside = [](uint32_t offset, uint32_t length) {
    return offset <= kRowSize && length <= kRowSize - offset;
  };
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
      // Copies what the caller's struct and this one share. Fields beyond a shorter request_size
      // stay zero, and bytes beyond a longer one are ignored, while the caller's size remains the
      // step between requests.
      std::memcpy(&in, bytes + i * request_size, std::min(request_size, sizeof in));
      if (!Check(in, &checked[i])) return WLANDEC_CAPTURE_EUSAGE;
    }
    auto out = std::make_unique<wlandec_columns>();
    out->columns.resize(count);
    for (std::size_t i = 0; i < count; ++i)
      if (checked[i].dictionary) out->columns[i].dictionary.emplace_back(checked[i].key);
    ColumnRun run(std::move(checked), out.get());
    const wlandec_visitor visitor = run.Visitor();
    const int rc = wlandec_capture_run(capture, &visitor);
    // Tested before rc, because Part ends a failed run with its own return value. A damaged
    // capture still hands out the columns gathered so far; other errors free them.
    if (run.failed()) return WLANDEC_CAPTURE_EMEMORY;
    if (rc != WLANDEC_CAPTURE_OK && rc != WLANDEC_CAPTURE_EDAMAGED) return rc;
    *columns = out.release();
    return rc;
  } catch (const std::bad_alloc&) {
    return WLANDEC_CAPTURE_EMEMORY;
  }
}

}  // namespace wlandec_tool

uint64_t wlandec_columns_rows(const wlandec_columns* columns) { return columns != nullptr ? columns->rows : 0; }

// An empty or missing column gives null and size 0. The pointer belongs to the columns object and
// lasts until wlandec_columns_free.
const void* wlandec_columns_data(const wlandec_columns* columns, size_t i, size_t* size) {
  const bool there = columns != nullptr && i < columns->columns.size() && columns->columns[i].data.size != 0;
  if (size != nullptr) *size = there ? columns->columns[i].data.size : 0;
  return there ? columns->columns[i].data.data : nullptr;
}

// count is in values, not bytes; the values lie back to back in code order, so code k starts at k
// times the key's length.
const uint8_t* wlandec_columns_values(const wlandec_columns* columns, size_t i, size_t* count) {
  const bool there = columns != nullptr && i < columns->columns.size() && !columns->columns[i].dictionary.empty() &&
                     columns->columns[i].dictionary.front().count() != 0;
  if (count != nullptr) *count = there ? columns->columns[i].dictionary.front().count() : 0;
  return there ? columns->columns[i].dictionary.front().values().data : nullptr;
}

void wlandec_columns_free(wlandec_columns* columns) { delete columns; }

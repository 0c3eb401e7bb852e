// Positions in a list by key: of access points and stations by address
// (the 48 bits as a number), of deauthenticating pairs by their two
// addresses, of the report's frames without a channel. Open addressing over slots that outlive clear (a slot of an
// older generation is free), so a part's collector, cleared for every
// batch, finds and adds keys without allocating once it has grown; a
// node-based map allocated each key of every batch anew, and its look-ups
// (two or three a frame) divided by a prime. Most frames name the same few
// keys as the frames just before them (a data frame and its ACK, a burst to
// one station, a flood): the last four found are looked at first, which took
// the two address look-ups of every frame from 11% of `stats -j1` on the
// bench capture (scripts/bench) to 4%. The slots are hashed by a key of the
// process (table_hash.h), so no capture can choose keys that collide.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "table_hash.h"

namespace wlandec::capture {

// What a key type gives the index, beside ==: its slot among mask + 1, and a
// key no frame names (the empty recent entries). For other keys, the same
// two functions beside the key's type.
inline std::size_t KeySlot(uint64_t key, std::size_t mask, uint64_t process_key) {
  return TableSlot(mask, process_key, key);
}
inline std::size_t KeySlot(const std::pair<uint64_t, uint64_t>& key, std::size_t mask, uint64_t process_key) {
  return TableSlot(mask, process_key, key.first, key.second, 0);
}
// No address has all 64 bits set.
inline void NoKey(uint64_t* key) { *key = ~uint64_t{0}; }
inline void NoKey(std::pair<uint64_t, uint64_t>* key) { *key = {~uint64_t{0}, ~uint64_t{0}}; }

template <class Key>
class PositionIndex {
 public:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  // Where key is, or kNone.
  std::size_t Find(const Key& key) const {
    for (const Recent& r : recent_)
      if (r.key == key) return r.position;
    if (slots_.empty()) return kNone;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = SlotOf(key);; i = (i + 1) & mask) {
      const Slot& slot = slots_[i];
      if (slot.generation != generation_) return kNone;
      if (slot.key == key) return slot.position;
    }
  }

  // Where key is; when it is not there yet, at position and true.
  std::pair<std::size_t, bool> Add(const Key& key, std::size_t position) {
    for (const Recent& r : recent_)
      if (r.key == key) return {r.position, false};
    if (2 * (taken_ + 1) > slots_.size()) Grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = SlotOf(key);; i = (i + 1) & mask) {
      Slot& slot = slots_[i];
      if (slot.generation != generation_) {
        slot = Slot{key, position, generation_};
        ++taken_;
        Remember(key, position);
        return {position, true};
      }
      if (slot.key == key) {
        Remember(key, slot.position);
        return {slot.position, false};
      }
    }
  }

  void clear() {
    for (Recent& r : recent_) r = Recent{};
    next_ = 0;
    taken_ = 0;
    // A new generation frees every slot at once; when the count wraps, the
    // slots are freed one by one.
    if (++generation_ == 0) {
      for (Slot& slot : slots_) slot.generation = 0;
      generation_ = 1;
    }
  }

 private:
  struct Slot {
    Key key{};
    std::size_t position = 0;
    uint32_t generation = 0;  // the slot is taken when it is generation_
  };
  struct Recent {
    Key key = [] {
      Key k{};
      NoKey(&k);
      return k;
    }();
    std::size_t position = 0;
  };

  std::size_t SlotOf(const Key& key) const { return KeySlot(key, slots_.size() - 1, process_key_); }

  void Grow() {
    std::vector<Slot> old(slots_.empty() ? 64 : slots_.size() * 2);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
      if (slot.generation != generation_) continue;
      std::size_t i = SlotOf(slot.key);
      while (slots_[i].generation == generation_) i = (i + 1) & mask;
      slots_[i] = slot;
    }
  }

  void Remember(const Key& key, std::size_t position) {
    recent_[next_].key = key;
    recent_[next_].position = position;
    next_ = (next_ + 1) % (sizeof recent_ / sizeof recent_[0]);
  }

  std::vector<Slot> slots_;  // a power of two of them, at most half taken
  std::size_t taken_ = 0;
  uint32_t generation_ = 1;
  uint64_t process_key_ = table_hash::ProcessKey();
  Recent recent_[4];
  std::size_t next_ = 0;
};

// Access points and stations by address.
using AddressIndex = PositionIndex<uint64_t>;

}  // namespace wlandec::capture

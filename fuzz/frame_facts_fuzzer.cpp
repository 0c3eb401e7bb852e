// The capture library's own reading of an 802.11 frame (frame_facts.h,
// exchange_facts.h) on hostile bytes: the input's first byte chooses what
// goes in front of the rest, so that the fuzzer spends its time inside the
// parts that lengths can lie to: the whole frame as it is, an EAPOL frame
// behind a data header (plain or QoS, an A-MSDU's first subframe), or an
// action frame's body. The input is copied to a buffer of exactly its size,
// so that any read past it is the sanitizer's finding. On every input the
// facts hold together: a PMKID only in a 4-way message 1, a message number
// only of an EAPOL-Key frame, names for every frame with frame control.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "exchange_facts.h"
#include "frame_facts.h"

namespace {

using wlandec::capture::EapolKind;
using wlandec::capture::FrameFacts;

[[noreturn]] void Finding(const char* what) {
  __builtin_trap();
  (void)what;
}

// Frame control, duration, three addresses, sequence control.
constexpr uint8_t kDataHeader[] = {0x08, 0x01, 0, 0,    0, 0x1b, 0x63, 0, 0, 0xa0, 0,    0x1b,
                                   0x63, 0,    0, 0x01, 0, 0x1b, 0x63, 0, 0, 0xa0, 0x10, 0};
constexpr uint8_t kQosDataHeader[] = {0x88, 0x02, 0,    0, 0,    0x1b, 0x63, 0, 0,    0x01, 0, 0x1b, 0x63,
                                      0,    0,    0xa0, 0, 0x1b, 0x63, 0,    0, 0xa0, 0x10, 0, 0x00, 0x00};
constexpr uint8_t kAmsduHeader[] = {0x88, 0x02, 0, 0, 0, 0x1b, 0x63, 0, 0, 0x01, 0, 0x1b, 0x63, 0, 0, 0xa0, 0, 0x1b,
                                    0x63, 0, 0, 0xa0, 0x10, 0, 0x80, 0x00,
                                    // the first subframe: destination, source, length
                                    0, 0x1b, 0x63, 0, 0, 0x01, 0, 0x1b, 0x63, 0, 0, 0xa0, 0x00, 0x40};
constexpr uint8_t kEapolLlc[] = {0xAA, 0xAA, 0x03, 0x00, 0x00, 0x00, 0x88, 0x8E};
constexpr uint8_t kActionHeader[] = {0xd0, 0x00, 0, 0,    0, 0x1b, 0x63, 0, 0, 0xa0, 0,    0x1b,
                                     0x63, 0,    0, 0x01, 0, 0x1b, 0x63, 0, 0, 0xa0, 0x10, 0};

template <std::size_t N>
void Append(std::vector<uint8_t>* out, const uint8_t (&bytes)[N]) {
  out->insert(out->end(), bytes, bytes + N);
}

void Check(const FrameFacts& f) {
  const wlandec::capture::EapolFacts& e = f.handshake;
  if (f.eapol != (e.kind != EapolKind::kNone)) Finding("eapol flag and kind disagree");
  if (e.has_pmkid && e.kind != EapolKind::kPairwise1) Finding("a PMKID outside message 1");
  if (static_cast<std::size_t>(e.kind) >= wlandec::capture::kEapolKinds) Finding("kind out of range");
  if (e.has_key_replay_counter && e.kind >= EapolKind::kEapPacket) Finding("a replay counter without EAPOL-Key");
  if (f.has_frame_control &&
      wlandec::capture::FrameName(true, f.version, static_cast<uint8_t>(f.kind), f.subtype, f.flags).empty() !=
          (f.version != 0))
    Finding("a frame of version 0 without a name");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::vector<uint8_t> frame;
  switch (data[0] & 7) {
    case 1:
      Append(&frame, kDataHeader);
      Append(&frame, kEapolLlc);
      break;
    case 2:
      Append(&frame, kQosDataHeader);
      Append(&frame, kEapolLlc);
      break;
    case 3:
      Append(&frame, kAmsduHeader);
      Append(&frame, kEapolLlc);
      break;
    case 4: Append(&frame, kActionHeader); break;
    default: break;
  }
  frame.insert(frame.end(), data + 1, data + size);
  // Exactly the frame's bytes: nothing after them to read by mistake.
  std::vector<uint8_t> exact(frame);
  exact.shrink_to_fit();
  const FrameFacts f =
      wlandec::capture::ReadFrameFacts(exact.empty() ? nullptr : exact.data(), static_cast<uint32_t>(exact.size()));
  Check(f);
  return 0;
}

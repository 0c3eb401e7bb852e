// Structure-aware libFuzzer target: the input does not hold the frame but the
// choices that build one. Every input becomes a valid frame skeleton (any
// type and subtype, the fixed fields each subtype has) behind a capture
// header of any kind, with an element list, an FCS and a DataTextSize
// trailer made from the input, so that mutations land in element contents,
// lengths and flags instead of breaking the frame before its body. The frame
// then goes through the same checks as decode_fuzzer.
//
// WLANDEC_DUMP_RAW=FILE writes the built frame as a raw decode_fuzzer input
// (4 bytes DecodeFlags, 2 bytes capacity, the frame), the form in which
// findings are kept in fuzz/regressions; WLANDEC_DUMP_RAW=FOLDER/ writes one
// file per input into the folder (a whole corpus, for replay or coverage).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "export_checks.h"

namespace {

constexpr std::size_t kMaxFrame = WLANDEC_MAX_CAPTURED_LENGTH;

// Element IDs with a decoder of their own, each with the Length its decoder
// expects (or a typical one where any Length is taken).
struct KnownElement {
  uint8_t id;
  uint8_t length;
};
constexpr KnownElement kKnown[] = {
    {0, 8},   {1, 8},  {2, 5},   {3, 1},   {4, 6},   {5, 6},   {6, 2},    {7, 9},   {8, 2},   {9, 6},
    {10, 4},  {11, 5}, {12, 18}, {13, 55}, {14, 10}, {15, 12}, {16, 128}, {32, 1},  {33, 2},  {34, 0},
    {35, 2},  {36, 2}, {37, 3},  {38, 14}, {39, 22}, {40, 6},  {41, 11},  {42, 1},  {43, 4},  {44, 1},
    {45, 26}, {46, 1}, {48, 20}, {50, 4},  {61, 22}, {62, 1},  {68, 22},  {127, 8}, {221, 7},
};
// IDs next to known ones and at the ends of the range, all unknown elements.
constexpr uint8_t kUnknown[] = {17, 31, 47, 49, 51, 60, 63, 67, 69, 126, 128, 191, 200, 220, 222, 255};

constexpr uint8_t kBroadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr uint8_t kMulticast[6] = {0x01, 0x00, 0x5E, 0x00, 0x00, 0xFB};
constexpr uint8_t kUnicast[6] = {0x00, 0x13, 0xA3, 0xC0, 0xFF, 0x01};

class Builder {
 public:
  explicit Builder(FuzzedDataProvider& in) : in_(in) {}

  std::vector<uint8_t> frame;
  int32_t flags = 0;
  std::size_t capacity = 0;

  void Build() {
    const int kind = PickKind();
    const int trailer_mode = in_.PickValueInArray<int>({0, 1, 2, 3, 4, 5, 15, 16, 128, 255, -1});
    const int tm = trailer_mode >= 0 ? trailer_mode : in_.ConsumeIntegral<uint8_t>();
    flags = WLANDEC_FLAGS(kind, tm);
    if (in_.ConsumeIntegralInRange(0, 15) == 0)
      flags |= static_cast<int32_t>(in_.ConsumeIntegral<uint32_t>() & ~0xFFFu);

    bool fcs_present = false;
    bool fcs_invalid = false;
    switch (kind) {
      case WLANDEC_KIND_PPI: Ppi(&fcs_present, &fcs_invalid); break;
      case WLANDEC_KIND_METADATA: Metadata(); break;
      case WLANDEC_KIND_RADIOTAP: Radiotap(); break;
      default: break;
    }
    const int type = in_.PickValueInArray({0, 0, 0, 1, 1, 2, 2, 3});
    const int subtype = in_.ConsumeIntegralInRange(0, 15);
    const uint8_t fc_flags = in_.ConsumeIntegral<uint8_t>();
    const uint8_t version = in_.ConsumeIntegralInRange(0, 7) == 0 ? in_.ConsumeIntegralInRange<uint8_t>(1, 3) : 0;
    Put8(static_cast<uint8_t>(subtype << 4 | type << 2 | version));
    Put8(fc_flags);
    switch (type) {
      case 0: Management(subtype); break;
      case 1: Control(subtype); break;
      case 2: Data(subtype, fc_flags); break;
      default: Bytes(in_.ConsumeIntegralInRange<std::size_t>(0, 64)); break;
    }
    Trailers(fcs_present, fcs_invalid, tm);
    Damage();
    capacity =
        in_.PickValueInArray<std::size_t>({0, 1, 64, wlandec_check::kMinCapacity - 1, wlandec_check::kMinCapacity,
                                           wlandec_check::kMinCapacity + 1, 200, 512, 1000, 4096, 65535});
    if (in_.ConsumeBool()) capacity = in_.ConsumeIntegral<uint16_t>();
  }

 private:
  int PickKind() {
    switch (in_.ConsumeIntegralInRange(0, 15)) {
      case 0:
      case 1:
      case 2:
      case 3: return WLANDEC_KIND_PPI;
      case 4:
      case 5:
      case 6: return WLANDEC_KIND_RADIOTAP;
      case 7:
      case 8:
      case 9: return WLANDEC_KIND_METADATA;
      case 10:
      case 11:
      case 12:
      case 13: return WLANDEC_KIND_NONE;
      case 14: return 0;
      default: return in_.ConsumeIntegralInRange(5, 15);
    }
  }

  void Put8(uint8_t v) {
    if (frame.size() < kMaxFrame) frame.push_back(v);
  }
  void Put16(uint32_t v) {
    Put8(static_cast<uint8_t>(v));
    Put8(static_cast<uint8_t>(v >> 8));
  }
  void Put32(uint32_t v) {
    Put16(v & 0xFFFF);
    Put16(v >> 16);
  }
  void Put64(uint64_t v) {
    Put32(static_cast<uint32_t>(v));
    Put32(static_cast<uint32_t>(v >> 32));
  }
  // n bytes from the input, a pattern once the input runs dry.
  void Bytes(std::size_t n) {
    const std::vector<uint8_t> b = in_.ConsumeBytes<uint8_t>(n);
    for (uint8_t v : b) Put8(v);
    for (std::size_t i = b.size(); i < n; ++i) Put8(static_cast<uint8_t>(i * 37 + 11));
  }
  void Address() {
    switch (in_.ConsumeIntegralInRange(0, 3)) {
      case 0:
        for (uint8_t b : kBroadcast) Put8(b);
        break;
      case 1:
        for (uint8_t b : kMulticast) Put8(b);
        break;
      case 2:
        for (uint8_t b : kUnicast) Put8(b);
        break;
      default: Bytes(6); break;
    }
  }

  // PPI packet header with one 802.11-Common field, every FCS flag mix.
  void Ppi(bool* fcs_present, bool* fcs_invalid) {
    Put8(0);
    Put8(in_.ConsumeIntegralInRange(0, 7) == 0 ? in_.ConsumeIntegral<uint8_t>() : 0);
    Put16(in_.ConsumeIntegralInRange(0, 7) == 0 ? in_.ConsumeIntegral<uint16_t>() : 32);
    Put32(105);
    Put16(2);
    Put16(20);
    Put64(in_.ConsumeIntegral<uint64_t>());
    const uint16_t ppi_flags = in_.PickValueInArray<uint16_t>({0, 1, 2, 4, 5, 8, 15, 0xFFFF, 0x10});
    *fcs_present = (ppi_flags & 1) != 0;
    *fcs_invalid = (ppi_flags & 4) != 0;
    Put16(ppi_flags);
    Put16(in_.PickValueInArray<uint16_t>({2, 4, 11, 22, 108, 127, 128, 129, 130, 0xFFFF, 0}));
    Put16(in_.PickValueInArray<uint16_t>({2412, 2437, 2472, 2484, 2485, 5170, 5180, 5240, 5250, 5260,  5320,
                                          5500, 5700, 5745, 5765, 5785, 5805, 5825, 5830, 0,    0xFFFF}));
    Put16(in_.ConsumeIntegral<uint16_t>());
    Bytes(4);
  }
  // 26-byte Radiotap header: version, pad, length, present flags, TSFT,
  // flags, nine more bytes.
  void Radiotap() {
    Put8(0);
    Put8(0);
    Put16(in_.ConsumeIntegralInRange(0, 7) == 0 ? in_.ConsumeIntegral<uint16_t>() : 26);
    Put32(in_.ConsumeIntegral<uint32_t>());
    Put64(in_.ConsumeIntegral<uint64_t>());
    Bytes(10);
  }
  // 32-byte extensible-station receive metadata.
  void Metadata() {
    Put8(in_.ConsumeIntegral<uint8_t>());
    Put16(32);
    Bytes(29);
  }

  void Management(int subtype) {
    Put16(in_.ConsumeIntegral<uint16_t>());  // Duration
    Address();
    Address();
    Address();
    Put16(in_.ConsumeIntegral<uint16_t>());  // sequence control
    // Fixed fields in front of the elements, by subtype.
    static constexpr uint8_t kFixed[16] = {4, 6, 10, 6, 0, 12, 0, 0, 12, 0, 2, 6, 2, 0, 0, 0};
    std::size_t fixed = kFixed[subtype];
    if (in_.ConsumeIntegralInRange(0, 15) == 0) fixed = in_.ConsumeIntegralInRange<std::size_t>(0, 16);
    Bytes(fixed);
    Elements();
  }

  void Elements() {
    const int count = in_.ConsumeIntegralInRange(0, 40);
    std::size_t last_start = frame.size();
    for (int i = 0; i < count && !stopped_ && frame.size() < kMaxFrame; ++i) {
      last_start = frame.size();
      Element();
    }
    // Repeat the last element up to a chosen size: long lists, long texts,
    // rate lists beyond 22 and text cuts are reached this way.
    if (count > 0 && !stopped_ && in_.ConsumeIntegralInRange(0, 7) == 0) {
      const std::vector<uint8_t> last(frame.begin() + static_cast<std::ptrdiff_t>(last_start), frame.end());
      const std::size_t target = in_.PickValueInArray<std::size_t>({1024, 4096, 16384, kMaxFrame - 16, kMaxFrame});
      while (!last.empty() && frame.size() + last.size() <= target) frame.insert(frame.end(), last.begin(), last.end());
    }
  }

  void Element() {
    uint8_t id;
    int nominal;
    switch (in_.ConsumeIntegralInRange(0, 7)) {
      case 0:
        id = in_.PickValueInArray(kUnknown);
        nominal = 6;
        break;
      case 1:
        id = in_.ConsumeIntegral<uint8_t>();
        nominal = 8;
        break;
      default: {
        const KnownElement e = in_.PickValueInArray(kKnown);
        id = e.id;
        nominal = e.length;
      }
    }
    int length;
    switch (in_.ConsumeIntegralInRange(0, 9)) {
      case 0: length = nominal - 1; break;
      case 1: length = nominal + 1; break;
      case 2: length = 0; break;
      case 3: length = 255; break;
      case 4: length = in_.ConsumeIntegral<uint8_t>(); break;
      default: length = nominal; break;
    }
    if (length < 0) length = 0;
    if (length > 255) length = 255;
    Put8(id);
    Put8(static_cast<uint8_t>(length));
    // Overrunning: the Length promises more than the frame holds.
    const bool overrun = in_.ConsumeIntegralInRange(0, 15) == 0;
    const std::size_t present = overrun ? in_.ConsumeIntegralInRange<std::size_t>(0, static_cast<std::size_t>(length))
                                        : static_cast<std::size_t>(length);
    Content(id, present);
    if (overrun) Stop();
  }

  // Content with the counts and selectors the decoders branch on.
  void Content(uint8_t id, std::size_t n) {
    const std::size_t start = frame.size();
    if ((id == 48 || id == 68) && n >= 8 && in_.ConsumeBool()) {
      Put16(1);  // version
      const auto suites = [&] { return in_.PickValueInArray<uint16_t>({0, 1, 2, 4, 5, 0xFFFF}); };
      if (id == 48) {
        Put32(in_.PickValueInArray<uint32_t>({0x01AC0F00, 0x02AC0F00, 0x04AC0F00, 0x06AC0F00, 0x0201F250}));
        const uint16_t pairwise = suites();
        Put16(pairwise);
        for (int i = 0; i < (pairwise < 6 ? pairwise : 1); ++i) Put32(0x04AC0F00);
      }
      const uint16_t akms = suites();
      Put16(akms);
      for (int i = 0; i < (akms < 6 ? akms : 1); ++i)
        Put32(in_.PickValueInArray<uint32_t>({0x01AC0F00, 0x02AC0F00, 0x03AC0F00}));
    } else if (id == 221 && n >= 3) {
      Put32(in_.PickValueInArray<uint32_t>({0x01F25000, 0x02F25000, 0x04F25000, 0x04AC0F00, 0x027F0300, 0x33904C00}));
    } else if ((id == 38 || id == 39) && n >= 3) {
      Put8(in_.ConsumeIntegral<uint8_t>());  // token
      Put8(in_.ConsumeIntegral<uint8_t>());  // mode
      Put8(in_.PickValueInArray<uint8_t>({0, 1, 2, 3, 255}));
    } else if (id == 14 && n >= 2) {
      Put8(in_.ConsumeIntegral<uint8_t>());  // user priority
      Put8(in_.PickValueInArray<uint8_t>({0, 1, 2, 3, 4, 5, 255}));
    }
    const std::size_t written = frame.size() - start;
    if (written > n)
      frame.resize(start + n);
    else
      Bytes(n - written);
  }

  // Control frames: the fields after frame control by subtype.
  void Control(int subtype) {
    Put16(in_.ConsumeIntegral<uint16_t>());  // Duration / AID
    Address();
    switch (subtype) {
      case 7:  // control wrapper: carried frame control, HT control, then the carried frame
        Put16(in_.ConsumeIntegral<uint16_t>());
        Bytes(4);
        Bytes(in_.ConsumeIntegralInRange<std::size_t>(0, 24));
        break;
      case 8:    // Block Ack Request
      case 9: {  // Block Ack
        Address();
        const uint16_t control = in_.PickValueInArray<uint16_t>({0x0000, 0x0004, 0x0006, 0x0002, 0x1004, 0xF006});
        Put16(in_.ConsumeBool() ? control : in_.ConsumeIntegral<uint16_t>());
        Put16(in_.ConsumeIntegral<uint16_t>());  // starting sequence control
        if (subtype == 9) Bytes(in_.PickValueInArray<std::size_t>({128, 8, 0, 64, 132}));
        break;
      }
      case 10:
      case 11:
      case 14:
      case 15: Address(); break;
      default: break;
    }
    if (in_.ConsumeIntegralInRange(0, 7) == 0) Bytes(in_.ConsumeIntegralInRange<std::size_t>(0, 32));
  }

  // Data frames: three or four addresses, QoS control, HT control, payload.
  void Data(int subtype, uint8_t fc_flags) {
    Put16(in_.ConsumeIntegral<uint16_t>());
    Address();
    Address();
    Address();
    Put16(in_.ConsumeIntegral<uint16_t>());
    if ((fc_flags & 0x03) == 0x03) Address();
    if ((subtype & 0x08) != 0) Put16(in_.ConsumeIntegral<uint16_t>());
    if ((fc_flags & 0x80) != 0) Bytes(4);
    std::size_t payload = in_.ConsumeIntegralInRange<std::size_t>(0, 64);
    if (in_.ConsumeIntegralInRange(0, 15) == 0) payload = in_.ConsumeIntegralInRange<std::size_t>(0, kMaxFrame);
    Bytes(payload);
  }

  void Trailers(bool fcs_present, bool fcs_invalid, int trailer_mode) {
    if (stopped_) return;
    if (fcs_present || in_.ConsumeIntegralInRange(0, 7) == 0) Put32(in_.ConsumeIntegral<uint32_t>());
    if ((trailer_mode > 1 && fcs_invalid) || (trailer_mode > 2 && in_.ConsumeBool()) ||
        in_.ConsumeIntegralInRange(0, 7) == 0)
      Put32(in_.PickValueInArray<uint32_t>(
          {0, 1, 4, 5, 100, 1500, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, static_cast<uint32_t>(frame.size())}));
  }

  // Truncation or trailing junk, now and then.
  void Damage() {
    switch (in_.ConsumeIntegralInRange(0, 15)) {
      case 0: frame.resize(in_.ConsumeIntegralInRange<std::size_t>(0, frame.size())); break;
      case 1: Bytes(in_.ConsumeIntegralInRange<std::size_t>(1, 16)); break;
      case 2:  // one past what the library takes: refused whole
        while (frame.size() < kMaxFrame) frame.push_back(0xDD);
        frame.push_back(0xDD);
        break;
      default: break;
    }
  }

  // After an overrunning element nothing more is appended.
  void Stop() { stopped_ = true; }
  bool stopped_ = false;

  FuzzedDataProvider& in_;
};

// Writes the built frame as a raw input to path, or, when path ends in "/",
// to a file in that folder named by the input's FNV-1a hash.
void DumpRaw(const std::string& path, const Builder& b) {
  const std::vector<uint8_t> raw = wlandec_check::JoinRawInput(b.flags, b.capacity, b.frame);
  std::string file = path;
  if (!path.empty() && path.back() == '/') {
    uint64_t h = 0xCBF29CE484222325u;
    for (uint8_t v : raw) h = (h ^ v) * 0x100000001B3u;
    char name[17];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(h));
    file += name;
  }
  if (FILE* f = std::fopen(file.c_str(), "wb")) {
    std::fwrite(raw.data(), 1, raw.size(), f);
    std::fclose(f);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  Builder b(in);
  b.Build();
  if (const char* dump = std::getenv("WLANDEC_DUMP_RAW"); dump != nullptr) DumpRaw(dump, b);
  const auto length = static_cast<int32_t>(b.frame.size());
  static const uint8_t kNone[1] = {0};
  const uint8_t* bytes = b.frame.empty() ? kNone : b.frame.data();
  const std::string failure = wlandec_check::CheckFrame(b.flags, bytes, length, b.capacity, true);
  if (!failure.empty()) {
    std::fprintf(stderr, "flags 0x%X, %d bytes, capacity %zu: %s\n", static_cast<unsigned>(b.flags), length, b.capacity,
                 failure.c_str());
    std::abort();
  }
  return 0;
}

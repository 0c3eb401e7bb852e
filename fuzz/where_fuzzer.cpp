// The --where expression text: any bytes compile to a program or to a
// message of the form "where: LINE:BYTE: ..." (or the length limit's),
// never crash; a program tests frames of every column kind, some of whose
// values are missing, and an expression and its negation never both keep a
// frame.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "where.h"

namespace {

using wlandec::capture::WhereColumn;
using wlandec::capture::WhereColumns;
using wlandec::capture::WhereFilter;
using wlandec::capture::WhereKind;
using wlandec::capture::WhereLabel;
using wlandec::capture::WhereValue;

constexpr WhereLabel kLabels[] = {{0, "open"}, {1, "WPA2-Personal"}, {2, "OWE"}, {-7, "odd"}};

struct Entry {
  const char* name;
  WhereKind kind;
};
constexpr Entry kColumns[] = {
    {"i", WhereKind::kInt},     {"u", WhereKind::kUint},  {"b", WhereKind::kBool},
    {"m", WhereKind::kMac},     {"t", WhereKind::kText},  {"y", WhereKind::kBytes},
    {"time", WhereKind::kTime}, {"f", WhereKind::kFloat}, {"e", WhereKind::kEnum},
};
constexpr uint32_t kColumnCount = sizeof kColumns / sizeof kColumns[0];

// A frame: one 64-bit seed from which every value is drawn, and which
// columns it lacks.
struct Frame {
  uint64_t seed;
  uint32_t missing;  // bit per column
  uint8_t bytes[8];
};

class Columns : public WhereColumns {
 public:
  bool Find(std::string_view name, WhereColumn* column) const override {
    for (uint32_t k = 0; k < kColumnCount; ++k) {
      if (name != kColumns[k].name) continue;
      column->id = k;
      column->kind = kColumns[k].kind;
      column->labels = kLabels;
      column->label_count = sizeof kLabels / sizeof kLabels[0];
      return true;
    }
    return false;
  }
  bool Read(uint32_t id, const void* frame, WhereValue* v) const override {
    const auto& f = *static_cast<const Frame*>(frame);
    if (id >= kColumnCount) std::abort();
    v->i = static_cast<int64_t>(f.seed);
    v->u = kColumns[id].kind == WhereKind::kBool ? f.seed & 1 : f.seed;
    v->f = static_cast<double>(static_cast<int64_t>(f.seed)) / 7;
    v->bytes = f.bytes;
    v->size = kColumns[id].kind == WhereKind::kMac ? 6 : f.seed % 9;
    if (kColumns[id].kind == WhereKind::kEnum) v->i = static_cast<int64_t>(f.seed % 4) - 1;
    return ((f.missing >> id) & 1u) == 0;
  }
};

const Frame kFrames[] = {
    {0, 0, {}},
    {1, 0x1FF, {}},
    {static_cast<uint64_t>(-60), 0x0A5, {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}},
    {300, 0x15A, {'h', 'o', 'm', 'e', 0xFF, 0x00, '"', '\\'}},
    {1700000000000000000, 0, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}},
};

bool WellFormed(const std::string& error) {
  if (error.rfind("where: ", 0) != 0) return false;
  for (char c : error)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Columns columns;
  const std::string text(static_cast<const char*>(static_cast<const void*>(data)), size);
  WhereFilter filter;
  std::string error;
  if (!filter.Compile(text, columns, &error)) {
    if (!WellFormed(error)) {
      std::fprintf(stderr, "bad message: %s\n", error.c_str());
      std::abort();
    }
    if (filter.active()) std::abort();
    return 0;
  }
  WhereFilter negated;
  const bool both = negated.Compile("not (" + text + "\n)", columns, &error);
  for (const Frame& f : kFrames) {
    const bool kept = filter.Matches(&f);
    if (kept != filter.Matches(&f)) std::abort();
    if (both && kept && negated.Matches(&f)) {
      std::fprintf(stderr, "an expression and its negation both keep frame %llu\n",
                   static_cast<unsigned long long>(f.seed));
      std::abort();
    }
  }
  return 0;
}

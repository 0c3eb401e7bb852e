// A frame filter over named columns (--where): terms such as
// `signal > -60` or `security in {OWE, "WPA3-Personal"}` joined by and, or,
// not and parentheses, compiled once into a flat program and then tested on
// any number of frames, on any number of threads, without allocating.
//
//   expression := disjunction
//   disjunction := conjunction { ("or" | "||") conjunction }
//   conjunction := negation { ("and" | "&&") negation }
//   negation   := ("not" | "!") negation | "(" expression ")" | "exists" COLUMN | term
//   term       := COLUMN OP VALUE | COLUMN "in" "{" VALUE { [","] VALUE } "}"
//   OP         := "==" | "!=" | "<" | "<=" | ">" | ">=" | "contains"
//   VALUE      := a word (-60, 0x10, aa:bb:cc:dd:ee:ff, WPA2-Personal, true)
//               | "text" or 'text' with \\ \" \' \n \r \t \0 and \xHH escapes
//
// A value is read by the kind of its column: integers (decimal or 0x hex),
// numbers with a fraction for float columns, seconds since 1970 (with a
// fraction) for times, MAC addresses as six hex pairs split by ':' or '-',
// text and bytes as the exact bytes (contains: a run of them), enumerations
// by label (ASCII case ignored; contains: every label holding the text) or by
// their code, bools as true/false or 1/0. Ordering (<, <=, >, >=) is for
// numbers, times, text and bytes (bytewise), not for MACs, bools or labels.
//
// A column a frame does not have (missing, NA) is unknown, as SQL's NULL:
// every comparison with it is unknown, `not` of unknown is unknown, `and`
// and `or` follow Kleene's rules (false and unknown is false, true or
// unknown is true), and a frame is kept only when the whole expression is
// true. So `signal != -60` and `not signal == -60` both leave out frames
// without a signal; `exists signal` tests for one (never unknown).
//
// Messages name the place ("where: 1:17: unknown column 'sgnal'"): the
// line and the byte of the line, from 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wlandec::capture {

enum class WhereKind : uint8_t {
  kInt = 0,    // WhereValue::i
  kUint = 1,   // WhereValue::u
  kBool = 2,   // WhereValue::u, 0 or 1
  kMac = 3,    // WhereValue::bytes, 6 of them
  kText = 4,   // WhereValue::bytes and size
  kBytes = 5,  // WhereValue::bytes and size
  kTime = 6,   // WhereValue::i, ns since 1970
  kFloat = 7,  // WhereValue::f (NaN: missing)
  kEnum = 8,   // WhereValue::i, one of the column's label codes
};

struct WhereLabel {
  int64_t code;
  std::string_view label;
};

// What the filter knows of a column once it has found it by name.
struct WhereColumn {
  uint32_t id = 0;  // handed back to WhereColumns::Read
  WhereKind kind = WhereKind::kInt;
  const WhereLabel* labels = nullptr;  // kEnum: every label, with its code
  std::size_t label_count = 0;
};

// One frame's value of one column, as WhereColumns::Read fills it. bytes
// point into the frame (or the reader's own storage) and need to stay valid
// only until the next Read.
struct WhereValue {
  int64_t i = 0;
  uint64_t u = 0;
  double f = 0;
  const uint8_t* bytes = nullptr;
  std::size_t size = 0;
};

// The columns a filter may name, and a reader of their values from a frame
// (whatever the caller's frame is: a row, a row with its SSID, ...). Read
// runs on the threads that test frames, at the same time.
class WhereColumns {
 public:
  // The column called name; false when there is none.
  virtual bool Find(std::string_view name, WhereColumn* column) const = 0;
  // The column's value in the frame; false when the frame has none.
  virtual bool Read(uint32_t id, const void* frame, WhereValue* value) const = 0;
  // Why a column Find does not give cannot be tested, for the message; ""
  // when there is no such column.
  virtual std::string Untestable(std::string_view /*name*/) const { return ""; }
  virtual ~WhereColumns() = default;
};

class WhereFilter {
 public:
  // The longest expression, and how deeply parentheses and `not` may nest.
  static constexpr std::size_t kMaxText = 65536;
  static constexpr int kMaxDepth = 64;

  // Compiles text over columns, which must outlive the filter; false with
  // the message in *error (the filter then keeps no expression). An empty
  // filter (never compiled) keeps every frame.
  bool Compile(std::string_view text, const WhereColumns& columns, std::string* error);
  bool active() const { return !nodes_.empty(); }
  // The expression is true of the frame.
  bool Matches(const void* frame) const;

  enum class Op : uint8_t { kAnd, kOr, kNot, kExists, kEq, kNe, kLt, kLe, kGt, kGe, kIn, kContains };
  // One node of the program, after the nodes of its operands (the root is
  // the last). And, or: the nodes listed at operands_[a, a + b); not: node
  // a. Comparisons and exists: the column, and constants [a, a + b).
  struct Node {
    Op op;
    WhereKind kind;
    uint32_t column;
    uint32_t a;
    uint32_t b;
  };
  // A value of the expression: an integer (i or u by the column's kind), a
  // number, or a run of the byte pool.
  struct Constant {
    int64_t i;
    uint64_t u;
    double f;
    uint32_t offset;
    uint32_t size;
  };

 private:
  class Parser;
  enum Truth : uint8_t { kFalse = 0, kUnknown = 1, kTrue = 2 };
  Truth Eval(uint32_t node, const void* frame) const;
  Truth Compare(const Node& n, const void* frame) const;

  const WhereColumns* columns_ = nullptr;
  std::vector<Node> nodes_;  // the root last
  std::vector<uint32_t> operands_;
  std::vector<Constant> constants_;
  std::string pool_;
};

}  // namespace wlandec::capture

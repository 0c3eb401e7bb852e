#include "where.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace wlandec::capture {
namespace {

using Op = WhereFilter::Op;

// ---- tokens ----------------------------------------------------------------

enum class Tok : uint8_t { kEnd, kWord, kText, kLParen, kRParen, kLBrace, kRBrace, kComma, kOp, kAnd, kOr, kNot };

struct Token {
  Tok type = Tok::kEnd;
  Op op = Op::kEq;
  std::size_t offset = 0;  // of its first byte in the expression
  std::string text;        // a word's bytes, or a quoted text's after its escapes
};

// The symbols, longest first where one is the start of another.
struct Symbol {
  std::string_view spelling;
  Tok type;
  Op op;
};
constexpr Symbol kSymbols[] = {
    {"==", Tok::kOp, Op::kEq},    {"!=", Tok::kOp, Op::kNe},    {"<=", Tok::kOp, Op::kLe},
    {">=", Tok::kOp, Op::kGe},    {"&&", Tok::kAnd, Op::kAnd},  {"||", Tok::kOr, Op::kOr},
    {"<", Tok::kOp, Op::kLt},     {">", Tok::kOp, Op::kGt},     {"!", Tok::kNot, Op::kNot},
    {"(", Tok::kLParen, Op::kEq}, {")", Tok::kRParen, Op::kEq}, {"{", Tok::kLBrace, Op::kEq},
    {"}", Tok::kRBrace, Op::kEq}, {",", Tok::kComma, Op::kEq},
};

// Words that are keywords where an operator or a term may start (a value
// may still be spelt like one).
struct Keyword {
  std::string_view spelling;
  Tok type;
  Op op;
};
constexpr Keyword kKeywords[] = {
    {"and", Tok::kAnd, Op::kAnd},          {"or", Tok::kOr, Op::kOr}, {"not", Tok::kNot, Op::kNot},
    {"contains", Tok::kOp, Op::kContains}, {"in", Tok::kOp, Op::kIn},
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
// A word runs up to a space, a quote or a byte that starts a symbol.
bool EndsWord(char c) { return IsSpace(c) || std::strchr("()[]{},\"'=!<>&|", c) != nullptr || c == '\0'; }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}
bool ContainsIgnoringCase(std::string_view haystack, std::string_view needle) {
  if (needle.size() > haystack.size()) return false;
  for (std::size_t i = 0; i + needle.size() <= haystack.size(); ++i)
    if (SameIgnoringCase(haystack.substr(i, needle.size()), needle)) return true;
  return false;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Bytes of the expression in a message: printable ASCII as it is, the rest
// as \xHH, at most 40 of them.
std::string Shown(std::string_view bytes) {
  constexpr std::size_t kShown = 40;
  std::string out;
  for (std::size_t i = 0; i < bytes.size() && i < kShown; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  if (bytes.size() > kShown) out += "...";
  return out;
}

constexpr const char* kKindNames[] = {
    "an integer", "an unsigned integer", "a bool", "a MAC address", "text", "bytes", "a time",
    "a number",   "an enumeration",
};
static_assert(sizeof kKindNames / sizeof kKindNames[0] == static_cast<std::size_t>(WhereKind::kEnum) + 1,
              "a name per kind");
const char* KindName(WhereKind kind) { return kKindNames[static_cast<std::size_t>(kind)]; }

constexpr const char* kOpNames[] = {"and", "or", "not", "exists", "==", "!=", "<", "<=", ">", ">=", "in", "contains"};
static_assert(sizeof kOpNames / sizeof kOpNames[0] == static_cast<std::size_t>(Op::kContains) + 1, "a name per op");
const char* OpName(Op op) { return kOpNames[static_cast<std::size_t>(op)]; }

bool Ordering(Op op) { return op == Op::kLt || op == Op::kLe || op == Op::kGt || op == Op::kGe; }
bool Ordered(WhereKind k) {
  return k == WhereKind::kInt || k == WhereKind::kUint || k == WhereKind::kFloat || k == WhereKind::kTime ||
         k == WhereKind::kText || k == WhereKind::kBytes;
}
bool Searchable(WhereKind k) { return k == WhereKind::kText || k == WhereKind::kBytes || k == WhereKind::kEnum; }

// ---- literals --------------------------------------------------------------

// [+-] digits, or [+-] 0x hexdigits: the sign and the magnitude.
bool ParseInteger(std::string_view s, bool* negative, uint64_t* magnitude) {
  *negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    *negative = s[0] == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  if (s.empty()) return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *magnitude, base);
  return ec == std::errc() && end == s.data() + s.size();
}

bool ParseSigned(std::string_view s, int64_t* out) {
  bool negative = false;
  uint64_t m = 0;
  if (!ParseInteger(s, &negative, &m)) return false;
  constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  if (m > kMax + (negative ? 1 : 0)) return false;
  *out = negative ? static_cast<int64_t>(0 - m) : static_cast<int64_t>(m);
  return true;
}

bool ParseUnsigned(std::string_view s, uint64_t* out) {
  bool negative = false;
  if (!ParseInteger(s, &negative, out)) return false;
  return !negative || *out == 0;
}

bool ParseFloat(std::string_view s, double* out) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *out, std::chars_format::general);
  return ec == std::errc() && end == s.data() + s.size() && std::isfinite(*out);
}

// [+-] seconds [. up to nine digits], as ns since 1970.
bool ParseTime(std::string_view s, int64_t* ns) {
  const std::size_t dot = s.find('.');
  std::string_view whole = s.substr(0, dot);
  std::string_view fraction = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
  constexpr std::size_t kDigits = 9;
  if (fraction.size() > kDigits) return false;
  const bool negative = !whole.empty() && whole[0] == '-';
  if (!whole.empty() && (whole[0] == '-' || whole[0] == '+')) whole.remove_prefix(1);
  if (whole.empty() && fraction.empty()) return false;
  uint64_t seconds = 0;
  if (!whole.empty()) {
    const auto [end, ec] = std::from_chars(whole.data(), whole.data() + whole.size(), seconds);
    if (ec != std::errc() || end != whole.data() + whole.size()) return false;
  }
  uint64_t part = 0;
  for (std::size_t i = 0; i < kDigits; ++i) {
    const char c = i < fraction.size() ? fraction[i] : '0';
    if (c < '0' || c > '9') return false;
    part = part * 10 + static_cast<uint64_t>(c - '0');
  }
  constexpr uint64_t kNsPerSecond = 1000000000;
  constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  if (seconds > (kMax - part) / kNsPerSecond) return false;
  const uint64_t total = seconds * kNsPerSecond + part;
  *ns = negative ? -static_cast<int64_t>(total) : static_cast<int64_t>(total);
  return true;
}

// Six hex pairs split by ':' (or all by '-').
bool ParseMac(std::string_view s, uint8_t mac[6]) {
  constexpr std::size_t kText = 17;
  if (s.size() != kText) return false;
  const char split = s[2];
  if (split != ':' && split != '-') return false;
  for (std::size_t i = 0; i < 6; ++i) {
    const int hi = HexDigit(s[i * 3]);
    const int lo = HexDigit(s[i * 3 + 1]);
    if (hi < 0 || lo < 0 || (i < 5 && s[i * 3 + 2] != split)) return false;
    mac[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  return true;
}

bool ParseBool(std::string_view s, uint64_t* out) {
  if (SameIgnoringCase(s, "true") || s == "1") {
    *out = 1;
    return true;
  }
  if (SameIgnoringCase(s, "false") || s == "0") {
    *out = 0;
    return true;
  }
  return false;
}

}  // namespace

// ---- the parser ------------------------------------------------------------

class WhereFilter::Parser {
 public:
  Parser(std::string_view text, const WhereColumns& columns, WhereFilter* out)
      : text_(text), columns_(columns), out_(out) {}

  bool Run(std::string* error) {
    if (!Advance()) return Fail(error);
    if (token_.type == Tok::kEnd) {
      message_ = "the expression is empty";
      at_ = 0;
      return Fail(error);
    }
    uint32_t root = 0;
    if (!Disjunction(0, &root)) return Fail(error);
    if (token_.type != Tok::kEnd) {
      Expected("'and', 'or' or the end");
      return Fail(error);
    }
    return true;
  }

 private:
  // ---- lexing

  bool Advance() {
    std::size_t p = pos_;
    while (p < text_.size() && IsSpace(text_[p])) ++p;
    token_ = Token();
    token_.offset = p;
    if (p == text_.size()) {
      pos_ = p;
      return true;
    }
    const char c = text_[p];
    if (c == '"' || c == '\'') return LexText(p);
    for (const Symbol& s : kSymbols) {
      if (text_.compare(p, s.spelling.size(), s.spelling) == 0) {
        token_.type = s.type;
        token_.op = s.op;
        token_.text = std::string(s.spelling);
        pos_ = p + s.spelling.size();
        return true;
      }
    }
    std::size_t end = p;
    while (end < text_.size() && !EndsWord(text_[end])) ++end;
    if (end == p) {
      // '=', '&', '|' or '[' alone.
      message_ = "unexpected '" + Shown(text_.substr(p, 1)) + "'";
      at_ = p;
      return false;
    }
    token_.type = Tok::kWord;
    token_.text = std::string(text_.substr(p, end - p));
    for (const Keyword& k : kKeywords) {
      if (token_.text == k.spelling) {
        token_.type = k.type;
        token_.op = k.op;
      }
    }
    pos_ = end;
    return true;
  }

  bool LexText(std::size_t start) {
    const char quote = text_[start];
    std::size_t p = start + 1;
    token_.type = Tok::kText;
    while (true) {
      if (p >= text_.size()) {
        message_ = "text without its closing quote";
        at_ = start;
        return false;
      }
      const char c = text_[p];
      if (c == quote) break;
      if (c != '\\') {
        token_.text += c;
        ++p;
        continue;
      }
      const char e = p + 1 < text_.size() ? text_[p + 1] : '\0';
      constexpr std::string_view kFrom = "\\\"'nrt0";
      constexpr std::string_view kTo{"\\\"'\n\r\t\0", 7};
      const std::size_t simple = kFrom.find(e);
      if (e != '\0' && simple != std::string_view::npos) {
        token_.text += kTo[simple];
        p += 2;
        continue;
      }
      if (e == 'x' && p + 3 < text_.size() && HexDigit(text_[p + 2]) >= 0 && HexDigit(text_[p + 3]) >= 0) {
        token_.text += static_cast<char>(HexDigit(text_[p + 2]) << 4 | HexDigit(text_[p + 3]));
        p += 4;
        continue;
      }
      message_ = "unknown escape '\\" + Shown(text_.substr(p + 1, 1)) + "' (\\\\ \\\" \\' \\n \\r \\t \\0 \\xHH)";
      at_ = p;
      return false;
    }
    pos_ = p + 1;
    return true;
  }

  // ---- grammar

  // A run of terms joined by one operator is one node of all of them, so
  // that testing a frame recurses only as deep as the parentheses nest.
  bool Disjunction(int depth, uint32_t* node) {
    std::vector<uint32_t> operands;
    do {
      if (!operands.empty() && !Advance()) return false;
      if (!Conjunction(depth, node)) return false;
      operands.push_back(*node);
    } while (token_.type == Tok::kOr);
    if (operands.size() > 1) *node = PushJoined(Op::kOr, operands);
    return true;
  }

  bool Conjunction(int depth, uint32_t* node) {
    std::vector<uint32_t> operands;
    do {
      if (!operands.empty() && !Advance()) return false;
      if (!Negation(depth, node)) return false;
      operands.push_back(*node);
    } while (token_.type == Tok::kAnd);
    if (operands.size() > 1) *node = PushJoined(Op::kAnd, operands);
    return true;
  }

  uint32_t PushJoined(Op op, const std::vector<uint32_t>& operands) {
    const auto first = static_cast<uint32_t>(out_->operands_.size());
    out_->operands_.insert(out_->operands_.end(), operands.begin(), operands.end());
    return Push({op, WhereKind::kBool, 0, first, static_cast<uint32_t>(operands.size())});
  }

  bool Negation(int depth, uint32_t* node) {
    if (depth >= kMaxDepth) {
      message_ = "nested more than " + std::to_string(kMaxDepth) + " deep";
      at_ = token_.offset;
      return false;
    }
    if (token_.type == Tok::kNot) {
      if (!Advance() || !Negation(depth + 1, node)) return false;
      *node = Push({Op::kNot, WhereKind::kBool, 0, *node, 0});
      return true;
    }
    if (token_.type == Tok::kLParen) {
      const std::size_t open = token_.offset;
      if (!Advance() || !Disjunction(depth + 1, node)) return false;
      if (token_.type != Tok::kRParen) {
        Expected("')' to close the '(' at " + Place(open));
        return false;
      }
      return Advance();
    }
    if (token_.type == Tok::kWord && token_.text == "exists") {
      if (!Advance()) return false;
      WhereColumn column;
      if (!Column(&column)) return false;
      *node = Push({Op::kExists, column.kind, column.id, 0, 0});
      return Advance();
    }
    return Term(node);
  }

  bool Term(uint32_t* node) {
    WhereColumn column;
    if (!Column(&column)) return false;
    const std::string name = token_.text;
    if (!Advance()) return false;
    if (token_.type != Tok::kOp) {
      Expected("an operator after '" + Shown(name) + "' (== != < <= > >= contains in)");
      return false;
    }
    Op op = token_.op;
    const std::size_t op_at = token_.offset;
    if (Ordering(op) && !Ordered(column.kind)) {
      message_ = "'" + Shown(name) + "' is " + KindName(column.kind) + ": " + OpName(op) + " does not apply";
      at_ = op_at;
      return false;
    }
    if (op == Op::kContains && !Searchable(column.kind)) {
      message_ = "'" + Shown(name) + "' is " + KindName(column.kind) + ": contains takes text, bytes or labels";
      at_ = op_at;
      return false;
    }
    if (!Advance()) return false;
    const auto first = static_cast<uint32_t>(out_->constants_.size());
    if (op == Op::kIn) {
      if (token_.type != Tok::kLBrace) {
        Expected("'{' after 'in'");
        return false;
      }
      if (!Advance()) return false;
      while (token_.type != Tok::kRBrace) {
        if (!Value(name, column, Op::kIn) || !Advance()) return false;
        if (token_.type == Tok::kComma && !Advance()) return false;
      }
      if (out_->constants_.size() == first) {
        message_ = "'in' takes at least one value";
        at_ = token_.offset;
        return false;
      }
    } else if (!Value(name, column, op)) {
      return false;
    }
    // An enumeration's contains is the set of labels that hold the text.
    if (op == Op::kContains && column.kind == WhereKind::kEnum) op = Op::kIn;
    const auto count = static_cast<uint32_t>(out_->constants_.size() - first);
    *node = Push({op, column.kind, column.id, first, count});
    return Advance();
  }

  // The current token as a column name.
  bool Column(WhereColumn* column) {
    if (token_.type != Tok::kWord) {
      Expected("a column name");
      return false;
    }
    if (!columns_.Find(token_.text, column)) {
      const std::string why = columns_.Untestable(token_.text);
      message_ = why.empty() ? "unknown column '" + Shown(token_.text) + "'"
                             : "column '" + Shown(token_.text) + "' cannot be tested: " + why;
      at_ = token_.offset;
      return false;
    }
    return true;
  }

  // The current token as a value of the column (constants added).
  bool Value(const std::string& name, const WhereColumn& column, Op op) {
    if (token_.type != Tok::kWord && token_.type != Tok::kText && token_.type != Tok::kAnd && token_.type != Tok::kOr &&
        token_.type != Tok::kNot && !(token_.type == Tok::kOp && IsKeyword())) {
      Expected(std::string("a value after '") + (op == Op::kIn ? "{" : OpName(op)) + "'");
      return false;
    }
    const std::string& s = token_.text;
    Constant c{};
    bool ok = false;
    switch (column.kind) {
      case WhereKind::kInt: ok = ParseSigned(s, &c.i); break;
      case WhereKind::kUint: ok = ParseUnsigned(s, &c.u); break;
      case WhereKind::kBool: ok = ParseBool(s, &c.u); break;
      case WhereKind::kTime: ok = ParseTime(s, &c.i); break;
      case WhereKind::kFloat: ok = ParseFloat(s, &c.f); break;
      case WhereKind::kMac: {
        uint8_t mac[6];
        ok = ParseMac(s, mac);
        if (ok) c = Bytes(std::string_view(static_cast<const char*>(static_cast<const void*>(mac)), sizeof mac));
        break;
      }
      case WhereKind::kText:
      case WhereKind::kBytes:
        c = Bytes(s);
        ok = true;
        break;
      case WhereKind::kEnum: return Label(name, column, op);
    }
    if (!ok) {
      message_ = "'" + Shown(name) + "' is " + KindName(column.kind) + ": '" + Shown(s) + "' is not one";
      at_ = token_.offset;
      return false;
    }
    out_->constants_.push_back(c);
    return true;
  }

  bool IsKeyword() const {
    return std::any_of(std::begin(kKeywords), std::end(kKeywords),
                       [&](const Keyword& k) { return k.spelling == token_.text; });
  }

  // An enumeration's value: a label (case ignored), every label holding the
  // text (contains), or a code.
  bool Label(const std::string& name, const WhereColumn& column, Op op) {
    const std::string& s = token_.text;
    bool found = false;
    for (std::size_t i = 0; i < column.label_count; ++i) {
      const WhereLabel& l = column.labels[i];
      const bool match = op == Op::kContains ? ContainsIgnoringCase(l.label, s) : SameIgnoringCase(l.label, s);
      if (!match) continue;
      Constant c{};
      c.i = l.code;
      out_->constants_.push_back(c);
      found = true;
      if (op != Op::kContains) break;
    }
    if (found) return true;
    Constant c{};
    if (op != Op::kContains && ParseSigned(s, &c.i)) {
      out_->constants_.push_back(c);
      return true;
    }
    std::string labels;
    for (std::size_t i = 0; i < column.label_count; ++i) labels += (i == 0 ? "" : ", ") + Shown(column.labels[i].label);
    message_ = "'" + Shown(name) + "' has no label " + (op == Op::kContains ? "containing '" : "'") + Shown(s) + "' (" +
               labels + ")";
    at_ = token_.offset;
    return false;
  }

  Constant Bytes(std::string_view bytes) {
    Constant c{};
    c.offset = static_cast<uint32_t>(out_->pool_.size());
    c.size = static_cast<uint32_t>(bytes.size());
    out_->pool_.append(bytes);
    return c;
  }

  uint32_t Push(const Node& n) {
    out_->nodes_.push_back(n);
    return static_cast<uint32_t>(out_->nodes_.size() - 1);
  }

  void Expected(const std::string& what) {
    message_ = "expected " + what + ", found " +
               (token_.type == Tok::kEnd ? std::string("the end") : "'" + Shown(token_.text) + "'");
    at_ = token_.offset;
  }

  // Line and byte of the line, from 1.
  std::string Place(std::size_t offset) const {
    std::size_t line = 1;
    std::size_t start = 0;
    for (std::size_t i = 0; i < offset && i < text_.size(); ++i) {
      if (text_[i] == '\n') {
        ++line;
        start = i + 1;
      }
    }
    return std::to_string(line) + ":" + std::to_string(offset - start + 1);
  }

  bool Fail(std::string* error) const {
    *error = "where: " + Place(at_) + ": " + message_;
    return false;
  }

  std::string_view text_;
  const WhereColumns& columns_;
  WhereFilter* out_;
  std::size_t pos_ = 0;
  Token token_;
  std::string message_;
  std::size_t at_ = 0;
};

bool WhereFilter::Compile(std::string_view text, const WhereColumns& columns, std::string* error) {
  *this = WhereFilter();
  if (text.size() > kMaxText) {
    *error = "where: the expression is longer than " + std::to_string(kMaxText) + " bytes";
    return false;
  }
  Parser parser(text, columns, this);
  if (!parser.Run(error)) {
    *this = WhereFilter();
    return false;
  }
  columns_ = &columns;
  return true;
}

bool WhereFilter::Matches(const void* frame) const {
  if (nodes_.empty()) return true;
  return Eval(static_cast<uint32_t>(nodes_.size() - 1), frame) == kTrue;
}

// Kleene's logic on false < unknown < true: and is the least, or the
// greatest, not the mirror.
WhereFilter::Truth WhereFilter::Eval(uint32_t node, const void* frame) const {
  const Node& n = nodes_[node];
  switch (n.op) {
    case Op::kAnd: {
      Truth all = kTrue;
      for (uint32_t k = 0; k < n.b && all != kFalse; ++k) all = std::min(all, Eval(operands_[n.a + k], frame));
      return all;
    }
    case Op::kOr: {
      Truth any = kFalse;
      for (uint32_t k = 0; k < n.b && any != kTrue; ++k) any = std::max(any, Eval(operands_[n.a + k], frame));
      return any;
    }
    case Op::kNot: return static_cast<Truth>(kTrue - Eval(n.a, frame));
    case Op::kExists: {
      WhereValue v;
      return columns_->Read(n.column, frame, &v) ? kTrue : kFalse;
    }
    default: return Compare(n, frame);
  }
}

namespace {

// -1, 0, 1 as the frame's value is below, equal to or above the constant.
template <class T>
int Order(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

int OrderBytes(const uint8_t* a, std::size_t an, const char* b, std::size_t bn) {
  const std::size_t n = std::min(an, bn);
  const int c = n == 0 ? 0 : std::memcmp(a, b, n);
  if (c != 0) return c < 0 ? -1 : 1;
  return Order(an, bn);
}

}  // namespace

WhereFilter::Truth WhereFilter::Compare(const Node& n, const void* frame) const {
  WhereValue v;
  if (!columns_->Read(n.column, frame, &v)) return kUnknown;
  if (n.kind == WhereKind::kFloat && std::isnan(v.f)) return kUnknown;
  const bool bytes = n.kind == WhereKind::kMac || n.kind == WhereKind::kText || n.kind == WhereKind::kBytes;
  if (bytes && v.bytes == nullptr) v.size = 0;
  if (n.kind == WhereKind::kMac && v.size != 6) return kUnknown;
  const Constant* constants = constants_.data() + n.a;
  if (n.op == Op::kContains) {
    const Constant& c = constants[0];
    const std::string_view haystack(static_cast<const char*>(static_cast<const void*>(v.bytes)), v.size);
    return haystack.find(std::string_view(pool_.data() + c.offset, c.size)) != std::string_view::npos ? kTrue : kFalse;
  }
  bool equal = false;
  int order = 0;
  for (uint32_t k = 0; k < n.b && !equal; ++k) {
    const Constant& c = constants[k];
    switch (n.kind) {
      case WhereKind::kInt:
      case WhereKind::kTime:
      case WhereKind::kEnum: order = Order(v.i, c.i); break;
      case WhereKind::kUint:
      case WhereKind::kBool: order = Order(v.u, c.u); break;
      case WhereKind::kFloat: order = Order(v.f, c.f); break;
      case WhereKind::kMac:
      case WhereKind::kText:
      case WhereKind::kBytes: order = OrderBytes(v.bytes, v.size, pool_.data() + c.offset, c.size); break;
    }
    equal = order == 0;
  }
  bool result = false;
  switch (n.op) {
    case Op::kEq:
    case Op::kIn: result = equal; break;
    case Op::kNe: result = !equal; break;
    case Op::kLt: result = order < 0; break;
    case Op::kLe: result = order <= 0; break;
    case Op::kGt: result = order > 0; break;
    case Op::kGe: result = order >= 0; break;
    default: break;
  }
  return result ? kTrue : kFalse;
}

}  // namespace wlandec::capture

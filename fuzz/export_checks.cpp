// The checks declared in export_checks.h; no coverage instrumentation in the
// fuzz builds (see fuzz/CMakeLists.txt).
#include "export_checks.h"

#include <cstring>

namespace wlandec_check {
namespace {

// Taking unsigned char keeps bytes from 0x80 up positive, so they fall outside these ranges and
// tag names stay pure ASCII.
bool NameStart(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool NameChar(unsigned char c) { return NameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-'; }

// Accepts an ASCII subset of XML names: a colon or a non-ASCII letter is refused. The empty test
// must come first because name[0] is read right after it.
bool ValidName(std::string_view name) {
  if (name.empty() || !NameStart(static_cast<unsigned char>(name[0]))) return false;
  for (char c : name)
    if (!NameChar(static_cast<unsigned char>(c))) return false;
  return true;
}

// Length of the well-formed UTF-8 sequence of an XML character at s, or 0.
std::size_t XmlUtf8(std::string_view s) {
  // Needs a non-empty view; CheckValue passes the rest of the value from a position that is still
  // inside it.
  const auto b0 = static_cast<unsigned char>(s[0]);
  std::size_t len;
  uint32_t cp;
  // C0 and C1 are left out because they could only encode values below 0x80, which have a one-byte
  // form. Leads above F4 would go past 0x10FFFF.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    cp = b0 & 0x1Fu;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    cp = b0 & 0x0Fu;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    cp = b0 & 0x07u;
  } else {
    return 0;
  }
  // Must precede the loop, which reads len bytes: a sequence cut off by the end of the value is
  // malformed.
  if (len > s.size()) return 0;
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits. E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    cp = (cp << 6) | (b & 0x3Fu);
  }
  // Smallest code point for each length, indexed by len, so overlong forms fail: E0 80 80 decodes
  // to 0, below the 0x800 a three-byte form needs. ED A0 80 passes that test but decodes to
  // 0xD800, a surrogate, and fails on the range after it.
  static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF) return 0;
  return len;
}

// Character data of a field line: XML characters only, "<" never, "&" only
// as one of the predefined entities.
std::string CheckValue(std::string_view v) {
  // The loop header has no increment: each accepting branch advances i by the whole unit it
  // recognised, so an entity or a multi-byte character is never re-examined from its middle.
  for (std::size_t i = 0; i < v.size();) {
    const auto c = static_cast<unsigned char>(v[i]);
    if (c == '<') return "unescaped '<' in a value";
    if (c == '&') {
      static constexpr std::string_view kEntities[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"};
      std::size_t len = 0;
      // The semicolon is part of each entry, so no entity is a prefix of another and at most one
      // matches. Near the end substr returns a shorter view, which simply compares unequal.
      for (std::string_view e : kEntities)
        if (v.substr(i, e.size()) == e) len = e.size();
      if (len == 0) return "'&' that starts no entity in a value";
      i += len;
    } else if (c < 0x20) {
      // Stricter than XML itself: tab and carriage return are refused too. A line feed cannot get
      // here, since the callers split the text at line feeds.
      return "control character " + std::to_string(c) + " in a value";
    } else if (c < 0x80) {
      ++i;
    } else {
      const std::size_t len = XmlUtf8(v.substr(i));
      if (len == 0) return "byte " + std::to_string(c) + " that is no well-formed UTF-8 XML character";
      i += len;
    }
  }
  return {};
}

// Result of ParseLine. Both views point into the parsed text and are valid only as long as it is;
// value stays empty for opening and closing lines.
struct Line {
  enum Kind { kOpen, kClose, kField } kind;
  std::string_view name;
  std::string_view value;
};

// Splits one line (without its line feed) into its form; false when it is
// none of the three line forms.
bool ParseLine(std::string_view line, Line* out, std::string* error) {
  // Three characters are the shortest possible tag. The minimum also makes line[1] readable and
  // keeps size() - 3 in the closing branch from wrapping; "</>" then yields an empty name, which
  // ValidName refuses.
  if (line.size() < 3 || line[0] != '<') {
    *error = "line is not a tag line";
    return false;
  }
  if (line[1] == '/') {
    if (line.back() != '>') {
      *error = "closing line does not end with '>'";
      return false;
    }
    *out = {Line::kClose, line.substr(2, line.size() - 3), {}};
  } else {
    // The first '>' ends the opening tag. Later ones may belong to the value, where a bare '>' is
    // allowed, so the closing tag is located from the end of the line instead.
    const std::size_t gt = line.find('>');
    if (gt == std::string_view::npos) {
      *error = "opening tag without '>'";
      return false;
    }
    const std::string_view name = line.substr(1, gt - 1);
    if (gt + 1 == line.size()) {
      *out = {Line::kOpen, name, {}};
    } else {
      const std::string_view rest = line.substr(gt + 1);
      // The closing tag is the name plus "</" and ">". For <Ab>xy</Ab> the name has 2 characters,
      // close_size is 5 and rest has 7, so "</" is expected at 2, the name at 4, and the value is
      // the first 2 characters.
      const std::size_t close_size = name.size() + 3;
      // The size comparison has to come first: with a shorter rest the subtraction would wrap and
      // substr would throw.
      if (rest.size() < close_size || rest.substr(rest.size() - close_size, 2) != "</" ||
          rest.substr(rest.size() - name.size() - 1, name.size()) != name || rest.back() != '>') {
        *error = "field line not closed by its own tag";
        return false;
      }
      *out = {Line::kField, name, rest.substr(0, rest.size() - close_size)};
      if (std::string v = CheckValue(out->value); !v.empty()) {
        *error = v;
        return false;
      }
    }
  }
  // Checked last, for all three forms. As everything up to '>' counts as the name, this is also
  // what refuses attributes and self-closing tags: "<a/>" gives the name "a/".
  if (!ValidName(out->name)) {
    *error = "invalid tag name";
    return false;
  }
  return true;
}

// Quotes the line starting at the given offset for an error message, shortened to 160 characters
// so that a huge value does not flood the output.
std::string Where(std::string_view text, std::size_t at) {
  const std::size_t end = text.find('\n', at);
  std::string line(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
  if (line.size() > 160) line = line.substr(0, 160) + "...";
  return " at offset " + std::to_string(at) + ": \"" + line + "\"";
}

// Bytes the closing lines of the given open elements take.
std::size_t ClosersSize(const std::vector<std::string_view>& open) {
  std::size_t n = 0;
  // The four extra bytes are "</", ">" and the line feed: "Message" takes 7 + 4 = 11.
  for (std::string_view name : open) n += name.size() + 4;
  return n;
}

}  // namespace

// Walks the text line by line with a stack of open element names, stopping at the first problem.
// The shape is written only on success, so after a failure the caller's object keeps its old
// content.
std::string CheckWellFormed(std::string_view text, TextShape* shape) {
  TextShape s;
  if (text.empty()) return "empty text";
  // The loop below depends on this: with a final line feed, find succeeds for every line and end +
  // 1 is a valid next position.
  if (text.back() != '\n') return "text does not end with a line feed";
  if (text.substr(0, kMessageOpen.size()) != kMessageOpen) return "text does not start with <Message>";
  std::vector<std::string_view> open;
  bool closed_root = false;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    const std::string_view raw = text.substr(at, end - at);
    // Tested before parsing, so even a well-formed line or a second Message element after the root
    // is refused.
    if (closed_root) return "text after </Message>" + Where(text, at);
    Line line{};
    std::string error;
    if (!ParseLine(raw, &line, &error)) return error + Where(text, at);
    // The marker is itself a field line, so this also refuses a second one.
    if (s.cut && line.kind != Line::kClose) return "line other than a closing line after the cut" + Where(text, at);
    switch (line.kind) {
      case Line::kOpen: open.push_back(line.name); break;
      case Line::kClose:
        if (open.empty() || open.back() != line.name) return "closing line does not match" + Where(text, at);
        open.pop_back();
        if (open.empty()) closed_root = true;
        break;
      case Line::kField:
        if (line.name == "Truncated") {
          // raw lacks the line feed that kCutLine includes, hence the + 1. The name "Truncated" is
          // reserved for the marker: a field of that name with any other value is an error.
          if (raw.size() + 1 != kCutLine.size() || text.substr(at, kCutLine.size()) != kCutLine)
            return "Truncated line other than the cut marker" + Where(text, at);
          s.cut = true;
          s.cut_at = at;
        }
        break;
    }
    if (open.empty() && !closed_root) return "line outside the Message element" + Where(text, at);
    at = end + 1;
  }
  if (!closed_root) return "text ends inside an element";
  if (shape != nullptr) *shape = s;
  return {};
}

// Judges the text by capacity in three ranges: too small for any text, enough for the whole uncut
// text, and in between, where the exact position of the cut is verified.
std::string CheckCut(std::string_view text, std::string_view uncut, std::size_t capacity) {
  // A text as long as its capacity is already too long, because the NUL needs a byte. Capacity 0
  // with no text is the one case where equal sizes are fine.
  if (text.size() >= capacity && !(capacity == 0 && text.empty())) return "text does not fit in its capacity";
  if (capacity < kMinCapacity) return text.empty() ? std::string() : "text in a buffer too small for any";
  // With capacity 200, an uncut text of 199 bytes must arrive unchanged, while one of 200 bytes
  // must be cut.
  if (uncut.size() + 1 <= capacity) {
    if (text != uncut) return "text differs from the uncut text although that fits";
    return {};
  }
  TextShape shape;
  if (std::string e = CheckWellFormed(text, &shape); !e.empty()) return e;
  if (!shape.cut) return "text longer than its capacity allows carries no cut marker";
  const std::string_view kept = text.substr(0, shape.cut_at);
  if (uncut.substr(0, kept.size()) != kept) return "text before the cut marker is not a prefix of the uncut text";
  // Replay the kept lines and the first line left out.
  std::vector<std::string_view> open;
  // The replay rebuilds the stack of open elements at the cut, since the closing lines that still
  // had to fit depend on it.
  std::size_t at = 0;
  std::size_t next_size = 0;
  while (at < uncut.size()) {
    const std::size_t end = uncut.find('\n', at);
    Line line{};
    std::string error;
    if (!ParseLine(uncut.substr(at, end - at), &line, &error)) return "uncut text: " + error;
    if (line.kind == Line::kOpen) open.push_back(line.name);
    if (line.kind == Line::kClose && !open.empty()) open.pop_back();
    // The stack is updated before this test on purpose: if the first line left out opens an
    // element, its closing line must be reserved too, and if it closes one, that closing line is
    // no longer owed.
    if (at >= kept.size()) {
      next_size = end + 1 - at;
      break;
    }
    at = end + 1;
  }
  // A cut inside a line makes the replay step past the end of the kept part, so the two positions
  // differ.
  if (at != kept.size()) return "cut does not fall on a line boundary of the uncut text";
  // The cut must be as late as possible. With 10 bytes kept, a 20-byte field next, 11 bytes to
  // close Message, the 85-byte marker and the NUL, the sum is 127: a cut at capacity 127 is too
  // early, at 126 it is right.
  if (kept.size() + next_size + ClosersSize(open) + kCutLine.size() + 1 <= capacity)
    return "text cut although the next line and the marker would still fit";
  return {};
}

// Decodes once with a huge buffer for reference, then compares the other exports with that and
// with each other. Checking goes on after a failure, but only the first one is returned. The
// static text buffers are shared between calls, so it must not run on two threads at once.
std::string CheckFrame(int32_t flags, const uint8_t* bytes, int32_t length, std::size_t small_capacity, bool timing,
                       FrameResult* out) {
  std::string failure;
  // TimeCall may run a slow call three times, so each callable passed here has to be repeatable;
  // those that write text reset their buffer inside the callable for that reason.
  auto timed = [&](const char* name, auto&& call) {
    if (!timing) {
      call();
      return;
    }
    const auto took = TimeCall(call);
    if (took > kCallLimit && failure.empty())
      failure = std::string(name) + " took " + std::to_string(took.count()) + " us";
  };
  auto fail = [&](std::string what) {
    if (failure.empty()) failure = std::move(what);
  };

  // Uncut text and records: the reference for everything else.
  static std::vector<char> uncut_buf(kUncutCapacity);
  // Starts at -1 so that a length never written turns into a huge size_t in the comparison below
  // and cannot match.
  int32_t uncut_length = -1;
  MessageInfo uncut_mi;
  // Records are pre-filled with a different pattern before each call that is compared. A byte an
  // export leaves unwritten then differs between two records and memcmp reports it, padding
  // included.
  std::memset(&uncut_mi, 0x5A, sizeof uncut_mi);
  // Makes the buffer a valid empty string even if the call writes nothing, since the text is read
  // up to its NUL afterwards.
  uncut_buf[0] = '\0';
  if (GetMessageInfoAndXMLEx(flags, length, bytes, &uncut_length, uncut_buf.data(),
                             static_cast<int32_t>(kUncutCapacity), &uncut_mi) != 1)
    fail("GetMessageInfoAndXMLEx (uncut) did not return 1");
  const std::string uncut(uncut_buf.data());
  if (uncut.size() != static_cast<std::size_t>(uncut_length)) fail("uncut text length differs from the text");
  TextShape uncut_shape;
  if (std::string e = CheckWellFormed(uncut, &uncut_shape); !e.empty()) fail("uncut text: " + e);
  if (uncut_shape.cut) fail("text cut even in an 8 MB buffer");

  // The text exports at their own capacity, into buffers of exactly that
  // size so that a sanitizer sees any write beyond it.
  static std::vector<char> full(WLANDEC_TEXT_CAPACITY);
  int32_t text_length = -1;
  int32_t result = -1;
  timed("WLAN_Decode", [&] {
    full[0] = '\0';
    result = WLAN_Decode(flags, length, bytes, &text_length, full.data());
  });
  // Copied out now because the next exports write into the same buffer.
  const std::string text(full.data());
  if (text.size() != static_cast<std::size_t>(text_length)) fail("WLAN_Decode: text length differs from the text");
  if (std::string e = CheckCut(text, uncut, WLANDEC_TEXT_CAPACITY); !e.empty()) fail("WLAN_Decode: " + e);

  MessageInfo mi;
  std::memset(&mi, 0xA5, sizeof mi);
  int32_t ok = -1;
  timed("GetMessageInfoAndXML", [&] {
    full[0] = '\0';
    ok = GetMessageInfoAndXML(flags, length, bytes, &text_length, full.data(), &mi);
  });
  if (ok != 1) fail("GetMessageInfoAndXML did not return 1");
  if (text != full.data() || text.size() != static_cast<std::size_t>(text_length))
    fail("GetMessageInfoAndXML and WLAN_Decode texts differ");
  // The records must not depend on the room for text: one call had the normal capacity, the other
  // the uncut one.
  if (std::memcmp(&mi, &uncut_mi, sizeof mi) != 0) fail("MessageInfo differs between cut and uncut text");

  MessageInfo only;
  std::memset(&only, 0xC3, sizeof only);
  timed("GetMessageInfo", [&] { ok = GetMessageInfo(flags, length, bytes, &only); });
  if (ok != 1) fail("GetMessageInfo did not return 1");
  if (std::memcmp(&only, &mi, sizeof mi) != 0) fail("GetMessageInfo and GetMessageInfoAndXML differ");

  AirpInfo ai;
  std::memset(&ai, 0x3C, sizeof ai);
  timed("GetAirpInfo", [&] { ok = GetAirpInfo(flags, length, bytes, &ai); });
  if (ok != 1) fail("GetAirpInfo did not return 1");
  if (mi.Reserved != 0) fail("MessageInfo reserved field is not 0");

  // Both records from one decode, each as its own call fills it.
  MessageInfo both_mi;
  AirpInfo both_ai;
  std::memset(&both_mi, 0x5A, sizeof both_mi);
  std::memset(&both_ai, 0xA5, sizeof both_ai);
  timed("GetMessageInfoAndAirpInfo", [&] { ok = GetMessageInfoAndAirpInfo(flags, length, bytes, &both_mi, &both_ai); });
  if (ok != 1) fail("GetMessageInfoAndAirpInfo did not return 1");
  if (std::memcmp(&both_mi, &mi, sizeof mi) != 0) fail("GetMessageInfoAndAirpInfo and GetMessageInfo differ");
  if (std::memcmp(&both_ai, &ai, sizeof ai) != 0) fail("GetMessageInfoAndAirpInfo and GetAirpInfo differ");

  // Small capacities: exactly sized buffers.
  std::vector<char> small(small_capacity > 0 ? small_capacity : 1, '#');
  // Capacity 0 is passed as a null buffer; the vector still holds one element then, but it is not
  // used.
  char* small_buf = small_capacity > 0 ? small.data() : nullptr;
  int32_t small_length = -1;
  int32_t small_result = -1;
  timed("WLAN_DecodeEx", [&] {
    if (small_buf != nullptr) small_buf[0] = '\0';
    small_result = WLAN_DecodeEx(flags, length, bytes, &small_length, small_buf, static_cast<int32_t>(small_capacity));
  });
  if (small_result != result) fail("WLAN_DecodeEx and WLAN_Decode results differ");
  std::string small_text;
  if (small_buf != nullptr) {
    // strnlen keeps the scan inside the buffer if the NUL is missing; a result equal to the
    // capacity means exactly that.
    small_text.assign(small_buf, strnlen(small_buf, small_capacity));
    if (small_text.size() == small_capacity) fail("WLAN_DecodeEx: text not NUL-terminated");
    if (small_text.size() != static_cast<std::size_t>(small_length)) fail("WLAN_DecodeEx: text length differs");
    if (std::string e = CheckCut(small_text, uncut, small_capacity); !e.empty())
      fail("WLAN_DecodeEx capacity " + std::to_string(small_capacity) + ": " + e);
  }
  MessageInfo small_mi;
  std::memset(&small_mi, 0x96, sizeof small_mi);
  timed("GetMessageInfoAndXMLEx", [&] {
    if (small_buf != nullptr) small_buf[0] = '\0';
    ok = GetMessageInfoAndXMLEx(flags, length, bytes, &small_length, small_buf, static_cast<int32_t>(small_capacity),
                                &small_mi);
  });
  if (ok != 1) fail("GetMessageInfoAndXMLEx did not return 1");
  if (std::memcmp(&small_mi, &mi, sizeof mi) != 0) fail("MessageInfo differs with a small text capacity");
  if (small_buf != nullptr) {
    if (std::string e =
            CheckCut(std::string_view(small_buf, strnlen(small_buf, small_capacity)), uncut, small_capacity);
        !e.empty())
      fail("GetMessageInfoAndXMLEx capacity " + std::to_string(small_capacity) + ": " + e);
  }

  // No text buffer, no length pointer: records and result only.
  int32_t none_length = -1;
  if (WLAN_Decode(flags, length, bytes, &none_length, nullptr) != result) fail("WLAN_Decode without text: result");
  // This overwrites full again, which is harmless as text holds its own copy.
  if (WLAN_Decode(flags, length, bytes, nullptr, full.data()) != result) fail("WLAN_Decode without length: result");
  MessageInfo none_mi;
  if (GetMessageInfoAndXML(flags, length, bytes, nullptr, nullptr, &none_mi) != 1 ||
      std::memcmp(&none_mi, &mi, sizeof mi) != 0)
    fail("GetMessageInfoAndXML without text differs");

  // Frames the library does not take: empty records, empty Message group.
  const int32_t kind = flags & WLANDEC_KIND_MASK;
  // A range test, so it relies on the kind constants being consecutive. A length equal to the
  // maximum is still decoded.
  if (kind < WLANDEC_KIND_PPI || kind > WLANDEC_KIND_NONE || length < 0 || length > WLANDEC_MAX_CAPTURED_LENGTH) {
    static const MessageInfo kZeroMi{};
    static const AirpInfo kZeroAi{};
    // Both records were pre-filled with non-zero patterns, so all-zero content shows that the
    // exports cleared them.
    if (result != 0 || text != kEmptyMessage || std::memcmp(&mi, &kZeroMi, sizeof mi) != 0 ||
        std::memcmp(&ai, &kZeroAi, sizeof ai) != 0)
      fail("frame that is not decoded left text or records");
  }

  int32_t name_length = -1;
  // Tries the raw flags as an arbitrary code, then bits 16 to 27 of the decoded code: 0xF1230000
  // gives 0x123. The unsigned cast keeps the sign bit from being smeared by the shift.
  const int32_t codes[] = {flags, static_cast<int32_t>((static_cast<uint32_t>(mi.TypeSubtypeCode) >> 16) & 0x0FFFu)};
  for (int32_t code : codes) {
    const char* name = nullptr;
    timed("GetSubtypeName", [&] { name = GetSubtypeName(code, &name_length); });
    if (name == nullptr || std::strlen(name) != static_cast<std::size_t>(name_length)) fail("GetSubtypeName length");
  }
  if (GetSubtypeName(flags, nullptr) == nullptr) fail("GetSubtypeName without length pointer");

  // Filled in even when a check failed, so a caller can inspect the outputs behind the message.
  if (out != nullptr) {
    out->result = result;
    out->text = text;
    out->uncut = uncut;
    out->small_text = small_text;
    out->mi = mi;
    out->ai = ai;
  }
  return failure;
}

// The length starts at -7 and the text empty, so a call that writes either despite its null input
// is noticed. The message names the first export that misbehaves.
std::string CheckNullArguments() {
  static const uint8_t kAck[] = {0xD4, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
  char text[WLANDEC_TEXT_CAPACITY] = "";
  int32_t length = -7;
  MessageInfo mi{};
  AirpInfo ai{};
  if (WLAN_Decode(4, 10, nullptr, &length, text) != 0 || length != -7 || text[0] != '\0') return "WLAN_Decode(null)";
  if (WLAN_DecodeEx(4, 10, nullptr, &length, text, 100) != 0 || length != -7) return "WLAN_DecodeEx(null)";
  if (GetMessageInfo(4, 10, nullptr, &mi) != 0) return "GetMessageInfo(null bytes)";
  // The second call has valid bytes but no record to fill, the only case here where the output is
  // the null argument.
  if (GetAirpInfo(4, 10, nullptr, &ai) != 0 || GetAirpInfo(4, 10, kAck, nullptr) != 0) return "GetAirpInfo(null)";
  if (GetMessageInfoAndXML(4, 10, nullptr, &length, text, &mi) != 0 || length != -7 || text[0] != '\0')
    return "GetMessageInfoAndXML(null)";
  if (GetMessageInfoAndXMLEx(4, 10, nullptr, &length, text, 100, &mi) != 0) return "GetMessageInfoAndXMLEx(null)";
  return {};
}

// Returns false and leaves out untouched when the 6 header bytes are incomplete; exactly 6 bytes
// give an empty frame.
bool SplitRawInput(const uint8_t* data, std::size_t size, RawInput* out) {
  if (size < 6) return false;
  uint32_t flags = 0;
  // Widened to uint32_t before shifting, because a top byte of 0x80 or more shifted by 24 would
  // not fit in an int. Bytes 04 01 00 00 give 0x104.
  for (int i = 0; i < 4; ++i) flags |= uint32_t{data[i]} << (8 * i);
  out->flags = static_cast<int32_t>(flags);
  out->capacity = static_cast<std::size_t>(data[4] | (data[5] << 8));
  out->frame.assign(data + 6, data + size);
  return true;
}

// Inverse of SplitRawInput for capacities up to 65535. Only the low 16 bits are stored, so 65536
// would come back as 0.
std::vector<uint8_t> JoinRawInput(int32_t flags, std::size_t capacity, const std::vector<uint8_t>& frame) {
  std::vector<uint8_t> raw;
  const auto f = static_cast<uint32_t>(flags);
  for (int i = 0; i < 4; ++i) raw.push_back(static_cast<uint8_t>(f >> (8 * i)));
  raw.push_back(static_cast<uint8_t>(capacity & 0xFF));
  raw.push_back(static_cast<uint8_t>((capacity >> 8) & 0xFF));
  raw.insert(raw.end(), frame.begin(), frame.end());
  return raw;
}

}  // namespace wlandec_check

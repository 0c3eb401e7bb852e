// A JSON text written member by member: the writer puts the commas between
// members and items itself, so that no caller keeps a "first" flag. Values
// go through the tool's formatters (text_format.h); strings from outside
// through the escaping they need before they reach it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text_format.h"

namespace wlandec::capture {

class JsonWriter {
 public:
  explicit JsonWriter(std::string* out) : out_(out) {}

  // Containers; Begin... opens one as a value (after a Key, in an array, or
  // at the top).
  JsonWriter& BeginObject() { return Open('{'); }
  JsonWriter& EndObject() { return Close('}'); }
  JsonWriter& BeginArray() { return Open('['); }
  JsonWriter& EndArray() { return Close(']'); }

  // A member's key; its value comes next.
  JsonWriter& Key(std::string_view key) {
    Separate();
    out_->push_back('"');
    out_->append(key.data(), key.size());
    out_->append("\":", 2);
    after_key_ = true;
    return *this;
  }

  // Values.
  JsonWriter& U64(uint64_t v) {
    return Value([&] { AppendU64(out_, v); });
  }
  JsonWriter& I64(int64_t v) {
    return Value([&] { AppendI64(out_, v); });
  }
  JsonWriter& Bool(bool v) { return Raw(v ? "true" : "false"); }
  JsonWriter& Null() { return Raw("null"); }
  // Bytes as a JSON string (valid UTF-8 kept, other bytes as code points).
  JsonWriter& String(std::string_view s) {
    return Value([&] { AppendJsonString(out_, reinterpret_cast<const uint8_t*>(s.data()), s.size()); });
  }
  // Bytes from outside as a JSON string of their escaped text (\xHH).
  JsonWriter& Text(std::string_view s) {
    return Value([&] { AppendJsonText(out_, std::string(s)); });
  }
  // Seconds as the reader gives them: a signed count in two's complement.
  JsonWriter& Time(uint64_t seconds, uint32_t nanoseconds) {
    return Value([&] { AppendTime(out_, static_cast<int64_t>(seconds), nanoseconds); });
  }
  JsonWriter& Mac(const uint8_t* mac) {
    return Value([&] {
      out_->push_back('"');
      AppendMac(out_, mac);
      out_->push_back('"');
    });
  }
  JsonWriter& Hex(const uint8_t* bytes, std::size_t n) {
    return Value([&] {
      out_->push_back('"');
      AppendHex(out_, bytes, n);
      out_->push_back('"');
    });
  }
  // A value already written as JSON.
  JsonWriter& Raw(std::string_view json) {
    return Value([&] { out_->append(json.data(), json.size()); });
  }

  // {"frames":F,"bytes":B}, the counters' common shape.
  JsonWriter& Counter(uint64_t frames, uint64_t bytes) {
    return BeginObject().Key("frames").U64(frames).Key("bytes").U64(bytes).EndObject();
  }

 private:
  static constexpr std::size_t kDepth = 32;

  void Separate() {
    if (after_key_) {
      after_key_ = false;
      return;
    }
    if (depth_ == 0 || depth_ > kDepth) return;
    if (!first_[depth_ - 1]) out_->push_back(',');
    first_[depth_ - 1] = false;
  }
  template <class F>
  JsonWriter& Value(F write) {
    Separate();
    write();
    return *this;
  }
  JsonWriter& Open(char c) {
    Separate();
    out_->push_back(c);
    if (depth_ < kDepth) first_[depth_] = true;
    ++depth_;
    return *this;
  }
  JsonWriter& Close(char c) {
    out_->push_back(c);
    if (depth_ > 0) --depth_;
    return *this;
  }

  std::string* out_;
  bool first_[kDepth] = {};
  std::size_t depth_ = 0;
  bool after_key_ = false;
};

}  // namespace wlandec::capture

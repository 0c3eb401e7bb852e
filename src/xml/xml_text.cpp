#include "xml_text.h"

#include <cstring>

#include "number_format.h"

namespace wlandec {
namespace {

constexpr std::string_view kMessage = "Message";
constexpr std::size_t CloserSize(std::string_view name) { return name.size() + 4; }  // "</" name ">\n"
constexpr std::size_t OpenerSize(std::string_view name) { return name.size() + 3; }  // "<" name ">\n"

}  // namespace

XmlText::XmlText(char* buf, std::size_t capacity) : buf_(buf), cap_(capacity) {
  if (buf_ == nullptr || cap_ == 0) {
    buf_ = nullptr;
    return;
  }
  len_ = strnlen(buf_, cap_);
  // Room for the empty "Message" group and a cut marker, so that whatever
  // happens the text can end with "</Message>".
  live_ = len_ + OpenerSize(kMessage) + CloserSize(kMessage) + kCutLine.size() + 1 <= cap_;
  if (live_) fast_cap_ = cap_ - kCutLine.size() - 1;
}

void XmlText::Finish() {
  if (buf_ != nullptr && len_ < cap_) buf_[len_] = '\0';
}

bool XmlText::RoomSlow(std::size_t add, std::size_t closer_add) {
  if (!live_) return false;
  const std::size_t after = len_ + add + closers_ + closer_add + 1;
  if (!saved_) {
    if (after + kCutLine.size() <= cap_) return true;
    // Leaving the zone in which a cut marker fits: remember where it would go.
    saved_ = true;
    fast_cap_ = 0;
    saved_len_ = len_;
    saved_depth_ = depth_;
    for (int i = 0; i < depth_; ++i) saved_stack_[i] = stack_[i];
  }
  if (after <= cap_) return true;
  CutHere();
  return false;
}

void XmlText::NumberSlow(std::string_view name, int32_t value) {
  char digits[kI32Room];
  Text(name, std::string_view(digits, FormatI32(digits, value)));
}

void XmlText::CutHere() {
  len_ = saved_len_;
  char* p = Put(Tail(), kCutLine);
  for (int i = saved_depth_; i-- > 0;) {
    p = PutClose(p, saved_stack_[i].view());
    *p++ = '\n';
  }
  len_ = static_cast<std::size_t>(p - buf_);
  depth_ = 0;
  closers_ = 0;
  live_ = false;
  fast_cap_ = 0;
}

void XmlText::CloseLive() {
  const std::string_view name = stack_[--depth_].view();
  closers_ -= CloserSize(name);
  char* p = PutClose(Tail(), name);
  *p++ = '\n';
  len_ = static_cast<std::size_t>(p - buf_);
}

void XmlText::HexLive(std::string_view name, const ByteView& view, int64_t pos, int32_t count) {
  if (count < 0) count = 0;
  const auto hex_size = static_cast<std::size_t>(count) * 2;
  if (!Room(2 * name.size() + 6 + hex_size, 0)) return;
  static constexpr char kDigits[] = "0123456789ABCDEF";
  char* p = PutOpen(Tail(), name);
  if (pos >= 0 && pos + count <= view.size) {
    const uint8_t* src = view.data + pos;
    for (int32_t i = 0; i < count; ++i) {
      *p++ = kDigits[src[i] >> 4];
      *p++ = kDigits[src[i] & 0x0F];
    }
  } else {
    for (int32_t i = 0; i < count; ++i) {
      const uint8_t b = view.u8(pos + i);
      *p++ = kDigits[b >> 4];
      *p++ = kDigits[b & 0x0F];
    }
  }
  p = PutClose(p, name);
  *p++ = '\n';
  len_ = static_cast<std::size_t>(p - buf_);
}

}  // namespace wlandec

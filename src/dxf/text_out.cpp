/*
 * Carries text across the refills of a window: what does not fit is cut at the window's end, and
 * the rest follows after MakeRoom. StringOut's window lies in its own string, which is longer than
 * the text until Take trims it.
 */
#include "dxf/text_out.h"

#include <algorithm>

#include "dxf/text_characters.h"

namespace quernel {

void TextOut::AppendInParts(std::string_view text) {
  while (!text.empty()) {
    if (Room() == 0) MakeRoom(1);
    const std::size_t part = std::min(Room(), text.size());
    std::memcpy(cursor_, text.data(), part);
    cursor_ += part;
    text.remove_prefix(part);
  }
}

void TextOut::AppendText(std::string_view bytes) {
  while (!bytes.empty()) {
    if (Room() == 0) MakeRoom(1);
    const std::size_t part = std::min(Room(), bytes.size());
    TextAsRead(bytes.substr(0, part), cursor_);
    cursor_ += part;
    bytes.remove_prefix(part);
  }
}

std::string StringOut::Take() {
  text_.resize(Used());
  std::string taken = std::move(text_);
  text_.clear();
  SetWindow(nullptr, nullptr, nullptr);
  return taken;
}

// Doubling keeps repeated growth cheap; an empty string asked for 1 byte gets 4097.
void StringOut::MakeRoom(std::size_t wanted) { Grow(std::max(2 * text_.size(), Used() + wanted + 4096)); }

void StringOut::Grow(std::size_t capacity) {
  // Taken before the resize, which may move the bytes the window points into.
  const std::size_t used = Used();
  // resize, not reserve: the window is the string's own bytes.
  text_.resize(capacity);
  SetWindow(text_.data(), text_.data() + used, text_.data() + text_.size());
}

}  // namespace quernel

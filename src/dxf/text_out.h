// Where DXF text is written: a window of memory that the writers fill at
// its cursor. What happens when it is full (grow, or hand the bytes on and
// start again) is the owner's business, not the writers'.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace quernel {

class TextOut {
 public:
  virtual ~TextOut() = default;

  void Append(std::string_view text) {
    if (text.size() <= Room()) {
      std::memcpy(cursor_, text.data(), text.size());
      cursor_ += text.size();
      return;
    }
    AppendInParts(text);
  }

  // At least n writable bytes at the returned place; End() says how many
  // were written. For small n only: the fixed parts of one entity.
  char* Reserve(std::size_t n) {
    if (n > Room()) MakeRoom(n);
    return cursor_;
  }
  void End(char* written) { cursor_ = written; }

  // A text record's characters as a reader gets them (TextAsRead), in as
  // many parts as it takes.
  void AppendText(std::string_view bytes);

 protected:
  std::size_t Room() const { return static_cast<std::size_t>(end_ - cursor_); }
  std::size_t Used() const { return static_cast<std::size_t>(cursor_ - begin_); }

  // Makes room for at least `wanted` bytes after the cursor: the window may
  // move, and what was written may be handed on first. Sets the three
  // pointers anew.
  virtual void MakeRoom(std::size_t wanted) = 0;

  void SetWindow(char* begin, char* cursor, char* end) {
    begin_ = begin;
    cursor_ = cursor;
    end_ = end;
  }

 private:
  void AppendInParts(std::string_view text);

  char* begin_ = nullptr;
  char* cursor_ = nullptr;
  char* end_ = nullptr;
};

// A TextOut that keeps everything in one string, for a document built whole
// and for the tests.
class StringOut final : public TextOut {
 public:
  StringOut() = default;
  StringOut(const StringOut&) = delete;
  StringOut& operator=(const StringOut&) = delete;

  // The text written so far; the StringOut is empty afterwards.
  std::string Take();

 private:
  void MakeRoom(std::size_t wanted) override;
  void Grow(std::size_t capacity);

  std::string text_;
};

}  // namespace quernel

// The number texts of plot words and width bytes: integers times
// DrawingScale. Every scale an open can set is a whole number of
// thousandths, so the text is the integer value times that number, written
// with the point put in place: exactly the number text of the double
// product, at a fraction of its cost. Any other scale takes the general
// number text.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dxf/number_text.h"

namespace quernel {

class ScaledNumbers {
 public:
  explicit ScaledNumbers(double drawingScale);

  // The longest text Write can produce.
  static constexpr std::size_t kLongestText = kLongestNumberText;

  // Writes the number text of value times the scale at `at` (room for
  // kLongestText bytes), and returns the end of it.
  char* Write(char* at, int value) const;
  char* WriteWord(char* at, std::uint16_t word) const;
  char* WriteWidth(char* at, std::uint8_t widthByte) const { return Write(at, widthByte); }

  // The number a reader reads from the text Write writes.
  double Value(int value) const;
  double WordValue(std::uint16_t word) const;

 private:
  double scale_;
  std::int32_t factor_ = 0;  // the scale is factor_ / 10^decimals_
  int decimals_ = -1;
};

}  // namespace quernel

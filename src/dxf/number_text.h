// Number text: how every computed number of the summary and of the DXF
// document is written (15 significant digits, fixed or scientific notation).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quernel {

// The longest number text: a sign, fifteen digits, a point, and either up to
// three leading zeros after "0." or an exponent.
inline constexpr std::size_t kLongestNumberText = 24;

// Writes the number text of a finite value, with a point, at `at` (room for
// kLongestNumberText bytes); returns the end of it.
char* WriteNumberText(char* at, double value);

// Appends the number text of a finite value. The separator stands in for the
// decimal point; the document always passes ".".
void AppendNumberText(std::string& out, double value, std::string_view separator = ".");

std::string NumberText(double value, std::string_view separator = ".");

}  // namespace quernel

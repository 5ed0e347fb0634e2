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

// The fixed form of a finite value with `decimals` digits after the point,
// exactly rounded, as printf's %.*f writes it in the C locale; at `at`, with
// room for `room` bytes. Returns the end of it, or nullptr where it does not fit.
char* WriteFixed(char* at, std::size_t room, double value, int decimals);

// Reads a decimal number at the start of text as std::from_chars does (no
// blanks, no plus sign); false where none stands there or it is out of range.
bool ReadNumber(std::string_view text, double& value);

// The number a reader reads from the number text of value.
double NumberAsRead(double value);

}  // namespace quernel

// Number text: how every computed number of the summary and of the DXF
// document is written (15 significant digits, fixed or scientific notation).
#pragma once

#include <string>
#include <string_view>

namespace quernel {

// Appends the number text of a finite value. The separator stands in for the
// decimal point; the document always passes ".".
void AppendNumberText(std::string& out, double value, std::string_view separator = ".");

std::string NumberText(double value, std::string_view separator = ".");

}  // namespace quernel

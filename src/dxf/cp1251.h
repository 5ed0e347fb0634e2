// The DXF document is single-byte Windows Cyrillic (1251); names that come in
// as UTF-8 (the font list, the command line) are converted to it.
#pragma once

#include <string>
#include <string_view>

namespace quernel {

// Characters that the code page lacks, and malformed UTF-8, become '?'.
std::string Utf8ToCp1251(std::string_view text);

}  // namespace quernel

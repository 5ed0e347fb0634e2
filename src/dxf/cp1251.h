// The DXF document is single-byte Windows Cyrillic (1251); names that come in
// as UTF-8 (the font list, the command line) are converted to it.
#pragma once

#include <string>
#include <string_view>

namespace quernel {

// Characters that the code page lacks become '?'. Bytes that are no UTF-8 are
// kept as they stand: they most likely are in a single-byte code page already.
std::string Utf8ToCp1251(std::string_view text);

}  // namespace quernel

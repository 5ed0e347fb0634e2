// The DXF document is single-byte Windows Cyrillic (1251); names that come in
// as UTF-8 (the font list, the command line) are converted to it, and a
// document asked for in UTF-8 is converted from it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quernel {

// Characters that the code page lacks become '?'. Bytes that are no UTF-8 are
// kept as they stand: they most likely are in a single-byte code page already.
std::string Utf8ToCp1251(std::string_view text);

// Appends text, Windows-1251, to out as UTF-8. Every byte is one character of
// its own, so a document can be converted piece by piece wherever the pieces
// end. The one byte without a character, 98, becomes U+FFFD.
void Cp1251ToUtf8(std::string_view text, std::string& out);
// The length in bytes of what Cp1251ToUtf8 appends for text.
std::size_t Utf8LengthOfCp1251(std::string_view text);

// Appends text as UTF-8 to out: its UTF-8 characters as they stand, and each
// byte that is no UTF-8 as the Windows-1251 character it would be there (the
// byte that Utf8ToCp1251 keeps), so that out is always valid UTF-8.
void KeepUtf8(std::string_view text, std::string& out);

}  // namespace quernel

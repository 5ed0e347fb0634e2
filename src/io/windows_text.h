// Between the UTF-16 of the Windows API and the UTF-8 of everything else.
#pragma once

#include <string>
#include <string_view>

namespace quernel {

// Ill-formed input (a lone surrogate, a byte that is no UTF-8) becomes U+FFFD.
std::wstring WideFromUtf8(std::string_view text);
std::string Utf8FromWide(std::wstring_view text);

// The system's description of a Windows error code, in the user's language,
// as one line of UTF-8.
std::string SystemMessage(unsigned long error);

}  // namespace quernel

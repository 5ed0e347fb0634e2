// Texts as the picture formats need them: well-formed UTF-8. A text of the
// drawing may hold any bytes (under --utf8 it holds the plot's own), and
// may have been cut short; XML and PDF take only whole characters.
#pragma once

#include <string>
#include <string_view>

namespace quernel::draw {

// text with each byte that starts no well-formed character (overlong forms,
// surrogates and what lies past U+10FFFF included) as U+FFFD, and a
// character cut short at the very end left out.
std::string WellFormedUtf8(std::string_view text);

// Whether text is well-formed UTF-8 already.
bool IsWellFormedUtf8(std::string_view text);

}  // namespace quernel::draw

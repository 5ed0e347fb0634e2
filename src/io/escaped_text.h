// Names in messages: a file name may hold any byte but "/" and NUL, and a
// message must stay one line and send nothing to the terminal but text.
#pragma once

#include <string>
#include <string_view>

namespace quernel {

// text with its control characters and the bytes that are no UTF-8 written
// as escapes, as GNU ls --quoting-style=escape shows them: \n, \t and their
// kin by letter, the other control bytes in octal (\033, \177), each byte of
// invalid UTF-8 and of a C1 control (which some terminals obey) as \xNN.
// Everything else, Cyrillic included, stays as it is.
std::string EscapedText(std::string_view text);

}  // namespace quernel

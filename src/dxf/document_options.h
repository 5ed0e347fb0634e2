// What a face may ask of the document beyond the plain frame: header variables
// that name its version, code page and units, and UTF-8 instead of 1251. The
// default value asks for nothing and leaves the document as it always was.
#pragma once

#include <string>

namespace quernel {

struct DocumentOptions {
  // $ACADVER, $DWGCODEPAGE (not with utf8), $INSUNITS and $MEASUREMENT at the
  // start of the HEADER section, so that readers need not be told them.
  bool declare = false;
  // The finished document in UTF-8 (for readers that take no other code page).
  bool utf8 = false;
};

// The declared header variables as group pairs, $DWGCODEPAGE only with
// namesCodePage (a document in UTF-8 has no code page of 1251 to name).
void AppendDeclaredVariables(std::string& out, bool namesCodePage);

}  // namespace quernel

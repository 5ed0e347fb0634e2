#include "dxf/document_options.h"

#include <string_view>

#include "dxf/group_pair.h"

namespace quernel {

namespace {

struct HeaderVariable {
  std::string_view name;
  int code;
  std::string_view value;
};

// The drawing's units are millimetres for every plot: each DrawingScale turns
// plot units into millimetres. AC1009 is the version whose groups the document
// uses; with it, readers decode the texts by $DWGCODEPAGE.
constexpr HeaderVariable kVersion = {"$ACADVER", 1, "AC1009"};
constexpr HeaderVariable kCodePage = {"$DWGCODEPAGE", 3, "ANSI_1251"};
constexpr HeaderVariable kUnits[] = {
    {"$INSUNITS", 70, "4"},     // millimetres
    {"$MEASUREMENT", 70, "1"},  // metric
};

void AppendVariable(std::string& out, const HeaderVariable& variable) {
  AppendGroup(out, 9, variable.name);
  AppendGroup(out, variable.code, variable.value);
}

}  // namespace

void AppendDeclaredVariables(std::string& out, bool namesCodePage) {
  AppendVariable(out, kVersion);
  if (namesCodePage) AppendVariable(out, kCodePage);
  for (const HeaderVariable& variable : kUnits) AppendVariable(out, variable);
}

}  // namespace quernel

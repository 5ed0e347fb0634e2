// The group pair: a DXF group as its code line and value line, each ended by CR LF.
#pragma once

#include <string>
#include <string_view>

namespace quernel {

inline void AppendGroup(std::string& out, int code, std::string_view value) {
  out += std::to_string(code);
  out += "\r\n";
  out += value;
  out += "\r\n";
}

}  // namespace quernel

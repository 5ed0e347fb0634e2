// A plot as Gerber: one zip that holds a file for each layer with drawing
// and a job file that lists them, compressed by zlib and zipped by minizip.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gerber/gerber_files.h"

namespace quernel::gerber {

// Converts the plot and hands the zip to sink, in pieces.
void WriteGerber(const ConversionState& state, const GerberRequest& request,
                 const std::function<void(std::string_view)>& sink);

}  // namespace quernel::gerber

// --info --json: a plot file's summary as one line of JSON, with English keys
// that stay as they are (docs/plt2dxf-info.schema.json describes them).
#pragma once

#include <string>

#include "open/open_plot.h"

namespace quernel {

// One object, ending in a line end. file: the input as it was named, UTF-8.
std::string SummaryJson(const std::string& file, const OpenedPlot& plot);

}  // namespace quernel

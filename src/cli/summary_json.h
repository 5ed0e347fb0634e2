// --info --json: a plot file's summary as one line of JSON, with English keys
// that stay as they are (docs/plt2dxf-info.schema.json describes them).
#pragma once

#include <string>
#include <vector>

#include "open/open_plot.h"

namespace quernel {

// One object, ending in a line end. file: the input as it was named; a name
// that is not UTF-8 is written as messages show it (\xNN for each such byte),
// and its bytes again, in hexadecimal, as "file_bytes", so that no two names
// read alike. warnings: what a conversion would warn of.
std::string SummaryJson(const std::string& file, const OpenedPlot& plot,
                        const std::vector<std::string>& warnings);

}  // namespace quernel

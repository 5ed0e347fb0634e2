// A plot as Gerber: one zip that holds a file for each layer with drawing
// and a job file that lists them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/conversion_state.h"
#include "gerber/gerber_layers.h"

namespace quernel::gerber {

struct GerberRequest {
  std::string name;  // the plot's, which the files inside are named after
  FileHeader header;
  // The most the zip may take; OutputLimitExceeded names the Gerber there.
  std::optional<std::uintmax_t> limit;
};

// A name every file system takes: no control bytes, none of < > : " / \ | ? *,
// no dot or blank at its end, no device name of Windows as its stem, and
// valid UTF-8 (other bytes read as Windows-1251, as old DOS names are).
std::string SafeFileName(std::string_view name);

// The names of the files in the zip, for the plot name and its layers in
// order: "NAME-LAYER.gbr", made safe, no two alike in any letter case.
std::vector<std::string> LayerFileNames(std::string_view name, const std::vector<std::string>& layers);

// The job file (JSON) that lists the layer files.
std::string JobFile(const FileHeader& header, const std::vector<std::string>& layers,
                    const std::vector<std::string>& files);

// Converts the plot and hands the zip to sink, in pieces.
void WriteGerber(const ConversionState& state, const GerberRequest& request,
                 const std::function<void(std::string_view)>& sink);

}  // namespace quernel::gerber

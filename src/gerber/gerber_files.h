// A plot's Gerber files: one a layer with drawing, named after the plot and
// the layer, and the job file that lists them. Nothing here zips: the page
// keeps its own zip, the other faces take gerber_zip.h.
#pragma once

#include <cstdint>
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
  // The most the files' text (and so the zip) may take; OutputLimitExceeded
  // names the Gerber there.
  std::optional<std::uintmax_t> limit;
  // The text font's factors; none: the ones the open took (state.font).
  const FontSettings* font = nullptr;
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

struct GerberFile {
  std::string name;  // UTF-8, safe on every file system
  std::string text;
};

// The layer files and, last, the job file, whole in memory; their sum is held
// to request.limit (OutputLimitExceeded, naming the Gerber). textsLeftOut,
// where given, takes the number of texts a build without letters left out.
std::vector<GerberFile> GerberFiles(const ConversionState& state, const GerberRequest& request,
                                    std::size_t* textsLeftOut = nullptr);

// The plot's entities into the files newFile makes: the layers in the order
// they opened, and the names of their files. Returns the number of texts
// left out (GerberLayers::DrawsTexts). font: the texts' factors, or none
// for the ones the open took.
std::size_t ConvertToLayers(const ConversionState& state, const FileHeader& header,
                            const GerberLayers::NewFile& newFile, std::vector<std::string>& layers,
                            std::vector<std::string>& files, std::string_view name,
                            const FontSettings* font = nullptr);

}  // namespace quernel::gerber

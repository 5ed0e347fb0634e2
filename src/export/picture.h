// One picture of a plot's drawing in a chosen format: what the faces write
// besides DXF.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "convert/conversion_state.h"
#include "draw/drawing.h"
#include "draw/picture_sink.h"

namespace quernel {

enum class PictureFormat { Svg, Png, Pdf };

// "SVG", "PNG", "PDF", as messages name them.
const char* PictureFormatName(PictureFormat format);

// PNG and PDF need Cairo, which the Windows and browser builds have not.
bool PictureFormatBuilt(PictureFormat format);

struct PictureRequest {
  PictureFormat format = PictureFormat::Svg;
  int size = 1024;  // the longest side of a PNG, pixels
  draw::Paper paper = draw::Paper::White;
  std::string title;  // of a PDF
  unsigned threads = 1;
  // The most the drawing may hold (points and text bytes) before the picture
  // is given up as past the output limit (OutputLimitExceeded, naming the
  // format); none for no bound.
  std::optional<std::uintmax_t> limit;
};

// Draws the plot and hands the picture to sink. A format this build does
// not write is a std::runtime_error.
void WritePicture(const ConversionState& state, const PictureRequest& options, const draw::PictureSink& sink);

}  // namespace quernel

// One picture of a plot's drawing in a chosen format: what plt2dxf and the
// window both write besides DXF.
#pragma once

#include <string>

#include "draw/draw_plot.h"
#include "draw/drawing.h"
#include "save/conversion_state.h"
#include "save/document_sink.h"

namespace quernel::draw {

enum class PictureFormat { Svg, Png, Pdf };

// PNG needs zlib, PDF needs Cairo: a build may have either or neither.
bool PictureFormatBuilt(PictureFormat format);

struct PictureOptions {
  PictureFormat format = PictureFormat::Svg;
  int size = 1024;  // the longest side of a PNG, pixels
  Paper paper = Paper::White;
  std::string title;  // of a PDF
};

// Draws the plot from its saved document (held to the drawing options'
// limit, as a DXF would be) and hands the picture to sink. A format this
// build does not write is a std::runtime_error.
void WritePicture(const ConversionState& state, const DrawOptions& drawing, const PictureOptions& options,
                  const DocumentSink& sink);

}  // namespace quernel::draw

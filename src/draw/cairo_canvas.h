// PDF pictures of a drawing, painted by Cairo. Texts stay texts: they can
// be searched and copied.
#pragma once

#include <string>

#include "draw/drawing.h"
#include "draw/picture_sink.h"

namespace quernel::draw {

struct PdfOptions {
  Paper paper = Paper::White;
  std::string title;  // the document's title in its metadata, UTF-8
};

// The scale of a PDF page: 1 (1:1 in millimetres), or less where the view
// would not fit on an A0 sheet in either orientation.
double PdfScale(const Box& view);

void WritePdf(const Drawing& drawing, const PdfOptions& options, const PictureSink& sink);

}  // namespace quernel::draw

// PDF pictures of a drawing, written by us as they are painted: one page,
// its content compressed in pieces straight into the sink, so that what is
// held does not grow with the drawing. Letters are the outlines of the face
// the PNG draws them in (raster_canvas.h), as a font of our own whose every
// glyph is a filled outline: the page needs no font of the reader's, and its
// texts can still be searched and copied.
#pragma once

#include <memory>
#include <string>
#include <string_view>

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

// A PDF text string: the text as it stands where it is printable ASCII,
// else UTF-16BE after its byte order mark; bytes that start no character
// stand as U+FFFD.
std::string PdfTextString(std::string_view utf8);

void WritePdf(const Drawing& drawing, const PdfOptions& options, const PictureSink& sink);

// The same PDF written as the drawing is made, for the view box of the whole
// drawing: each part's shapes are written as they come and let go of. What
// it holds is a piece of the content, the compressor's state and the glyphs
// of the letters used so far.
class PdfWriter {
 public:
  PdfWriter(const Box& view, const PdfOptions& options, PictureSink sink);
  ~PdfWriter();
  void Paint(const Drawing& part);
  void Finish();

 private:
  struct Page;
  std::unique_ptr<Page> page_;
};

}  // namespace quernel::draw

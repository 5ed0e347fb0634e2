// PDF pictures of a drawing, painted by Cairo. Texts stay texts: they can
// be searched and copied.
#pragma once

#include <memory>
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

// The same PDF painted as the drawing is made, for the view box of the whole
// drawing: each part's shapes go to Cairo as they come. Cairo keeps the
// page's shapes until the page ends.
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

// The drawing as an SVG document of our own: plain deterministic text, the
// same bytes for the same drawing on every system, for the Windows build and
// the browser as well. The picture is the view box at 1:1 in millimetres;
// texts stay texts.
#pragma once

#include <memory>
#include <string>

#include "draw/drawing.h"
#include "draw/picture_sink.h"

namespace quernel::draw {

struct SvgOptions {
  Paper paper = Paper::White;
};

std::string SvgPicture(const Drawing& drawing, const SvgOptions& options = {});

// The same picture written as it is drawn: the head for the view box, then
// each part of the drawing as it comes, then the tail, handed to sink in
// pieces, so that no picture is ever held whole.
class SvgWriter {
 public:
  SvgWriter(const Box& view, const SvgOptions& options, PictureSink sink);
  ~SvgWriter();
  void Paint(const Drawing& part);
  void Finish();

 private:
  void Hand();

  PictureSink sink_;
  Paper paper_;
  std::string out_;
  std::unique_ptr<Canvas> canvas_;
};

}  // namespace quernel::draw

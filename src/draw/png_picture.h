// PNG pictures of a drawing, painted by our own raster canvas
// (raster_canvas.h), in bands of rows on threads for a large drawing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "draw/raster_canvas.h"

#include "draw/drawing.h"
#include "draw/picture_sink.h"

namespace quernel::draw {

struct PngOptions {
  int longestSide = 1024;  // pixels
  Paper paper = Paper::White;
  bool transparent = false;  // no paper: only the drawing is painted
  unsigned threads = 1;      // that paint bands of the picture at once
};

inline constexpr int kLargestPng = 16384;

// From this size (points and text bytes) a drawing is painted in bands of
// rows on threads; a smaller one is done before threads would have started.
inline constexpr std::size_t kBandedDrawing = 100000;

// The PNG's size in pixels for the drawing's view box: longestSide along
// the longer side, at least one pixel along the other.
struct PixelSize {
  int width;
  int height;
};
PixelSize PngSize(const Box& view, int longestSide);

void WritePng(const Drawing& drawing, const PngOptions& options, const PictureSink& sink);

// The same picture painted as the drawing is made, for the view box of the
// whole drawing: each part is painted onto a clear layer, laid over what the
// parts before it painted, and let go of. The picture's pixels and one
// layer are all it holds. A drawing of one part gives WritePng's bytes; more
// parts can differ by a unit of rounding where their edges overlap.
class PngWriter {
 public:
  PngWriter(const Box& view, const PngOptions& options, PictureSink sink);
  void Paint(const Drawing& part);
  void Finish();

 private:
  PngOptions options_;
  PictureSink sink_;
  PixelView view_;
  Pixels pixels_;
  Pixels layer_;
  bool painted_ = false;
};

}  // namespace quernel::draw

// PNG pictures of a drawing, painted by our own raster canvas
// (raster_canvas.h), in bands of rows on threads for a large drawing.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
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

// The parts a PNG is painted in as it is drawn (points and text bytes): the
// shapes of a part hidden under later ones of the same part are never
// painted, and a drawing of one part is painted whole. Some 16 MiB of
// points, whose outlines and rings take as much again.
inline constexpr std::size_t kPngPart = std::size_t{2} << 19;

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
// For a caller that may open no file while it paints, and must end in time:
// the letters from face, the bytes of a face file (TextFaceFile()); at the
// deadline the shapes not yet laid are left out. False where they were.
struct PaintBounds {
  std::string_view face;
  std::optional<std::chrono::steady_clock::time_point> deadline;
};
bool WritePng(const Drawing& drawing, const PngOptions& options, const PaintBounds& bounds,
              const PictureSink& sink);

// The same picture painted as the drawing is made, for the view box of the
// whole drawing: each part is painted onto a clear layer, laid over what the
// parts before it painted, and let go of. The picture's pixels and one
// layer are all it holds. A drawing of one part gives WritePng's bytes; more
// parts can differ by a unit of rounding where their edges overlap.
class PngWriter {
 public:
  PngWriter(const Box& view, const PngOptions& options, PictureSink sink, PaintBounds bounds = {});
  void Paint(const Drawing& part);
  void Finish();
  // Whether every shape handed over was painted: false past the deadline.
  bool Whole() const { return whole_; }

 private:
  PngOptions options_;
  PaintBounds bounds_;
  bool whole_ = true;
  PictureSink sink_;
  PixelView view_;
  Pixels pixels_;
  Pixels layer_;
  bool painted_ = false;
};

}  // namespace quernel::draw

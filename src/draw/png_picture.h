// PNG pictures of a drawing, painted by our own raster canvas
// (raster_canvas.h), in bands of rows on threads for a large drawing.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string_view>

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
// For a caller that may open no file while it paints, and must end in time:
// the letters from face, the bytes of a face file (TextFaceFile()); at the
// deadline the shapes not yet laid are left out. False where they were.
struct PaintBounds {
  std::string_view face;
  std::optional<std::chrono::steady_clock::time_point> deadline;
};
bool WritePng(const Drawing& drawing, const PngOptions& options, const PaintBounds& bounds,
              const PictureSink& sink);

}  // namespace quernel::draw

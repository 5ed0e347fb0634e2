// PNG pictures of a drawing, painted by our own raster canvas
// (raster_canvas.h), in bands of rows on threads for a large drawing.
#pragma once

#include <cstddef>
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
// With the letters from face, the bytes of a face file (TextFaceFile()), for
// a caller that may open no file while it paints.
void WritePng(const Drawing& drawing, const PngOptions& options, std::string_view face, const PictureSink& sink);

}  // namespace quernel::draw

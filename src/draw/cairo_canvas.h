// PNG and PDF pictures of a drawing, painted by Cairo. Texts stay texts: in
// a PDF they can be searched and copied.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "draw/drawing.h"

namespace quernel::draw {

// Takes the picture's bytes piece by piece; whatever it throws ends the
// picture and reaches the caller.
using PictureSink = std::function<void(std::string_view bytes)>;

struct PngOptions {
  int longestSide = 1024;  // pixels
  Paper paper = Paper::White;
  bool transparent = false;  // no paper: only the drawing is painted
  unsigned threads = 1;      // that paint tiles of the picture at once
  // A large drawing is painted in tiles, each painting only what later ink
  // does not hide there (visible_parts.h); a small one whole. Either gives
  // the same picture, to the smoothing of a pixel's edge.
  enum class Painting { Auto, Whole, VisibleTiles };
  Painting painting = Painting::Auto;
};

inline constexpr int kLargestPng = 16384;

// The PNG's size in pixels for the drawing's view box: longestSide along
// the longer side, at least one pixel along the other.
struct PixelSize {
  int width;
  int height;
};
PixelSize PngSize(const Box& view, int longestSide);

void WritePng(const Drawing& drawing, const PngOptions& options, const PictureSink& sink);

struct PdfOptions {
  Paper paper = Paper::White;
  std::string title;  // the document's title in its metadata, UTF-8
};

// The scale of a PDF page: 1 (1:1 in millimetres), or less where the view
// would not fit on an A0 sheet in either orientation.
double PdfScale(const Box& view);

void WritePdf(const Drawing& drawing, const PdfOptions& options, const PictureSink& sink);

}  // namespace quernel::draw

// Which parts of a drawing a raster picture must paint. A plot of many wide
// tracks paints most of its pixels many times over, and what lies under
// opaque ink painted later never shows: the picture is cut into tiles, and
// each tile paints only the shapes that still reach one of its pixels.
//
// A pixel counts as hidden once a later convex ring of a fill covers its
// whole square, so that every sample of it is inside and the later ink
// replaces whatever was under it. Everything else (hairlines, texts, rings
// that are not convex) hides nothing and is kept wherever it reaches a pixel
// not yet hidden. The picture is the same as painting every shape.
#pragma once

#include <cstdint>
#include <vector>

#include "draw/drawing.h"

namespace quernel::draw {

// The drawing's millimetres on a picture's pixels: x to the right, y down.
struct PixelView {
  double scale = 1.0;  // pixels per millimetre
  double minX = 0.0;   // the left edge of the view, millimetres
  double maxY = 0.0;   // its top edge
  int width = 0;       // pixels
  int height = 0;

  Point ToPixel(Point p) const { return {(p.x - minX) * scale, (maxY - p.y) * scale}; }
};

struct TileGrid {
  int size = 32;  // pixels a side
  int columns = 0;
  int rows = 0;
};
TileGrid TilesOf(const PixelView& view, int tileSize = 32);

// The parts each tile of tile rows [firstRow, endRow) paints, tile by tile
// along each row, each in painting order. Rows are independent of each
// other: bands of them can be found on threads of their own.
std::vector<std::vector<ShapePart>> FindVisibleParts(const Drawing& drawing, const PixelView& view,
                                                     const TileGrid& grid, int firstRow, int endRow);

// The margin around a text's estimated box that its letters never leave:
// faces differ, and a letter may be wider than the estimate.
inline constexpr double kTextReach = 1.5;  // of the face's size, per letter and around

}  // namespace quernel::draw

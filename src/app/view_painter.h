// The viewer's pictures: painted by the raster canvas that paints the PNG,
// at the window's own pixels, in bands of rows on threads, and given up as
// soon as the view they were asked for is no longer the one shown.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "draw/drawing.h"
#include "draw/raster_canvas.h"

namespace quernel {

// What every view of one drawing needs, found once: each shape's and each
// ring's box in millimetres, and the letters of its texts.
class PreparedDrawing {
 public:
  explicit PreparedDrawing(std::shared_ptr<const draw::Drawing> drawing, unsigned threads = 1);

  const draw::Drawing& drawing() const { return *drawing_; }
  const draw::Glyphs& glyphs() const { return glyphs_; }

  struct Box {
    float minX, minY, maxX, maxY;
  };
  const Box& ShapeBox(std::size_t shape) const { return shapeBoxes_[shape]; }
  const Box& RingBox(std::size_t ring) const { return ringBoxes_[ring]; }

  // The point of a shown shape nearest to `at` within `reach` millimetres:
  // what a measurement snaps to.
  std::optional<draw::Point> NearestPoint(draw::Point at, double reach, const std::vector<bool>& shown) const;

 private:
  std::shared_ptr<const draw::Drawing> drawing_;
  draw::Glyphs glyphs_;
  std::vector<Box> shapeBoxes_;
  std::vector<Box> ringBoxes_;
};

// Which layers are shown, by their place in the drawing's Layers(): a
// layer past the end is shown.
using ShownLayers = std::vector<bool>;
inline bool Shown(const ShownLayers& shown, std::size_t layer) {
  return layer >= shown.size() || shown[layer];
}

// One picture asked for.
struct ViewRequest {
  draw::PixelView view;
  draw::Paper paper = draw::Paper::White;
  ShownLayers shown;
};

// The rows of each band: tall enough that a band's shapes are not looked at
// again too often, low enough that the picture fills in as the bands end.
inline constexpr int kViewBandRows = 32;

// Paints the request into pixels (request.view's size, all clear), each band
// of kViewBandRows rows on one of `threads` threads, calling bandDone(band)
// on that thread once a band is whole. Returns whether every band is: once
// stop is set no band is begun, and the paint ends within a few shapes.
bool PaintView(const PreparedDrawing& prepared, const ViewRequest& request, draw::Pixels& pixels,
               const std::atomic<bool>& stop, unsigned threads,
               const std::function<void(int band)>& bandDone);

}  // namespace quernel

/*
 * Finds once, for a whole drawing, a float box around each shape and each ring, then uses these
 * boxes both to snap a measurement to the nearest point and to paint one view. Painting runs in
 * three passes: threads list the visible shapes in chunks, the calling thread makes close-up arcs
 * finer, and threads paint bands of rows. The bands share one set of pixels but keep to their own
 * rows. A stop flag is looked at along the way, and the paint counts as whole only if no pass gave
 * up.
 */
#include "app/view_painter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <span>
#include <utility>

#include "draw/on_threads.h"

namespace quernel {

namespace {

using draw::Drawing;
using draw::Point;

constexpr int kSide = draw::RasterCanvas::kBlockSide;
constexpr std::size_t kChunk = 8192;  // shapes a thread takes at a time
constexpr unsigned kStopEvery = 32;   // shapes painted between two looks at the stop flag
// How far, in pixels, a flattened arc may stray from the true one.
constexpr double kArcError = 0.25;
// The most points of arcs made again for one view.
constexpr std::size_t kFineBudget = std::size_t{1} << 20;

// A box of floats that holds the double one: rounded outwards.
PreparedDrawing::Box Outwards(double minX, double minY, double maxX, double maxY) {
  // The cast rounds to the nearest float, which may lie inside the box, so one step outwards is
  // taken when it does. 0.1 becomes a float just above 0.1: down moves it to about 0.09999999,
  // while up keeps it.
  const auto down = [](double v) {
    const float f = static_cast<float>(v);
    return static_cast<double>(f) > v ? std::nextafter(f, -std::numeric_limits<float>::infinity()) : f;
  };
  const auto up = [](double v) {
    const float f = static_cast<float>(v);
    return static_cast<double>(f) < v ? std::nextafter(f, std::numeric_limits<float>::infinity()) : f;
  };
  return {down(minX), down(minY), up(maxX), up(maxY)};
}

// An empty ring leaves the bounds inverted, infinity below and minus infinity above, and ReachOf
// takes such a box for one that reaches nothing.
PreparedDrawing::Box BoxOf(std::span<const Point> ring) {
  double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  for (const Point& p : ring) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  return Outwards(minX, minY, maxX, maxY);
}

// A text's box as the drawing estimates it, a little wider: a letter is at
// most about 0.7 of the face's size wide, and descenders reach a quarter of
// the height down.
PreparedDrawing::Box BoxOfText(const draw::Text& text) {
  const auto letters = std::count_if(text.characters.begin(), text.characters.end(),
                                     [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
  const double wide =
      1.2 * 0.7 / draw::kCapitalHeight * text.height * text.widthFactor * static_cast<double>(letters);
  const double a = text.rotation * std::numbers::pi / 180.0;
  const double c = std::cos(a), s = std::sin(a);
  double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  // The corners before rotation: u runs along the line in millimetres, w across it in text
  // heights. At 90 degrees c is 0 and s is 1, so for a height of 10 the corner (wide, 1.2) lands
  // 12 to the left of the insertion point and wide above it.
  for (auto [u, w] : {std::pair{-0.2, -0.4}, {wide, -0.4}, {wide, 1.2}, {-0.2, 1.2}}) {
    const double h = w * text.height;
    const double x = text.at.x + u * c - h * s, y = text.at.y + u * s + h * c;
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
  }
  return Outwards(minX, minY, maxX, maxY);
}

// The blocks of the picture that a box may reach, a pixel more each way (a
// hairline's half pixel, and the pixel an edge smooths into); inclusive.
struct Reach {
  int first = 1, last = 0;  // rows
  int left = 0, right = 0;  // columns
  bool Empty() const { return first > last; }
};

// Turns millimetres into pixels, y flipped so that maxY gives the top row, and then into blocks.
// If blocks were 8 pixels, a box over pixel rows 10 to 20 would grow to 9 to 21 and reach block
// rows 1 and 2.
Reach ReachOf(const PreparedDrawing::Box& box, const draw::PixelView& view) {
  const double x0 = (box.minX - view.minX) * view.scale - 1.0;
  const double x1 = (box.maxX - view.minX) * view.scale + 1.0;
  const double y0 = (view.maxY - box.maxY) * view.scale - 1.0;
  const double y1 = (view.maxY - box.minY) * view.scale + 1.0;
  // Written as a negation so that NaN, which fails these comparisons, ends here too, along with
  // inverted boxes.
  if (!(x0 <= x1 && y0 <= y1) || x1 < 0.0 || y1 < 0.0 || x0 >= view.width || y0 >= view.height) return {};
  const auto block = [](double v, int size) {
    // Clamped while still a double, since a close zoom can put v far past the range of int, where
    // the cast is undefined.
    return static_cast<int>(std::clamp(v, 0.0, size - 1.0)) / kSide;
  };
  return {block(y0, view.height), block(y1, view.height), block(x0, view.width), block(x1, view.width)};
}

}  // namespace

// drawing_ is declared before glyphs_ and so is set first, which the use of *drawing_ here relies
// on.
PreparedDrawing::PreparedDrawing(std::shared_ptr<const draw::Drawing> drawing, unsigned threads)
    : drawing_(std::move(drawing)), glyphs_(*drawing_) {
  const std::vector<Drawing::Shape>& shapes = drawing_->Shapes();
  shapeBoxes_.resize(shapes.size());
  ringBoxes_.resize(drawing_->RingCount());
  draw::ForEachOnThreads((shapes.size() + kChunk - 1) / kChunk, threads, [&](std::size_t chunk) {
    const std::size_t end = std::min(shapes.size(), (chunk + 1) * kChunk);
    for (std::size_t i = chunk * kChunk; i < end; ++i) {
      const Drawing::Shape& shape = shapes[i];
      // A text's first is its place among the texts, not among the rings, so it must be handled
      // before ringBoxes_ is touched.
      if (shape.kind == Drawing::Kind::Text) {
        shapeBoxes_[i] = BoxOfText(drawing_->TextAt(shape.first));
        continue;
      }
      if (Drawing::KeepsArcs(shape.kind)) {
        // One ring, which holds no outline: the curve's own box.
        const draw::Box box = drawing_->BoxOf(shape);
        shapeBoxes_[i] = ringBoxes_[shape.first] = Outwards(box.minX, box.minY, box.maxX, box.maxY);
        continue;
      }
      Box all{INFINITY, INFINITY, -INFINITY, -INFINITY};
      for (std::size_t k = shape.first; k < shape.first + shape.count; ++k) {
        const Box ring = ringBoxes_[k] = BoxOf(drawing_->Ring(k));
        all = {std::min(all.minX, ring.minX), std::min(all.minY, ring.minY), std::max(all.maxX, ring.maxX),
               std::max(all.maxY, ring.maxY)};
      }
      shapeBoxes_[i] = all;
    }
  });
}

std::optional<Point> PreparedDrawing::NearestPoint(Point at, double reach,
                                                   const std::vector<bool>& shown) const {
  const auto near = [&](const Box& box) {
    return box.minX - reach <= at.x && at.x <= box.maxX + reach && box.minY - reach <= at.y &&
           at.y <= box.maxY + reach;
  };
  std::optional<Point> best;
  // Squared distances spare the root. Starting from reach squared refuses points farther off: with
  // a reach of 5, a point 3 across and 4 up gives 25 and is still taken. Of two equally near, the
  // later one wins.
  double bestDistance = reach * reach;
  const auto take = [&](Point p) {
    const double d = (p.x - at.x) * (p.x - at.x) + (p.y - at.y) * (p.y - at.y);
    if (d <= bestDistance) {
      bestDistance = d;
      best = p;
    }
  };
  // A line's vertices (the middle of a wide one), a circle's centre and the
  // ends of its diameter, a text's insertion point, a solid's corners.
  const std::vector<Drawing::Shape>& shapes = drawing_->Shapes();
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    const Drawing::Shape& shape = shapes[i];
    if (!Shown(shown, shape.layer) || !near(shapeBoxes_[i])) continue;
    // The vertices a shape was made from come first, since the rings of a wide line hold its edges
    // and not its middle.
    const Drawing::Source& source = drawing_->SourceOf(i);
    if (source.of != Drawing::Source::Of::None) {
      const std::span<const draw::Vertex> vertices = drawing_->SourceVertices(source);
      for (const draw::Vertex& v : vertices) take(v.at);
      if (source.of == Drawing::Source::Of::Circle && vertices.size() == 2) {
        take({(vertices[0].at.x + vertices[1].at.x) / 2, (vertices[0].at.y + vertices[1].at.y) / 2});
      }
    } else if (shape.kind == Drawing::Kind::Text) {
      take(drawing_->TextAt(shape.first).at);
    } else if (shape.kind == Drawing::Kind::Circle) {
      take(drawing_->CircleOf(shape).centre);
    } else if (Drawing::KeepsArcs(shape.kind)) {
      std::vector<draw::PathVertex> path;
      drawing_->PathOf(shape, path);
      for (const draw::PathVertex& corner : path) take(corner.at);
    } else {
      for (std::size_t k = shape.first; k < shape.first + shape.count; ++k) {
        if (!near(ringBoxes_[k])) continue;
        for (const Point& p : drawing_->Ring(k)) take(p);
      }
    }
  }
  return best;
}

bool PaintView(const PreparedDrawing& prepared, const ViewRequest& request, draw::Pixels& pixels,
               const std::atomic<bool>& stop, unsigned threads,
               const std::function<void(int band)>& bandDone) {
  const Drawing& drawing = prepared.drawing();
  const std::vector<Drawing::Shape>& shapes = drawing.Shapes();
  const draw::PixelView& view = request.view;
  if (view.width <= 0 || view.height <= 0) return true;

  // The shapes shown that reach the picture at all, in order.
  struct Visible {
    std::uint32_t shape;
    Reach reach;
  };
  const std::size_t chunks = (shapes.size() + kChunk - 1) / kChunk;
  // One list a chunk: no two threads push into the same one, and joining them in chunk order gives
  // the drawing's order whichever thread ended first.
  std::vector<std::vector<Visible>> found(chunks);
  draw::ForEachOnThreads(chunks, threads, [&](std::size_t chunk) {
    if (stop.load(std::memory_order_relaxed)) return;
    const std::size_t end = std::min(shapes.size(), (chunk + 1) * kChunk);
    for (std::size_t i = chunk * kChunk; i < end; ++i) {
      if (!Shown(request.shown, shapes[i].layer)) continue;
      const Reach reach = ReachOf(prepared.ShapeBox(i), view);
      if (!reach.Empty()) found[chunk].push_back({static_cast<std::uint32_t>(i), reach});
    }
  });
  // Stopped chunks leave gaps in the lists, so they must not be used.
  if (stop.load()) return false;
  std::vector<Visible> visible;
  for (std::vector<Visible>& part : found) visible.insert(visible.end(), part.begin(), part.end());
  found.clear();

  // Close up, the drawing's arcs stray from the true ones by more than a
  // quarter pixel: the shapes shown that have arcs are made again from their
  // vertices, flattened for this view, so far as a budget allows.
  Drawing fine;
  std::vector<std::int32_t> fineOf;
  if (view.scale * draw::kArcTolerance > kArcError) {
    fine.SetArcTolerance(kArcError / view.scale);
    // Keeps step with visible: the shape's place in fine, or -1 where the drawing's own shape is
    // painted, as for shapes left once the budget is spent.
    fineOf.assign(visible.size(), -1);
    for (std::size_t v = 0; v < visible.size() && fine.Size() < kFineBudget; ++v) {
      if (v % kStopEvery == 0 && stop.load(std::memory_order_relaxed)) return false;
      const Drawing::Shape& shape = shapes[visible[v].shape];
      const Drawing::Source& source = drawing.SourceOf(visible[v].shape);
      const std::span<const draw::Vertex> vertices = drawing.SourceVertices(source);
      const bool arcs = source.of == Drawing::Source::Of::Circle ||
                        std::any_of(vertices.begin(), vertices.end(),
                                    [](const draw::Vertex& vertex) { return vertex.bulge != 0.0; });
      if (!arcs) continue;
      const std::size_t before = fine.Shapes().size();
      fine.AddPolyline(vertices, source.closed, shape.colour);
      // Only a single new shape can stand in for the old one, as fineOf holds one place; if none
      // or several were added, the old shape is painted.
      if (fine.Shapes().size() == before + 1) fineOf[v] = static_cast<std::int32_t>(before);
    }
  }

  const int blockRows = (view.height + kSide - 1) / kSide;
  constexpr int kBandBlocks = kViewBandRows / kSide;
  // If blocks were 8 pixels, a band would be 4 block rows, and a height of 100 would give 13 block
  // rows and 4 bands, the last with only rows 96 to 99.
  const int bands = (blockRows + kBandBlocks - 1) / kBandBlocks;
  // Set only by a band that gave up. A stop that comes after the last band has ended thus still
  // leaves a whole picture and a return of true.
  std::atomic<bool> stopped{false};
  draw::ForEachOnThreads(static_cast<std::size_t>(bands), threads, [&](std::size_t band) {
    if (stop.load(std::memory_order_relaxed)) {
      stopped = true;
      return;
    }
    const int begin = static_cast<int>(band) * kBandBlocks;
    const int end = std::min(blockRows, begin + kBandBlocks);
    draw::RasterCanvas canvas(pixels, view, prepared.glyphs(), begin * kSide,
                              std::min(view.height, end * kSide));
    // The canvas holds this band alone and counts block rows from its top, so the reach is cut to
    // the band and shifted by begin before Open is asked.
    const auto open = [&](const Reach& r) {
      return !r.Empty() && r.first < end && r.last >= begin &&
             canvas.Open(std::max(r.first, begin) - begin, std::min(r.last, end - 1) - begin, r.left,
                         r.right);
    };
    std::vector<std::span<const Point>> rings;
    unsigned painted = 0;
    // The canvas takes the shapes last first.
    for (std::size_t v = visible.size(); v-- > 0;) {
      if (!open(visible[v].reach)) continue;
      if (++painted % kStopEvery == 0 && stop.load(std::memory_order_relaxed)) {
        stopped = true;
        return;
      }
      if (!fineOf.empty() && fineOf[v] >= 0) {
        const auto one = static_cast<std::uint32_t>(fineOf[v]);
        draw::PaintShapes(fine, {&one, 1}, canvas, request.paper);
        continue;
      }
      const std::uint32_t i = visible[v].shape;
      const Drawing::Shape& shape = shapes[i];
      if (shape.kind != Drawing::Kind::Fill) {
        draw::PaintShapes(drawing, {&i, 1}, canvas, request.paper);
        continue;
      }
      rings.clear();
      for (std::size_t k = shape.first; k < shape.first + shape.count; ++k) {
        // A closed ring does not touch pixels outside its box, so rings away from the band can be
        // left out; one that surrounds the band has a box covering it and stays. A lone ring was
        // already tested as the whole shape.
        if (shape.count == 1 || open(ReachOf(prepared.RingBox(k), view))) rings.push_back(drawing.Ring(k));
      }
      if (!rings.empty()) canvas.Fill(rings, draw::InkColour(shape.colour, request.paper));
    }
    if (bandDone) bandDone(static_cast<int>(band));
  });
  return !stopped;
}

}  // namespace quernel

// PNG pictures of a drawing, painted by our own raster canvas
// (raster_canvas.h), in bands of rows on threads for a large drawing.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "draw/draw_plot.h"
#include "draw/drawing_builder.h"
#include "draw/drawing.h"
#include "draw/on_threads.h"
#include "draw/picture_sink.h"
#include "draw/raster_canvas.h"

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

class Bands;
class Pipeline;
class PictureCover;
struct TextFace;

// The same picture painted as the drawing is made, for the view box of the
// whole drawing, holding only the picture's pixels and a layer or two.
// Drawings handed to Under() are laid under what is painted already: handed
// last first, they paint the picture of the whole drawing, and each skips
// what the later ones hide. Those handed to Paint() are painted onto a clear
// layer and laid over the picture: handed in order, they give the same
// picture but for a unit of rounding where their edges overlap. A stretch of
// the drawing too large to hold is handed to Part() in order, then laid
// under by EndParts().
class PngWriter {
 public:
  PngWriter(const Box& view, const PngOptions& options, PictureSink sink, PaintBounds bounds = {});
  ~PngWriter();
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;
  void Under(const Drawing& drawing);
  // Several at once, each under the ones before it: small drawings painted
  // together on the threads.
  void Under(std::span<const Drawing* const> drawings);
  // The same, painted on the picture's threads while the caller goes on:
  // the drawings are the writer's until painted.
  void Take(std::vector<std::unique_ptr<Drawing>> drawings);
  void Paint(const Drawing& part);
  void Part(const Drawing& part);
  void EndParts();
  void Finish();
  // Whether every shape handed over was painted: false past the deadline.
  bool Whole() const { return whole_; }
  // What the picture hides already: for the builders of the drawings laid
  // under it (DrawingBuilder::SetCover), on any thread, while it paints.
  std::shared_ptr<const Cover> Hidden();

 private:
  // Pixels with the bands that paint under them.
  struct Stack {
    Pixels pixels;
    std::unique_ptr<Bands> bands;
    bool painted = false;
  };
  unsigned ThreadsFor(std::size_t size) const;
  // Waits for what the threads still paint.
  void Settle();
  void LayUnderAll(Stack& stack, std::span<const Drawing* const> drawings);
  void LayOverAll(Stack& stack, const Drawing& drawing);
  // What the picture hides now, read again where more is hidden.
  std::shared_ptr<const PictureCover> Snapshot();

  PngOptions options_;
  PaintBounds bounds_;
  bool whole_ = true;
  PictureSink sink_;
  PixelView view_;
  Glyphs glyphs_;
  Crew crew_;
  Stack pixels_;
  OpenBlocks open_;  // of pixels_, closed by the canvases that paint it
  std::unique_ptr<TextFace> face_;
  std::mutex coverMutex_;
  std::shared_ptr<const PictureCover> cover_;  // the last asked for, and the closes it knew of
  std::uint64_t coverCloses_ = 0;
  unsigned coverAsked_ = 0;  // since it was read
  std::unique_ptr<Stack> group_;  // the parts of a stretch, until EndParts
  Pixels layer_;
  std::unique_ptr<Pipeline> pipeline_;  // painting what Take handed over, on pixels_.bands
};

// A plot's stretches, made last first, painted into a PNG.
class PngStretches final : public LastFirstSink {
 public:
  explicit PngStretches(PngWriter& png) : png_(png) {}
  void Under(std::vector<std::unique_ptr<Drawing>> drawings) override { png_.Take(std::move(drawings)); }
  std::shared_ptr<const Cover> Hidden() const override { return png_.Hidden(); }
  void Part(const Drawing& part) override { png_.Part(part); }
  void EndParts() override { png_.EndParts(); }

 private:
  PngWriter& png_;
};

// The most of a stretch held whole (LastFirstOptions::whole) when threads
// make them: together about a part of kPngPart.
inline std::size_t PngStretchSize(unsigned threads) {
  return threads <= 1 ? kPngPart : kPngPart / (2 * std::size_t{threads});
}

}  // namespace quernel::draw

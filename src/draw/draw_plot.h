// The drawing of a plot, built from the converters' entities as the save
// hands them to the DXF writer: the picture shows exactly what a DXF reader
// gets.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "convert/conversion_state.h"
#include "draw/drawing.h"
#include "draw/drawing_builder.h"

namespace quernel::draw {

struct DrawOptions {
  // How many threads may build at once; one builds on the calling thread.
  unsigned threads = 1;
  // The part of the image one task converts; 0 picks one as the save does.
  // Tests set it small to put many records on the seams.
  std::size_t chunkSize = 0;
  // The most the drawing may hold (Drawing::Size()): there it stops, and is
  // not complete.
  std::size_t budget = DrawingBuilder::kNoBudget;
  // Each shape's source kept (Drawing::KeepSources), as the viewer measures
  // and flattens from them.
  bool sources = false;
  // When the drawing stops where it is, as at the budget: a thumbnail is
  // drawn for as long as a file manager waits for one.
  std::optional<std::chrono::steady_clock::time_point> deadline;
  // The text font's factors; none: the ones the open took (state.font).
  const FontSettings* font = nullptr;
  // What a point weighs against the budget (DrawingBuilder::WeighPoints).
  std::size_t perPoint = 1;
};

struct DrawnPlot {
  Drawing drawing;
  bool complete = true;  // false where the budget or the deadline ended it
};

// The drawing of the plot: on several threads where options ask for them
// and the plot is large enough, else on this one.
DrawnPlot DrawPlot(const ConversionState& state, const DrawOptions& options = {});

// The drawing made part by part and let go of as it is made: what a picture
// painted as it is drawn holds at most. partSize: points and text bytes.
inline constexpr std::size_t kDrawingPart = std::size_t{1} << 18;

// The extents of the plot's drawing (Drawing::Extents), without holding the
// drawing: on options.threads threads, or on this one where a deadline is
// set; the budget ends it as DrawPlot's does.
struct DrawnBox {
  Box extents;
  bool complete = true;
};
DrawnBox DrawnExtents(const ConversionState& state, const DrawOptions& options = {});

// The plot's drawing handed to part in order, a part of about partSize at a
// time, each let go of once part returns; on this thread. False where the
// budget (of all parts together) ended it: the parts up to there were handed on.
// Past the deadline it ends as at the budget.
bool DrawInParts(const ConversionState& state, const std::function<void(const Drawing&)>& part,
                 std::size_t partSize = kDrawingPart, std::size_t budget = DrawingBuilder::kNoBudget,
                 std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);
// The same with options' budget, deadline, font and weight of a point (its
// threads are not used).
bool DrawInParts(const ConversionState& state, const std::function<void(const Drawing&)>& part,
                 std::size_t partSize, const DrawOptions& options);

// Where the drawing goes when it is made last first (DrawLastFirst).
class LastFirstSink {
 public:
  virtual ~LastFirstSink() = default;
  // The whole drawings of stretches of the plot, each of which comes before
  // the one before it and the stretches handed so far.
  virtual void Under(std::vector<std::unique_ptr<Drawing>> drawings) = 0;
  // A stretch too large to hold at once: its parts in order, then EndParts.
  virtual void Part(const Drawing& part) = 0;
  virtual void EndParts() = 0;
  // What is hidden already under what was handed: the builders leave out
  // what it hides. Asked for each stretch, on the threads that make them.
  virtual std::shared_ptr<const Cover> Hidden() const { return nullptr; }
};

struct LastFirstOptions {
  // Threads that make the stretches' drawings while the sink takes them.
  unsigned threads = 1;
  // The most a stretch's drawing may hold (points and text bytes) to be
  // handed whole; a larger one is handed in parts of that size.
  std::size_t whole = kDrawingPart;
  std::optional<std::chrono::steady_clock::time_point> deadline;
  // The texts' font, where it is not the one the plot was opened with.
  const FontSettings* font = nullptr;
};

// The plot's drawing handed to the sink a stretch at a time from its end to
// its start: the stretches' drawings in that order, each laid under the
// ones before, paint the picture of the whole drawing, and what later shapes
// hide is known before the shapes under them come. What is held at once:
// the stretches under way on the threads, each at most options.whole.
// False where the deadline ended it: the stretches after it were handed on.
bool DrawLastFirst(const ConversionState& state, LastFirstSink& sink, const LastFirstOptions& options = {});

}  // namespace quernel::draw

// The drawing of a plot, made from the DXF document of the one save path
// as it is streamed: the picture shows exactly what a DXF reader gets.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>

#include "draw/drawing.h"
#include "draw/entity_sink.h"
#include "save/conversion_state.h"
#include "save/document.h"

namespace quernel::draw {

struct DrawOptions {
  SaveOptions save;
  // A bound on the document read, as for a DXF written (OutputLimitExceeded).
  std::optional<std::uintmax_t> outputLimit;
  std::size_t budget = EntitySink::kNoBudget;
  // The most of the document read before the drawing stops where it is, as
  // at the budget: a drawing of small shapes by the million still ends.
  std::uintmax_t readBudget = std::numeric_limits<std::uintmax_t>::max();
  // When the drawing stops where it is, as at the budget: a thumbnail is
  // drawn for as long as a file manager waits for one.
  std::optional<std::chrono::steady_clock::time_point> deadline;
};

struct DrawnPlot {
  Drawing drawing;
  bool complete = true;  // false where the budget or the deadline ended it
};

// The drawing of the plot's document as options.save writes it: on several
// threads where it asks for them and no budget is set, else on this one.
DrawnPlot DrawPlot(const ConversionState& state, const DrawOptions& options = {});

}  // namespace quernel::draw

// The drawing of a large plot made on several threads: each of the
// converters' tasks builds a drawing of its own, and the drawings are joined
// in task order. The result is the drawing that one builder over all the
// tasks gives.
#pragma once

#include <cstddef>
#include <vector>

#include "convert/converters.h"
#include "convert/entity_tasks.h"
#include "draw/drawing.h"
#include "draw/drawing_builder.h"

namespace quernel::draw {

// Runs the tasks on up to `threads` threads (at most one a processor) and
// appends their drawings to drawing in order. With a forgetPast, each task
// lets go of its shapes whenever it holds that many (DrawingBuilder::InParts),
// and only the extents are joined. Past the budget (of all tasks together)
// it throws DrawingFull; each point weighs perPoint (DrawingBuilder::WeighPoints).
void BuildInParallel(const ConvertContext& context, const LayerColours& colours,
                     const std::vector<EntityTask>& tasks, unsigned threads, Drawing& drawing,
                     std::size_t forgetPast = DrawingBuilder::kNoBudget,
                     std::size_t budget = DrawingBuilder::kNoBudget, std::size_t perPoint = 1);

}  // namespace quernel::draw

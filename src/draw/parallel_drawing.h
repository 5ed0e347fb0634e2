// The drawing of a large plot made on several threads: each task of the save
// is written and read back on a thread of its own, into a drawing of its own,
// and the drawings are joined in document order. The result is the drawing
// that reading the whole document on one thread gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "draw/drawing.h"
#include "save/conversion_state.h"
#include "save/document.h"

namespace quernel::draw {

// Draws the document of state as options write it, the save's tasks cut the
// image in chunks of chunkSize, on options.threads threads (at most one a
// processor). Throws OutputLimitExceeded where the whole document would
// pass outputLimit.
Drawing DrawInParallel(const ConversionState& state, const SaveOptions& options, std::size_t chunkSize,
                       std::optional<std::uintmax_t> outputLimit);

}  // namespace quernel::draw

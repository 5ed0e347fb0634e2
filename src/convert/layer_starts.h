// The layer rules' state at given positions, from one walk over the layer
// select records: what lets a converter start its walk in the middle of the
// image and write what the walk from the first byte would have written.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "convert/converters.h"

namespace quernel {

// positions: ascending. Element i is the state at positions[i].
std::vector<LayerStart> LayerStartsAt(std::string_view image, const std::vector<std::size_t>& positions);

}  // namespace quernel

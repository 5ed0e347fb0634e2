// The DXF document: frame, layer entries, font name and the eight converters'
// entities, as one single-byte string ready to be written.
#pragma once

#include <string>

#include "convert/conversion_state.h"

namespace quernel {

std::string BuildDocument(const ConversionState& state);

}  // namespace quernel

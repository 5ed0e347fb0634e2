// The DXF document: frame, layer entries, font name and the eight converters'
// entities, as one single-byte string ready to be written.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "convert/conversion_state.h"
#include "dxf/document_options.h"

namespace quernel {

// The whole document in memory: what the window builds before it asks where to save.
std::string BuildDocument(const ConversionState& state, const DocumentOptions& options = {});

// The same bytes, handed to sink in pieces of about a megabyte as they are
// made, so that a large drawing is written without being held whole.
using DocumentSink = std::function<void(std::string_view piece)>;
void StreamDocument(const ConversionState& state, const DocumentSink& sink, const DocumentOptions& options = {});

}  // namespace quernel

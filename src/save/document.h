// The DXF document: frame, layer entries, font name and the eight converters'
// entities, streamed into a sink in document order.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "dxf/document_options.h"
#include "plot/conversion_state.h"

namespace quernel {

// Takes the document piece by piece, in order. Whatever it throws ends the
// save: nothing more is converted or handed on, and the exception reaches the
// caller of StreamDocument.
using DocumentSink = std::function<void(std::string_view piece)>;

struct SaveOptions {
  // How many threads may convert at once. One converts on the calling thread
  // alone; so does any drawing too small to gain from more.
  unsigned threads = 1;
  // The part of the image one task converts; 0 picks one from the image size
  // and the threads. Tests set it small to put many records on the seams.
  std::size_t chunkSize = 0;
  // Declared header variables, UTF-8: the same entities either way.
  DocumentOptions document{};
};

// The number of threads a single large save can use on this machine.
unsigned AvailableThreads();

void StreamDocument(const ConversionState& state, const DocumentSink& sink, const SaveOptions& options = {});

// The whole document in memory: what the window builds before it asks where to save.
std::string BuildDocument(const ConversionState& state, const SaveOptions& options = {});

}  // namespace quernel

// The DXF document: frame, layer entries, font name and the eight converters'
// entities, streamed into a sink in document order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "dxf/document_options.h"
#include "dxf/font_table.h"
#include "save/conversion_state.h"
#include "save/document_sink.h"

namespace quernel {

// The memory a save on the calling thread writes its document in, kept by
// whoever makes many saves one after another (a batch's worker): its later
// saves then take nothing new from the system, and the system takes nothing
// back between them. What it holds is the save's business.
struct SaveBuffers {
  std::unique_ptr<char[]> piece;
  std::size_t capacity = 0;
  std::string scratch;   // a piece in another code page
  std::string finished;  // a piece whose text could not be finished in place
};

struct SaveOptions {
  // How many threads may convert at once. One converts on the calling thread
  // alone; so does any drawing too small to gain from more.
  unsigned threads = 1;
  // The part of the image one task converts; 0 picks one from the image size
  // and the threads. Tests set it small to put many records on the seams.
  std::size_t chunkSize = 0;
  // Declared header variables, UTF-8: the same entities either way.
  DocumentOptions document{};
  // The text font and its factors; none: the one the open took (state.font).
  const FontSettings* font = nullptr;
  // The text style's name, as the export resolved it for the font and the
  // document; empty: worked out here (TextStyleName).
  std::string_view style{};
  // Kept from one save to the next; none: the save's own, freed at its end.
  // One save at a time may use them.
  SaveBuffers* buffers = nullptr;
  // For a progress bar: called after each task of a save on the calling
  // thread alone, with the image bytes the converters have gone through so
  // far and in all (each converter goes through the whole image). A save on
  // several threads does not call it.
  std::function<void(std::uint64_t done, std::uint64_t total)> progress = nullptr;
};

// The number of threads a single large save can use on this machine.
unsigned AvailableThreads();

// The part of the image each task converts when the document is made on
// several threads, or 0 where it is made on the calling thread alone: one
// thread asked for, or a drawing too small to gain from more.
std::size_t ParallelChunkSize(std::size_t imageSize, const SaveOptions& options);

void StreamDocument(const ConversionState& state, const DocumentSink& sink, const SaveOptions& options = {});

// The whole document in memory, for the tests and the checks of the fuzzer.
std::string BuildDocument(const ConversionState& state, const SaveOptions& options = {});

}  // namespace quernel

// The save's work as tasks, in document order: the head around the font
// name, then each converter over each chunk of the image (with the layer
// rules' state at the chunk's start), then the tail. Their outputs one after
// another are the document; the serial and the parallel save run the same
// tasks.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "convert/converters.h"
#include "dxf/document_options.h"
#include "save/conversion_state.h"
#include "save/finish_piece.h"

namespace quernel {

struct DocumentTask {
  enum class Part { HeadBeforeFont, FontName, HeadAfterFont, Entities, Tail };
  Part part = Part::Entities;
  Converter convert = nullptr;  // for Entities
  ScanRange range;
};

// chunkSize 0 or at least the image size: one task per converter.
std::vector<DocumentTask> MakeDocumentTasks(std::string_view image, std::size_t chunkSize);

// The text the task writes: the font name as typed, everything else from the
// plot and the frame.
PieceText TextOf(const DocumentTask& task);

// What every task of one save reads; it refers to state and options.
class DocumentParts {
 public:
  // font: the text font and its factors, which the state's font need not be;
  // style: the text style's name for them (TextStyleName).
  DocumentParts(const ConversionState& state, const DocumentOptions& options, const FontSettings& font,
                std::string_view style)
      : state_(state),
        options_(options),
        font_(font),
        context_(state.PlotImage, state.DrawingScale, state.LayerNames, font, style) {}

  void Write(const DocumentTask& task, TextOut& out) const;

 private:
  const ConversionState& state_;
  const DocumentOptions& options_;
  const FontSettings& font_;
  ConvertContext context_;
};

}  // namespace quernel

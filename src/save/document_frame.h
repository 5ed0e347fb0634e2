// The fixed parts of the document around the entities, and the comma pass.
#pragma once

#include <string>
#include <string_view>

#include "dxf/document_options.h"
#include "plot/conversion_state.h"

namespace quernel {

// HEADER (with the variables the options declare) and TABLES with the layer
// entries and the font, up to the start of the ENTITIES section.
std::string DocumentHead(const ConversionState& state, const DocumentOptions& options);

// The end of the ENTITIES section and of the document.
std::string_view DocumentTail();

// Every comma becomes a point: number texts are written with a point anyway,
// so this reaches the commas of layer names, texts and the font name. Done
// piece by piece as the document is handed on: a byte for a byte.
void ReplaceCommas(char* begin, char* end);

// The last step before a piece leaves: for a UTF-8 document, its text
// converted into scratch; else the piece as it stands (commas replaced).
std::string_view InCodePage(std::string_view piece, const DocumentOptions& options, std::string& scratch);

}  // namespace quernel

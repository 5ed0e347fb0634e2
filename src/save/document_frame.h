// The fixed parts of the document around the entities, written into the
// save's output like the entities themselves.
#pragma once

#include <string_view>

#include "dxf/document_options.h"
#include "dxf/text_out.h"

namespace quernel {

// HEADER (with the variables the options declare) and TABLES with the plot's
// LAYER entries, up to the font name of the STYLE entry named textStyle.
void WriteHeadBeforeFont(std::string_view plotImage, const DocumentOptions& options,
                         std::string_view textStyle, TextOut& out);

// The font name's group, a line break of the name written as a blank.
void WriteFontName(std::string_view fontName, TextOut& out);

// The end of TABLES and the start of the ENTITIES section.
void WriteHeadAfterFont(TextOut& out);

// The end of the ENTITIES section and of the document.
void WriteDocumentTail(TextOut& out);

}  // namespace quernel

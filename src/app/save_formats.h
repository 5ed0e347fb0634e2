// What SaveDialog1 offers to write: the DXF in three forms, the drawing as
// a picture and the board as Gerber, one name filter each.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <span>

#include "dxf/document_options.h"
#include "save/conversion_state.h"
#include "save/document.h"
#include "save/document_sink.h"

namespace quernel {

struct SaveFormat {
  enum class Kind { Dxf, Svg, Png, Pdf, Gerber };
  const char* filter;  // as the dialog lists it
  const char* suffix;  // without the point
  Kind kind;
  DocumentOptions document{};  // for a DXF
};

// In the dialog's order: the first is the DXF as it always was.
std::span<const SaveFormat> SaveFormats();
QStringList SaveFilters();

// The format of a filter as QFileDialog::selectedNameFilter names it (with or
// without its pattern); the first where none matches.
const SaveFormat& SaveFormatOf(const QString& selectedFilter);

// The document in the chosen format into sink: a DXF streamed as it is
// made, a picture from the drawing of that document. The sink holds the
// bytes written to their limit; limit bounds the DXF a picture is drawn
// from, as OutputLimitExceeded. title: the PDF's; the plot file's name,
// which a Gerber zip's files are named after.
void WriteInFormat(const ConversionState& state, const SaveFormat& format, const SaveOptions& save,
                   std::uintmax_t limit, const QString& title, const DocumentSink& sink);

}  // namespace quernel

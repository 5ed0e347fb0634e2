// What SaveDialog1 offers to write: the rows of the table of formats that
// this build writes, one name filter each.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <span>
#include <vector>

#include "export/export.h"
#include "export/formats.h"
#include "save/conversion_state.h"
#include "save/document.h"
#include "save/document_sink.h"

namespace quernel {

using SaveFormat = FormatRow;

// In the dialog's order: the first is the DXF as it always was.
std::span<const SaveFormat> SaveFormats();
QStringList SaveFilters();

// The format of a filter as QFileDialog::selectedNameFilter names it (with or
// without its pattern); the first where none matches.
const SaveFormat& SaveFormatOf(const QString& selectedFilter);

// The format's file name suffix, without the point.
QString SuffixOf(const SaveFormat& format);

// The document in the chosen format into sink (Export), in the font the
// open took, held to plt2dxf's default limit and to bound's disk.
// title: the PDF's, the plot file's name, which a Gerber zip's files are
// named after.
void WriteInFormat(const ConversionState& state, const SaveFormat& format, const SaveOptions& save,
                   const OutputBound& bound, const QString& title, const DocumentSink& sink);

}  // namespace quernel

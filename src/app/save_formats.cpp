/*
 * Turns the format table into the save dialog's filters, and a chosen filter back into an export.
 * The filter list and the lookup walk the same cached rows, so both follow one order. Writing
 * gathers the state's font, the options and the names into one request for Export.
 */
#include "app/save_formats.h"

#include <QFileInfo>

#include "export/export.h"

namespace quernel {

namespace {

QString FilterText(const SaveFormat& format) {
  return QString::fromUtf8(format.filter.data(), static_cast<qsizetype>(format.filter.size()));
}

// "dxf (*.dxf)" without its pattern, as the dialog shows it.
QString ShownName(const SaveFormat& format) {
  // The last " (" is at 3 in "dxf (*.dxf)", which leaves "dxf"; without one, the index -1 makes
  // left() return the whole text.
  const QString text = FilterText(format);
  return text.left(text.lastIndexOf(QStringLiteral(" (")));
}

// The rows of the formats this build writes.
std::vector<SaveFormat> BuiltFormats() {
  std::vector<SaveFormat> built;
  for (const FormatRow& row : FormatTable()) {
    if (FormatBuilt(row.format)) built.push_back(row);
  }
  return built;
}

}  // namespace

std::span<const SaveFormat> SaveFormats() {
  // Built on the first call and kept until exit, so the spans and the references from SaveFormatOf
  // stay valid.
  static const std::vector<SaveFormat> formats = BuiltFormats();
  return formats;
}

QStringList SaveFilters() {
  QStringList filters;
  for (const SaveFormat& format : SaveFormats()) filters << FilterText(format);
  return filters;
}

const SaveFormat& SaveFormatOf(const QString& selectedFilter) {
  for (const SaveFormat& format : SaveFormats()) {
    if (selectedFilter == FilterText(format) || selectedFilter == ShownName(format)) return format;
  }
  return SaveFormats().front();
}

QString SuffixOf(const SaveFormat& format) {
  return QString::fromUtf8(format.extension.data(), static_cast<qsizetype>(format.extension.size()));
}

void WriteInFormat(const ConversionState& state, const SaveFormat& format, const SaveOptions& save,
                   const OutputBound& bound, const QString& title, const DocumentSink& sink) {
  ExportRequest request;
  request.format = format.format;
  request.font = state.font;
  request.save = save;
  // Must follow the copy of save, which would overwrite it.
  request.save.document = format.document;
  request.title = title.toStdString();
  // Only the last suffix goes: "a.b.plt" gives "a.b".
  request.name = QFileInfo(title).completeBaseName().toStdString();
  request.application = "quernel";
  request.bound = bound;
  Export(state, request, sink);
}

}  // namespace quernel

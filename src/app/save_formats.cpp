#include "app/save_formats.h"

#include <array>
#include <stdexcept>

#include "export/picture.h"
#ifdef QUERNEL_HAS_GERBER
#include <QFileInfo>

#include "gerber/gerber_zip.h"
#endif

namespace quernel {

namespace {

using Kind = SaveFormat::Kind;

constexpr SaveFormat kFormats[] = {
    {"dxf (*.dxf)", "dxf", Kind::Dxf},
    {"DXF с кодовой страницей 1251 (*.dxf)", "dxf", Kind::Dxf, {.declare = true}},
    {"DXF в UTF-8 (*.dxf)", "dxf", Kind::Dxf, {.declare = true, .utf8 = true}},
    {"SVG (*.svg)", "svg", Kind::Svg},
#ifdef QUERNEL_HAS_CAIRO
    {"PNG (*.png)", "png", Kind::Png},
    {"PDF (*.pdf)", "pdf", Kind::Pdf},
#endif
#ifdef QUERNEL_HAS_GERBER
    {"Gerber (*.zip)", "zip", Kind::Gerber},
#endif
    {"txt (*.txt)", "txt", Kind::Dxf},
};

// "dxf (*.dxf)" without its pattern, as the dialog shows it.
QString ShownName(const char* filter) {
  const QString text = QString::fromUtf8(filter);
  return text.left(text.lastIndexOf(QStringLiteral(" (")));
}

}  // namespace

std::span<const SaveFormat> SaveFormats() { return kFormats; }

QStringList SaveFilters() {
  QStringList filters;
  for (const SaveFormat& format : kFormats) filters << QString::fromUtf8(format.filter);
  return filters;
}

const SaveFormat& SaveFormatOf(const QString& selectedFilter) {
  for (const SaveFormat& format : kFormats) {
    if (selectedFilter == QString::fromUtf8(format.filter) || selectedFilter == ShownName(format.filter)) {
      return format;
    }
  }
  return kFormats[0];
}

void WriteInFormat(const ConversionState& state, const SaveFormat& format, const SaveOptions& save,
                   std::uintmax_t limit, const QString& title, const DocumentSink& sink) {
  if (format.kind == Kind::Dxf) {
    SaveOptions options = save;
    options.document = format.document;
    StreamDocument(state, sink, options);
    return;
  }
#ifdef QUERNEL_HAS_GERBER
  if (format.kind == Kind::Gerber) {
    gerber::GerberRequest request;
    request.name = QFileInfo(title).completeBaseName().toStdString();
    if (request.name.empty()) request.name = "plot";
    request.header.application = "quernel";
    request.header.version = QUERNEL_VERSION;
    request.limit = limit;
    gerber::WriteGerber(state, request, sink);
    return;
  }
#endif
  PictureRequest picture;
  picture.format = format.kind == Kind::Png   ? PictureFormat::Png
                   : format.kind == Kind::Pdf ? PictureFormat::Pdf
                                              : PictureFormat::Svg;
  picture.title = title.toStdString();
  picture.threads = save.threads;
  picture.limit = limit;
  WritePicture(state, picture, sink);
}

}  // namespace quernel

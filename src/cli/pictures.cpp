/*
 * Maps output formats to their names and extensions, and hands a drawing to the writer of the
 * chosen one. One table answers all three lookups: by name, by a path's extension, and from a
 * format back to its extension. WritePicture checks with FormatBuilt before anything reaches the
 * sink, then sends Gerber to its own writer and the rest on as a picture request. DXF is known to
 * the lookups but refused by WritePicture.
 */
#include "cli/pictures.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "export/picture.h"
#ifdef QUERNEL_HAS_GERBER
#include "gerber/gerber_zip.h"
#endif

namespace quernel {

namespace {

struct Named {
  std::string_view name;       // of --to
  std::string_view extension;  // of the file written
  OutputFormat format;
};
// Extensions stand in lower case with their dot, since FormatOfPath lowers the path's extension
// before it compares.
constexpr Named kFormats[] = {{"dxf", ".dxf", OutputFormat::Dxf},
                              {"svg", ".svg", OutputFormat::Svg},
                              {"png", ".png", OutputFormat::Png},
                              {"pdf", ".pdf", OutputFormat::Pdf},
                              {"gerber", ".zip", OutputFormat::Gerber}};

}  // namespace

std::optional<OutputFormat> FormatNamed(std::string_view name) {
  for (const Named& f : kFormats) {
    if (f.name == name) return f.format;
  }
  return std::nullopt;
}

std::optional<OutputFormat> FormatOfPath(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.find_last_of("/\\");
  // A dot before the last separator belongs to a folder: in "out.d/plot" the dot is at 3 and the
  // slash at 5, so there is no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && slash > dot)) return std::nullopt;
  std::string extension(path.substr(dot));
  // Taken as unsigned char because std::tolower is undefined for negative values, which bytes of a
  // UTF-8 name can be.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const Named& f : kFormats) {
    if (f.extension == extension) return f.format;
  }
  return std::nullopt;
}

std::string_view ExtensionOf(OutputFormat format) {
  for (const Named& f : kFormats) {
    if (f.format == format) return f.extension;
  }
  return ".dxf";
}

namespace {

// DXF and Gerber would fall to Svg here, so callers must deal with both before they ask.
PictureFormat PictureFormatOf(OutputFormat format) {
  switch (format) {
    case OutputFormat::Png:
      return PictureFormat::Png;
    case OutputFormat::Pdf:
      return PictureFormat::Pdf;
    default:
      return PictureFormat::Svg;
  }
}

}  // namespace

bool FormatBuilt(OutputFormat format) {
#ifdef QUERNEL_HAS_GERBER
  if (format == OutputFormat::Gerber) return true;
#else
  if (format == OutputFormat::Gerber) return false;
#endif
  return format == OutputFormat::Dxf || PictureFormatBuilt(PictureFormatOf(format));
}

void WritePicture(const ConversionState& state, const SaveOptions& save, std::optional<std::uintmax_t> limit,
                  const PictureOptions& options, const DocumentSink& sink) {
  // Gerber is tested first so that the message names it; the next one speaks of PNG and PDF only.
  if (options.format == OutputFormat::Gerber && !FormatBuilt(options.format))
    throw std::runtime_error("Gerber is not in this build of plt2dxf");
  if (!FormatBuilt(options.format)) throw std::runtime_error("PNG and PDF are not in this build of plt2dxf");
  // DXF counts as built and passes the checks above, so it is stopped here before it could be
  // written as SVG.
  if (options.format == OutputFormat::Dxf) throw std::logic_error("not a picture format");
#ifdef QUERNEL_HAS_GERBER
  if (options.format == OutputFormat::Gerber) {
    gerber::GerberRequest request;
    request.name = options.name.empty() ? "plot" : options.name;
    request.header.version = QUERNEL_VERSION;
    request.limit = limit;
    gerber::WriteGerber(state, request, sink);
    return;
  }
#endif
  PictureRequest picture;
  picture.format = PictureFormatOf(options.format);
  picture.size = options.size;
  picture.paper = options.paper;
  picture.title = options.title;
  // Only the thread count of save is used, and Gerber takes nothing from it.
  picture.threads = save.threads;
  picture.limit = limit;
  // The overload that takes a request, not a call back into this function.
  quernel::WritePicture(state, picture, sink);
}

}  // namespace quernel

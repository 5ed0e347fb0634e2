#include "cli/pictures.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "export/picture.h"

namespace quernel {

namespace {

struct Named {
  std::string_view name;
  OutputFormat format;
};
constexpr Named kFormats[] = {{"dxf", OutputFormat::Dxf},
                              {"svg", OutputFormat::Svg},
                              {"png", OutputFormat::Png},
                              {"pdf", OutputFormat::Pdf}};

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
  if (dot == std::string_view::npos || (slash != std::string_view::npos && slash > dot)) return std::nullopt;
  std::string extension(path.substr(dot + 1));
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return FormatNamed(extension);
}

std::string_view ExtensionOf(OutputFormat format) {
  switch (format) {
    case OutputFormat::Dxf:
      return ".dxf";
    case OutputFormat::Svg:
      return ".svg";
    case OutputFormat::Png:
      return ".png";
    case OutputFormat::Pdf:
      return ".pdf";
  }
  return ".dxf";
}

namespace {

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
  return format == OutputFormat::Dxf || PictureFormatBuilt(PictureFormatOf(format));
}

void WritePicture(const ConversionState& state, const SaveOptions& save, std::optional<std::uintmax_t> limit,
                  const PictureOptions& options, const DocumentSink& sink) {
  if (!FormatBuilt(options.format)) throw std::runtime_error("PNG and PDF are not in this build of plt2dxf");
  if (options.format == OutputFormat::Dxf) throw std::logic_error("not a picture format");
  PictureRequest picture;
  picture.format = PictureFormatOf(options.format);
  picture.size = options.size;
  picture.paper = options.paper;
  picture.title = options.title;
  picture.threads = save.threads;
  picture.limit = limit;
  quernel::WritePicture(state, picture, sink);
}

}  // namespace quernel

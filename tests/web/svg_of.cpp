// The native build's SVG of a plot with a font, on standard output: what the
// page's SVG must be, byte for byte.
//   svg_of PLOT FONT
#include <cstdio>
#include <exception>
#include <string>

#include "draw/entity_sink.h"
#include "draw/svg_canvas.h"
#include "dxf/cp1251.h"
#include "dxf/font_table.h"
#include "open/open_plot.h"
#include "save/output_limit.h"

int main(int argc, char** argv) {
  using namespace quernel;
  if (argc != 3) return 2;
  try {
    FontSettings font = FontSettingsForName(argv[2]);
    font.TextFontName = Utf8ToCp1251(font.TextFontName);
    const OpenedPlot plot = OpenPlot(std::filesystem::path(argv[1]), font);
    draw::DrawOptions options;
    options.outputLimit = DefaultOutputLimit(plot.state.PlotImage.size());
    const std::string svg = draw::SvgPicture(draw::DrawPlot(plot.state, options).drawing);
    std::fwrite(svg.data(), 1, svg.size(), stdout);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "svg_of: %s\n", error.what());
    return 1;
  }
}

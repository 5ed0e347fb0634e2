/*
 * Checks how an export request is resolved against the plot's size into an output limit, a drawing
 * limit and a text style, and that the export then keeps to the request. The ResolveExport tests
 * need no plot, only a request and a size. The Export tests build a small plot in memory, open it
 * once and collect the pieces handed to the callback into a string, so the document can be
 * searched or compared with a cut-off one.
 */
#include "export/export.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "open/open_plot.h"
#include "plot/plot_loader.h"
#include "support/plot_builder.h"

namespace quernel {
namespace {

using test::PlotBuilder;

constexpr std::uintmax_t kMiB = std::uintmax_t{1} << 20;

TEST(ResolveExport, TakesTheLimitFromTheUserTheDefaultAndTheFacesCeiling) {
  struct Case {
    const char* what;
    OutputFormat format;
    std::optional<std::uintmax_t> maxOutput;
    bool unlimited;
    std::optional<std::uintmax_t> cap;
    std::uintmax_t plotSize;
    // Empty means no limit at all, which is expected only when the user asks for none and no cap
    // is set.
    std::optional<std::uintmax_t> limit;
    std::optional<std::uintmax_t> drawing;
  };
  const std::uintmax_t plot = 10 * kMiB;
  // For the 10 MiB plot this is 100 * 10 + 64 = 1064 MiB.
  const std::uintmax_t byDefault = 100 * plot + 64 * kMiB;
  // The page's case takes a 100 MiB plot so that its default, 10064 MiB, lies above the 2048 MiB
  // ceiling and the ceiling has to win.
  const Case cases[] = {
      {"the default", OutputFormat::Dxf, std::nullopt, false, std::nullopt, plot, byDefault, byDefault},
      {"the user's", OutputFormat::Dxf, 4096, false, std::nullopt, plot, 4096, 4096},
      {"none", OutputFormat::Dxf, std::nullopt, true, std::nullopt, plot, std::nullopt, std::nullopt},
      {"the page's ceiling", OutputFormat::Svg, std::nullopt, false, std::uintmax_t{1} << 31, 100 * kMiB,
       std::uintmax_t{1} << 31, std::uintmax_t{1} << 31},
      {"none, but the ceiling", OutputFormat::Dxf, std::nullopt, true, 5000, plot, 5000, 5000},
      {"below the ceiling", OutputFormat::Dxf, 4096, false, 5000, plot, 4096, 4096},
      // An SVG's drawing is held to its limit; a PNG's or a PDF's to the default at least.
      {"a small limit of an SVG", OutputFormat::Svg, 4096, false, std::nullopt, plot, 4096, 4096},
      {"a small limit of a PNG", OutputFormat::Png, 4096, false, std::nullopt, plot, 4096, byDefault},
      {"a small limit of a PDF", OutputFormat::Pdf, 4096, false, std::nullopt, plot, 4096, byDefault},
      {"a large limit of a PNG", OutputFormat::Png, 2 * byDefault, false, std::nullopt, plot, 2 * byDefault,
       2 * byDefault},
      {"no limit of a PNG", OutputFormat::Png, std::nullopt, true, std::nullopt, plot, std::nullopt,
       std::nullopt},
  };
  for (const Case& c : cases) {
    ExportRequest request;
    request.format = c.format;
    request.bound.maxOutput = c.maxOutput;
    request.bound.unlimited = c.unlimited;
    request.bound.cap = c.cap;
    const ResolvedExport resolved = ResolveExport(request, c.plotSize);
    EXPECT_EQ(resolved.limit, c.limit) << c.what;
    EXPECT_EQ(resolved.drawing, c.drawing) << c.what;
  }
}

TEST(ResolveExport, TheStyleFollowsTheRequestsFontAndCodePage) {
  ExportRequest request;
  request.font = FontSettingsForName("txt");
  // The font alone does not change the style: declare is still unset here, and the table's style
  // name appears only once it is set.
  EXPECT_EQ(ResolveExport(request, 0).style, kTextStyleName);
  request.save.document.declare = true;
  EXPECT_EQ(ResolveExport(request, 0).style, "txt");
  // The declare flag stays set from above, so the fallback here comes from the name alone.
  request.font = FontSettingsForName("Сё");  // no table name: the usual style
  EXPECT_EQ(ResolveExport(request, 0).style, kTextStyleName);
}

// The request's font, not the one the open took, is the document's.
TEST(Export, WritesTheRequestsFont) {
  PlotBuilder plot;
  plot.Header(0, 0, 1000, 800, test::kUnitsMillimetre, test::kEditorCards).CloseLayerTable();
  // Opened with a font other than the request's, so the document shows which of the two was used.
  const OpenedPlot opened = OpenPlot(LoadPlotBytes(plot.Bytes()), FontSettingsForName("romans"));
  ExportRequest request;
  request.font = FontSettingsForName("gothice");
  std::string document;
  Export(opened.state, request, [&document](std::string_view piece) { document += piece; });
  // The line breaks on both sides make this match a whole line, not a part of a longer name.
  EXPECT_NE(document.find("\r\ngothice\r\n"), std::string::npos);
  EXPECT_EQ(document.find("romans"), std::string::npos);
}

TEST(Export, HoldsWhatIsWrittenToTheLimitAndNamesTheFormat) {
  PlotBuilder plot;
  plot.Header(0, 0, 1000, 800, test::kUnitsMillimetre, test::kEditorCards).CloseLayerTable();
  for (int i = 0; i < 200; ++i) plot.Line(1, i, i, 2 * i, 3 * i);
  const OpenedPlot opened = OpenPlot(LoadPlotBytes(plot.Bytes()), FontSettingsForName("romans"));
  for (const OutputFormat format : {OutputFormat::Dxf, OutputFormat::Svg}) {
    ExportRequest request;
    request.format = format;
    std::string whole;
    Export(opened.state, request, [&whole](std::string_view piece) { whole += piece; });
    // One byte short of the whole is the largest limit that must still fail.
    request.bound.maxOutput = whole.size() - 1;
    std::string cut;
    try {
      Export(opened.state, request, [&cut](std::string_view piece) { cut += piece; });
      // Not fatal, so the checks on the cut document and the next format still run.
      ADD_FAILURE() << FormatTitle(format) << " written past its limit";
    } catch (const OutputLimitExceeded& exceeded) {
      // The message gives the limit, not the size reached.
      EXPECT_EQ(std::string(exceeded.what()),
                "the " + std::string(FormatTitle(format)) + " would exceed " + SizeText(whole.size() - 1));
    }
    EXPECT_LT(cut.size(), whole.size());
    EXPECT_EQ(whole.compare(0, cut.size(), cut), 0) << "what was handed on is the start of the whole";
  }
}

}  // namespace
}  // namespace quernel

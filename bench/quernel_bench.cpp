// Benchmarks of the save: the number text, each converter over the large plot
// file, and the whole save. The large file is bench/make_large_plot.py's
// (built with the target); QUERNEL_LARGE_PLOT in the environment names another.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "convert/converters.h"
#include "dxf/document.h"
#include "io/atomic_file.h"
#include "dxf/font_table.h"
#include "dxf/number_text.h"
#include "plot/plot_format.h"
#include "plot/plot_loader.h"
#include "plot/plot_summary.h"

namespace {

using namespace quernel;

// The four scales of the open command, by benchmark argument.
constexpr double kScales[] = {0.025, 0.01, 0.25, 0.1};

const ConversionState& LargeState() {
  static const ConversionState state = [] {
    const char* path = std::getenv("QUERNEL_LARGE_PLOT");
    LoadedPlot plot = LoadPlotFile(path != nullptr ? path : QUERNEL_LARGE_PLOT);
    ConversionState loaded;
    loaded.font = FontSettingsForName(kDefaultFontName);
    const PlotAnalysis analysis = AnalysePlot(plot.PlotImage);
    InstallPlot(loaded, std::move(plot), analysis);
    return loaded;
  }();
  return state;
}

// One number text per iteration, over every plot word in turn.
void BM_NumberText(benchmark::State& bench) {
  const double scale = kScales[bench.range(0)];
  std::string out;
  unsigned word = 0;
  for (auto _ : bench) {
    out.clear();
    AppendNumberText(out, PlotWordValue(static_cast<std::uint16_t>(word++)) * scale);
    benchmark::DoNotOptimize(out.data());
  }
  bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(BM_NumberText)->DenseRange(0, 3);

// The same through the context, with and without the texts worked out up front.
void BM_ScaledWord(benchmark::State& bench) {
  ConversionState state;
  state.DrawingScale = 0.025;
  const ConvertContext context(state, bench.range(0) ? ConvertContext::NumberCache::kOn
                                                     : ConvertContext::NumberCache::kOff);
  std::string out;
  unsigned word = 0;
  for (auto _ : bench) {
    out.clear();
    context.AppendScaledWord(out, static_cast<std::uint16_t>(word++));
    benchmark::DoNotOptimize(out.data());
  }
  bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(BM_ScaledWord)->Arg(0)->Arg(1)->ArgNames({"cached"});

// What building the cache costs, once per save of a large image.
void BM_BuildNumberCache(benchmark::State& bench) {
  ConversionState state;
  state.DrawingScale = 0.025;
  for (auto _ : bench) {
    const ConvertContext context(state, ConvertContext::NumberCache::kOn);
    benchmark::DoNotOptimize(&context);
  }
}
BENCHMARK(BM_BuildNumberCache)->Unit(benchmark::kMillisecond);

template <void (*Convert)(const ConvertContext&, std::string&)>
void BM_Converter(benchmark::State& bench) {
  const ConversionState& state = LargeState();
  const ConvertContext context(state);
  std::string out;
  for (auto _ : bench) {
    out.clear();
    Convert(context, out);
    benchmark::DoNotOptimize(out.data());
  }
  bench.SetBytesProcessed(bench.iterations() * static_cast<std::int64_t>(state.PlotImage.size()));
  bench.counters["output_MB"] = static_cast<double>(out.size()) / 1e6;
}
BENCHMARK(BM_Converter<ConvertLines>)->Name("Convert/Lines")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Converter<ConvertCircles>)->Name("Convert/Circles")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Converter<ConvertArcs>)->Name("Convert/Arcs")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Converter<ConvertRectangles>)->Name("Convert/Rectangles")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Converter<ConvertFilledRectangles>)
    ->Name("Convert/FilledRectangles")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Converter<ConvertTexts>)->Name("Convert/Texts")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Converter<ConvertPolygons>)->Name("Convert/Polygons")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Converter<ConvertPolylines>)->Name("Convert/Polylines")->Unit(benchmark::kMillisecond);

// The document alone, then the whole save: document built and written.
void BM_BuildDocument(benchmark::State& bench) {
  const ConversionState& state = LargeState();
  std::size_t size = 0;
  for (auto _ : bench) {
    const std::string document = BuildDocument(state);
    size = document.size();
    benchmark::DoNotOptimize(document.data());
  }
  bench.counters["output_MB"] = static_cast<double>(size) / 1e6;
}
BENCHMARK(BM_BuildDocument)->Unit(benchmark::kMillisecond);

void BM_WholeSave(benchmark::State& bench) {
  const ConversionState& state = LargeState();
  const std::filesystem::path target =
      std::filesystem::temp_directory_path() / ("quernel_bench_" + std::to_string(::getpid()) + ".dxf");
  for (auto _ : bench) WriteFileAtomically(target, BuildDocument(state));
  std::filesystem::remove(target);
}
BENCHMARK(BM_WholeSave)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

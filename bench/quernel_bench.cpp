// Benchmarks of the save: the number text, each converter over the large plot
// file, and the whole save. The large file is bench/make_large_plot.py's
// (built with the target); QUERNEL_LARGE_PLOT in the environment names another.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "convert/converters.h"
#include "dxf/font_table.h"
#include "dxf/number_text.h"
#include "dxf/scaled_number.h"
#include "io/atomic_file.h"
#include "open/open_plot.h"
#include "plot/plot_format.h"
#include "save/document.h"
#include "support/convert_to_text.h"

namespace {

using namespace quernel;

// The four scales of the open command, by benchmark argument.
constexpr double kScales[] = {0.025, 0.01, 0.25, 0.1};

// The static is filled by the first call and shared by every later benchmark. Callers fetch it
// before their timed loop, so opening the plot is never counted.
const ConversionState& LargeState() {
  static const ConversionState state = [] {
    const char* path = std::getenv("QUERNEL_LARGE_PLOT");
    // The environment variable wins over the path of the same name built in as a macro.
    return OpenPlot(path != nullptr ? path : QUERNEL_LARGE_PLOT, FontSettingsForName(kDefaultFontName)).state;
  }();
  return state;
}

// One number text per iteration, over every plot word in turn.
void BM_NumberText(benchmark::State& bench) {
  const double scale = kScales[bench.range(0)];
  std::string out;
  unsigned word = 0;
  for (auto _ : bench) {
    // Without this the texts would pile up in one growing string. Clearing leaves the buffer in
    // place, so iterations after the first few hardly allocate.
    out.clear();
    // The cast keeps the low 16 bits: after word 65535 the counter's 65536 becomes 0 and the sweep
    // starts again.
    AppendNumberText(out, PlotWordValue(static_cast<std::uint16_t>(word++)) * scale);
    benchmark::DoNotOptimize(out.data());
  }
  bench.SetItemsProcessed(bench.iterations());
}
// Arguments 0 to 3 are indexes into kScales, so 2 runs with 0.25; a longer range would read past
// the array.
BENCHMARK(BM_NumberText)->DenseRange(0, 3);

// The fast texts of plot words under an exact scale.
void BM_ScaledWord(benchmark::State& bench) {
  // Built once per run, outside the loop, so its setup stays out of the time per word.
  const ScaledNumbers numbers(kScales[bench.range(0)]);
  char text[ScaledNumbers::kLongestText];
  unsigned word = 0;
  for (auto _ : bench) {
    benchmark::DoNotOptimize(numbers.WriteWord(text, static_cast<std::uint16_t>(word++)));
  }
  bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(BM_ScaledWord)->DenseRange(0, 3);

// The converter is a template argument, so each one gets an instantiation of its own to register
// under its own name.
template <Converter Convert>
void BM_Converter(benchmark::State& bench) {
  const ConversionState& state = LargeState();
  std::string out;
  for (auto _ : bench) {
    // The new text replaces the last one, so allocating it and freeing its predecessor are both
    // timed.
    out = test::ConvertToText(Convert, state);
    benchmark::DoNotOptimize(out.data());
  }
  // The rate counts plot bytes read, not text written, so converters with very different output
  // sizes share one base.
  bench.SetBytesProcessed(bench.iterations() * static_cast<std::int64_t>(state.PlotImage.size()));
  // Size of the last iteration's text, in units of 1,000,000 bytes.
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
  const SaveOptions options{static_cast<unsigned>(bench.range(0))};
  for (auto _ : bench) {
    // Declared inside the loop, so freeing the document is part of the measured time.
    const std::string document = BuildDocument(state, options);
    size = document.size();
    benchmark::DoNotOptimize(document.data());
  }
  bench.counters["output_MB"] = static_cast<double>(size) / 1e6;
}
// One thread against all available; on a machine that offers one, both runs measure the same
// thing.
BENCHMARK(BM_BuildDocument)->Arg(1)->Arg(AvailableThreads())->ArgNames({"threads"})->Unit(benchmark::kMillisecond);

void BM_WholeSave(benchmark::State& bench) {
  const ConversionState& state = LargeState();
  // The process id keeps benchmarks running at the same time from writing to one target.
  const std::filesystem::path target =
      std::filesystem::temp_directory_path() / ("quernel_bench_" + std::to_string(::getpid()) + ".dxf");
  const SaveOptions options{AvailableThreads()};
  for (auto _ : bench) {
    // A new file object per iteration puts its creation, writing and commit all inside the
    // measurement.
    AtomicFile file(target);
    StreamDocument(state, [&file](std::string_view piece) { file.Write(piece); }, options);
    file.Commit();
  }
  // Runs after the timed loop, so the cleanup costs the result nothing.
  std::filesystem::remove(target);
}
BENCHMARK(BM_WholeSave)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

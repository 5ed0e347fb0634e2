// quernel-thumbnailer: a file manager's thumbnail of a plot file, by the
// freedesktop convention: quernel-thumbnailer -s SIZE INPUT OUTPUT writes a
// PNG of at most SIZE pixels a side, or nothing and a non-zero status.
//
// Whatever the input, it ends soon and small: it reads at most the first
// kLargestRead bytes of a plot, and draws until the drawing holds what a
// thumbnail can show; the rest of a larger or a hostile file is left out.
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "draw/draw_plot.h"
#include "draw/png_picture.h"
#include "dxf/font_table.h"
#include "io/utf8_path.h"
#include "open/open_plot.h"
#include "plot/plot_format.h"
#include "plot/plot_loader.h"
#include "save/document.h"

namespace fs = std::filesystem;
using namespace quernel;

namespace {

constexpr std::size_t kLargestRead = std::size_t{16} << 20;
// Points and text bytes: a few for every pixel of the largest thumbnail.
constexpr std::size_t kDrawingBudget = 300'000;
constexpr int kLargestSize = 1024;

int Fail(const std::string& message) {
  std::fprintf(stderr, "quernel-thumbnailer: %s\n", message.c_str());
  return 1;
}

// A file manager may hand a file:// URI where the convention says a path.
fs::path InputPath(std::string_view input) {
  constexpr std::string_view kFileUri = "file://";
  if (input.substr(0, kFileUri.size()) != kFileUri) return PathFromUtf8(std::string(input));
  std::string path;
  for (std::size_t i = kFileUri.size(); i < input.size(); ++i) {
    int value = 0;
    if (input[i] == '%' && i + 2 < input.size() &&
        std::from_chars(input.data() + i + 1, input.data() + i + 3, value, 16).ptr == input.data() + i + 3) {
      path += static_cast<char>(value);
      i += 2;
    } else {
      path += input[i];
    }
  }
  return PathFromUtf8(path);
}

std::string ReadStart(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + PathToUtf8(path));
  std::string bytes(kLargestRead, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (in.bad()) throw std::runtime_error("cannot read " + PathToUtf8(path));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

int Run(int size, const std::string& input, const std::string& output) {
  const fs::path path = InputPath(input);
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return Fail(input + ": not a file");
  if (fs::file_size(path, error) > kLargestPlotFile) return Fail(input + ": larger than any plot file");
  OpenedPlot plot = OpenPlot(LoadPlotBytes(ReadStart(path)), FontSettingsForName(kDefaultFontName));
  if (!HoldsRecordTag(plot.state.PlotImage)) return Fail(input + ": no drawing records; not a plot file");

  draw::DrawOptions options;
  options.threads = std::min(4u, AvailableThreads());
  options.budget = kDrawingBudget;
  const draw::DrawnPlot drawn = draw::DrawPlot(plot.state, options);
  if (drawn.drawing.Empty()) return Fail(input + ": nothing to draw");

  // Made whole first: a failure leaves the output as it was. Then written
  // into the file named, in place: a thumbnail service that made that file
  // may read it by the handle it holds.
  std::string png;
  draw::WritePng(drawn.drawing, {size, draw::Paper::White, false},
                 [&png](std::string_view bytes) { png.append(bytes); });
  std::ofstream out(PathFromUtf8(output), std::ios::binary | std::ios::trunc);
  out.write(png.data(), static_cast<std::streamsize>(png.size()));
  out.close();
  if (!out) {
    std::error_code ignored;
    fs::remove(PathFromUtf8(output), ignored);
    return Fail("cannot write " + output);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int size = 128;
  std::string arguments[2];
  int positional = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "-s" && i + 1 < argc) {
      const std::string_view text = argv[++i];
      auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), size);
      if (failed != std::errc{} || end != text.data() + text.size() || size < 1) {
        return Fail("the size is a whole number of pixels, not \"" + std::string(text) + "\"");
      }
      size = std::min(size, kLargestSize);
    } else if (positional < 2) {
      arguments[positional++] = std::string(argument);
    } else {
      positional = 3;
    }
  }
  if (positional != 2) {
    std::fprintf(stderr, "usage: quernel-thumbnailer [-s SIZE] INPUT OUTPUT.png\n");
    return 2;
  }
  try {
    return Run(size, arguments[0], arguments[1]);
  } catch (const std::exception& error) {
    return Fail(arguments[0] + ": " + error.what());
  }
}

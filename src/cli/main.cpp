// plt2dxf: converts plot files to DXF in batches, on the same core as the window.
#include <CLI/CLI.hpp>
#include <atomic>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dxf/cp1251.h"
#include "dxf/font_table.h"
#include "dxf/number_text.h"
#include "io/arguments.h"
#include "io/atomic_file.h"
#include "io/console.h"
#include "io/utf8_path.h"
#include "plot/plot_format.h"
#include "save/document.h"
#include "save/open_plot.h"

namespace fs = std::filesystem;
using namespace quernel;

namespace {

constexpr int kUsageError = 2;
constexpr std::string_view kStandardOutput = "-";

struct Options {
  std::vector<std::string> inputs;
  std::string output;
  std::string outputDir;
  std::string font{kDefaultFontName};
  bool listFonts = false;
  bool info = false;
  bool quiet = false;
  unsigned jobs = 0;
  DocumentOptions document;  // --declare, --utf8
};

// One input and what becomes of it. A job whose error is set before the run
// (a clash of outputs, a missing folder) is reported and not converted.
struct Job {
  std::string input;
  std::string output;
  std::string error;
  std::string warning;  // converted all the same
  std::string summary;  // with --info
};

// Messages and the progress line share standard error; a mutex keeps lines whole.
class Reporter {
 public:
  Reporter(std::size_t total, bool showProgress) : total_(total), showProgress_(showProgress) {}

  void Failure(const std::string& path, const std::string& reason) {
    std::lock_guard lock(mutex_);
    ClearProgress();
    WriteText(StandardStream::Error, "plt2dxf: " + path + ": " + reason + "\n");
    DrawProgress();
  }
  void Warning(const std::string& path, const std::string& text) {
    std::lock_guard lock(mutex_);
    ClearProgress();
    WriteText(StandardStream::Error, "plt2dxf: " + path + ": warning: " + text + "\n");
    DrawProgress();
  }
  void Done() {
    std::lock_guard lock(mutex_);
    ++done_;
    DrawProgress();
  }
  void Finish() {
    std::lock_guard lock(mutex_);
    if (showProgress_ && done_ > 0) WriteText(StandardStream::Error, "\n");
  }

 private:
  void ClearProgress() {
    if (showProgress_) ClearLine(StandardStream::Error);
  }
  void DrawProgress() {
    if (!showProgress_) return;
    WriteText(StandardStream::Error,
              "\rplt2dxf: " + std::to_string(done_) + " of " + std::to_string(total_) + " files");
    std::fflush(stderr);
  }

  std::mutex mutex_;
  std::size_t done_ = 0;
  const std::size_t total_;
  const bool showProgress_;
};

std::string OutputFor(const Options& options, const std::string& input) {
  if (!options.output.empty()) return options.output;
  fs::path output = PathFromUtf8(input);
  output.replace_extension(".dxf");
  if (!options.outputDir.empty()) return PathToUtf8(PathFromUtf8(options.outputDir) / output.filename());
  return PathToUtf8(output);
}

// Two spellings of one file compare equal: the folder is resolved (links,
// "..", the current folder), once per folder however many files it holds.
class PathKeys {
 public:
  // The key of path, or none when its folder does not exist.
  std::optional<std::string> Key(const fs::path& path) {
    const fs::path folder = path.has_parent_path() ? path.parent_path() : ".";
    auto [known, fresh] = folders_.try_emplace(PathToUtf8(folder));
    if (fresh) {
      std::error_code error;
      if (fs::is_directory(folder, error)) known->second = PathToUtf8(fs::canonical(folder, error));
      if (error) known->second.reset();
    }
    if (!known->second) return std::nullopt;
    return PathToUtf8(PathFromUtf8(*known->second) / path.filename());
  }

 private:
  std::map<std::string, std::optional<std::string>> folders_;
};

void PlanOutputs(const Options& options, std::vector<Job>& jobs) {
  PathKeys keys;
  std::map<std::string, const Job*> outputs;
  for (Job& job : jobs) {
    job.output = OutputFor(options, job.input);
    if (options.info || job.output == kStandardOutput) continue;
    const std::optional<std::string> output = keys.Key(PathFromUtf8(job.output));
    if (!output) {
      const fs::path folder = PathFromUtf8(job.output).parent_path();
      job.error = "output folder " + PathToUtf8(folder.empty() ? fs::path(".") : folder) + " does not exist";
    } else if (output == keys.Key(PathFromUtf8(job.input))) {
      job.error = "the output " + job.output + " would replace the input";
    } else if (auto [earlier, fresh] = outputs.try_emplace(*output, &job); !fresh) {
      job.error = "writes the same output " + job.output + " as " + earlier->second->input;
    }
  }
}

// The same file under another name (a link) is caught by its identity, once
// the input is known to exist: device and inode, on Windows volume and file index.
bool IsSameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  return fs::equivalent(PathFromUtf8(a), PathFromUtf8(b), error);
}

std::string Summary(const OpenedPlot& plot, std::string_view separator, const std::string* heading) {
  const InfoTexts texts = MakeInfoTexts(plot, separator);
  std::string summary = heading ? *heading + "\n" : "";
  for (int label : kInfoLabelOrder) summary += texts[label - 1] + "\n";
  return summary;
}

// Converts (or summarises) one job; returns false with job.error set on failure.
bool RunJob(Job& job, const Options& options, const FontSettings& font, std::string_view separator,
            const SaveOptions& save) {
  try {
    const OpenedPlot plot = OpenPlot(PathFromUtf8(job.input), font);
    if (options.info) {
      job.summary = Summary(plot, separator, options.inputs.size() > 1 ? &job.input : nullptr);
      return true;
    }
    if (!HoldsRecordTag(plot.state.PlotImage)) {
      job.warning = "no drawing records; is this a plot file of PC-CARDS or PC-CAPS?";
    }
    const ConversionState& state = plot.state;
    if (job.output == kStandardOutput) {
      bool written = true;
      StreamDocument(
          state,
          [&written](std::string_view piece) {
            written = written && std::fwrite(piece.data(), 1, piece.size(), stdout) == piece.size();
          },
          save);
      if (!written || std::fflush(stdout) != 0) {
        job.error = "cannot write to standard output";
        return false;
      }
    } else {
      if (IsSameFile(job.input, job.output)) {
        job.error = "the output " + job.output + " would replace the input";
        return false;
      }
      try {
        AtomicFile file(PathFromUtf8(job.output));
        StreamDocument(state, [&file](std::string_view piece) { file.Write(piece); }, save);
        file.Commit();
      } catch (const WriteError& error) {
        job.error = "cannot write " + job.output + ": " + error.what();
        return false;
      }
    }
    return true;
  } catch (const PlotFileError& error) {
    job.error = error.what();
  } catch (const std::exception& error) {
    job.error = error.what();
  }
  return false;
}

void ListFonts() {
  for (const FontEntry& entry : kFontList) {
    char line[256];
    std::snprintf(line, sizeof line, "%-20s %s %s\n", ("\"" + std::string(entry.name) + "\"").c_str(),
                  NumberText(entry.heightFactor).c_str(), NumberText(entry.widthFactor).c_str());
    WriteText(StandardStream::Output, line);
  }
}

int Run(const Options& options) {
  if (options.listFonts) {
    ListFonts();
    if (options.inputs.empty()) return 0;
  }
  const char* separator = std::localeconv()->decimal_point;
  if (!options.info && !IsListedFont(options.font)) {
    WriteText(StandardStream::Error, "plt2dxf: warning: font \"" + options.font +
                                         "\" is not in the font list; written as given with the factors " +
                                         NumberText(kDefaultHeightFactor) + " and " +
                                         NumberText(kDefaultWidthFactor) + "\n");
  }
  const FontSettings font = FontSettingsForName(options.font);
  FontSettings documentFont = font;
  documentFont.TextFontName = Utf8ToCp1251(font.TextFontName);

  std::vector<Job> jobs(options.inputs.size());
  for (std::size_t i = 0; i < jobs.size(); ++i) jobs[i].input = options.inputs[i];
  PlanOutputs(options, jobs);

  // Several files convert side by side, one thread each; a single file uses
  // them all.
  SaveOptions save;
  save.threads = jobs.size() == 1 ? options.jobs : 1;
  save.document = options.document;

  const bool progress = !options.quiet && jobs.size() > 1 && IsTerminal(StandardStream::Error);
  Reporter reporter(jobs.size(), progress);
  std::atomic<std::size_t> next{0};
  std::atomic<bool> allConverted{true};
  const auto worker = [&] {
    for (std::size_t i; (i = next++) < jobs.size();) {
      Job& job = jobs[i];
      const bool converted = job.error.empty() && RunJob(job, options, documentFont, separator, save);
      if (!job.warning.empty()) reporter.Warning(job.input, job.warning);
      if (converted) {
        reporter.Done();
      } else {
        allConverted = false;
        reporter.Failure(job.input, job.error);
      }
    }
  };
  const unsigned threads = std::max(1u, std::min<unsigned>(options.jobs, static_cast<unsigned>(jobs.size())));
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(worker);
  worker();
  for (std::thread& thread : pool) thread.join();
  reporter.Finish();

  if (options.info) {
    for (const Job& job : jobs) WriteText(StandardStream::Output, job.summary);
  }
  return allConverted ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  PrepareStandardStreams();
  const std::vector<std::string> arguments = ProcessArguments(argc, argv);

  Options options;
  options.jobs = AvailableThreads();
  CLI::App app{"Converts plot files of the PC-CARDS and PC-CAPS editors into DXF drawings.", "plt2dxf"};
  app.set_version_flag("--version", "plt2dxf " QUERNEL_VERSION);
  // CLI11 takes "/x" for an option on Windows; there it is a path from the drive's root.
  app.allow_windows_style_options(false);
  app.add_option("FILE", options.inputs, "plot files to convert")->type_name("");
  auto* output = app.add_option("-o,--output", options.output,
                                "output file, only with a single input; \"-\" writes to standard output")
                     ->type_name("PATH");
  auto* outputDir = app.add_option("-O,--output-dir", options.outputDir,
                                   "write each DXF into DIR, named after its input with the extension .dxf")
                        ->type_name("DIR");
  output->excludes(outputDir);
  app.add_option("-f,--font", options.font,
                 "text font, default \"romans\": a name of the font list takes that item's two factors; "
                 "any other name, the empty one included, takes 0.75 and 1")
      ->type_name("NAME");
  app.add_flag("--list-fonts", options.listFonts, "print the font list with the factors of each item");
  auto* info = app.add_flag("-i,--info", options.info,
                            "print each file's summary instead of converting");
  info->excludes(output);
  info->excludes(outputDir);
  app.add_option("-j,--jobs", options.jobs, "convert up to N files at once (default: the number of processors)")
      ->type_name("N")
      ->check(CLI::PositiveNumber);
  app.add_flag("-q,--quiet", options.quiet, "no progress line");
  app.add_flag("--declare", options.document.declare,
               "name the DXF version (AC1009), code page (ANSI_1251) and units (millimetres) in the header, "
               "so that readers need not be told them");
  app.add_flag("--utf8", options.document.utf8, "write the DXF in UTF-8 instead of Windows-1251, for KiCad");
  app.footer(
      "Examples:\n"
      "  plt2dxf --declare board.plt          ezdxf and GDAL/QGIS read the Cyrillic texts untold\n"
      "  plt2dxf --declare --utf8 board.plt   for KiCad: UTF-8, in millimetres");

  try {
    std::vector<const char*> argumentTexts;
    for (const std::string& argument : arguments) argumentTexts.push_back(argument.c_str());
    app.parse(static_cast<int>(argumentTexts.size()), argumentTexts.data());
    options.inputs = ExpandWildcards(options.inputs);
    if (options.inputs.empty() && !options.listFonts) throw CLI::RequiredError("FILE");
    if (!options.output.empty() && options.inputs.size() > 1) {
      throw CLI::ValidationError("--output", "takes a single input; use --output-dir for several");
    }
  } catch (const CLI::ParseError& error) {
    std::ostringstream out, err;  // help and usage errors too are written for the console
    const int status = app.exit(error, out, err);
    WriteText(StandardStream::Output, out.str());
    WriteText(StandardStream::Error, err.str());
    return status == 0 ? 0 : kUsageError;
  }
  return Run(options);
}

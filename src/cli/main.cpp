// plt2dxf: converts plot files to DXF in batches, on the same core as the window.
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dxf/cp1251.h"
#include "dxf/document.h"
#include "io/atomic_file.h"
#include "dxf/font_table.h"
#include "dxf/number_text.h"
#include "dxf/output_limit.h"
#include "plot/plot_loader.h"
#include "plot/plot_summary.h"

namespace fs = std::filesystem;
using namespace quernel;

namespace {

constexpr int kUsageError = 2;
constexpr std::string_view kStandardOutput = "-";
constexpr std::string_view kStandardInput = "-";
constexpr unsigned kMostJobs = 1024;

struct Options {
  std::vector<std::string> inputs;
  std::string output;
  std::string outputDir;
  std::string font{kDefaultFontName};
  bool listFonts = false;
  bool info = false;
  bool quiet = false;
  unsigned jobs = 0;
  std::uintmax_t maxOutput = 0;  // 0: the default limit of each file
  bool unlimited = false;        // --max-output none
};

// One input and what becomes of it. A job whose error is set before the run
// (a clash of outputs, a missing folder) is reported and not converted.
struct Job {
  std::string input;
  std::string output;
  std::string error;
  std::string summary;  // with --info
};

// Messages and the progress line share standard error; a mutex keeps lines whole.
class Reporter {
 public:
  Reporter(std::size_t total, bool showProgress) : total_(total), showProgress_(showProgress) {}

  void Failure(const std::string& path, const std::string& reason) {
    std::lock_guard lock(mutex_);
    ClearProgress();
    std::fprintf(stderr, "plt2dxf: %s: %s\n", path.c_str(), reason.c_str());
    DrawProgress();
  }
  void Done() {
    std::lock_guard lock(mutex_);
    ++done_;
    DrawProgress();
  }
  void Finish() {
    std::lock_guard lock(mutex_);
    if (showProgress_ && done_ > 0) std::fputc('\n', stderr);
  }

 private:
  void ClearProgress() {
    if (showProgress_) std::fputs("\r\033[K", stderr);
  }
  void DrawProgress() {
    if (!showProgress_) return;
    std::fprintf(stderr, "\rplt2dxf: %zu of %zu files", done_, total_);
    std::fflush(stderr);
  }

  std::mutex mutex_;
  std::size_t done_ = 0;
  const std::size_t total_;
  const bool showProgress_;
};

// How messages name an input: "-" is standard input.
std::string InputName(const std::string& input) { return input == kStandardInput ? "standard input" : input; }

std::string OutputFor(const Options& options, const std::string& input) {
  if (!options.output.empty()) return options.output;
  fs::path output = input == kStandardInput ? "stdin" : input;
  output.replace_extension(".dxf");
  if (!options.outputDir.empty()) return (fs::path(options.outputDir) / output.filename()).string();
  return output.string();
}

fs::path FolderOf(const fs::path& path) { return path.has_parent_path() ? path.parent_path() : "."; }

// Two spellings of one file compare equal: the folder is resolved (links,
// "..", the current folder), once per folder however many files it holds.
class PathKeys {
 public:
  // The key of path, or none when its folder does not exist.
  std::optional<std::string> Key(const fs::path& path) {
    const fs::path folder = FolderOf(path);
    auto [known, fresh] = folders_.try_emplace(folder.string());
    if (fresh) {
      std::error_code error;
      if (fs::is_directory(folder, error)) known->second = fs::canonical(folder, error).string();
      if (error) known->second.reset();
    }
    if (!known->second) return std::nullopt;
    return (fs::path(*known->second) / path.filename()).string();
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
    const std::optional<std::string> output = keys.Key(job.output);
    std::error_code error;
    if (!fs::path(job.output).has_filename() || fs::is_directory(job.output, error)) {
      job.error = "the output " + job.output + " is a folder" +
                  (options.output.empty() ? "" : ": -o names the DXF file, -O the folder for it");
    } else if (!output) {
      const fs::path folder = FolderOf(job.output);
      job.error = fs::exists(folder, error) ? "the output folder " + folder.string() + " is not a folder"
                                            : "output folder " + folder.string() + " does not exist";
    } else if (job.input != kStandardInput && output == keys.Key(job.input)) {
      job.error = "the output " + job.output + " would replace the input";
    } else if (auto [earlier, fresh] = outputs.try_emplace(*output, &job); !fresh) {
      job.error = "writes the same output " + job.output + " as " + earlier->second->input;
    }
  }
}

// The same file under another name (a link) is caught by its identity, once
// the input is known to exist.
bool IsSameFile(const std::string& a, const std::string& b) {
  struct stat first {}, second {};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

std::string Summary(const LoadedPlot& plot, std::string_view separator, const std::string* heading) {
  const InfoTexts texts = MakeInfoTexts(plot, AnalysePlot(plot.PlotImage), separator);
  std::string summary = heading ? *heading + "\n" : "";
  for (int label : kInfoLabelOrder) summary += texts[label - 1] + "\n";
  return summary;
}

// Standard output takes the document as it comes, and the first write that
// fails ends the save. A closed pipe ends the process by SIGPIPE before that,
// as it ends any filter, unless the signal is ignored.
void WriteToStandardOutput(std::string_view piece) {
  while (!piece.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, piece.data(), piece.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      throw WriteError(std::strerror(errno));
    }
    piece.remove_prefix(static_cast<std::size_t>(written));
  }
}

// A device, a pipe or a socket is written into as the document comes; a
// document cut short there cannot be taken back.
bool WritesInPlace(const std::string& output) {
  struct stat info {};
  return output == kStandardOutput ||
         (::stat(output.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode));
}

// Converts (or summarises) one job; returns false with job.error set on failure.
bool RunJob(Job& job, const Options& options, const FontSettings& font, std::string_view separator) {
  try {
    LoadedPlot plot = job.input == kStandardInput ? LoadPlotStream(std::cin) : LoadPlotFile(job.input);
    if (options.info) {
      job.summary = Summary(plot, separator, options.inputs.size() > 1 ? &job.input : nullptr);
      return true;
    }
    ConversionState state;
    state.font = font;
    const PlotAnalysis analysis = AnalysePlot(plot.PlotImage);
    const std::uintmax_t limit =
        options.maxOutput ? options.maxOutput : DefaultOutputLimit(plot.PlotImage.size());
    const auto limited = [&](DocumentSink sink) {
      return options.unlimited ? sink : LimitedSink(limit, std::move(sink));
    };
    InstallPlot(state, std::move(plot), analysis);
    const bool toStandardOutput = job.output == kStandardOutput;
    if (!toStandardOutput && IsSameFile(job.input, job.output)) {
      job.error = "the output " + job.output + " would replace the input";
      return false;
    }
    const bool inPlace = WritesInPlace(job.output);
    try {
      if (toStandardOutput) {
        std::fflush(stdout);  // what --list-fonts printed comes first
        StreamDocument(state, limited(WriteToStandardOutput));
      } else {
        AtomicFile file(job.output);
        StreamDocument(state, limited([&file](std::string_view piece) { file.Write(piece); }));
        file.Commit();
      }
    } catch (const OutputLimitExceeded& error) {
      job.error = std::string(error.what()) + " (--max-output); " +
                  (inPlace ? "what was written is incomplete" : "nothing written");
      return false;
    } catch (const WriteError& error) {
      job.error =
          (toStandardOutput ? std::string("cannot write to standard output") : "cannot write " + job.output) +
          ": " + error.what();
      return false;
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
    std::printf("%-20s %s %s\n", ("\"" + std::string(entry.name) + "\"").c_str(),
                NumberText(entry.heightFactor).c_str(), NumberText(entry.widthFactor).c_str());
  }
}

int Run(const Options& options) {
  if (options.listFonts) {
    ListFonts();
    if (options.inputs.empty()) return 0;
  }
  const char* separator = std::localeconv()->decimal_point;
  const FontSettings font = FontSettingsForName(options.font);
  FontSettings documentFont = font;
  documentFont.TextFontName = Utf8ToCp1251(font.TextFontName);

  std::vector<Job> jobs(options.inputs.size());
  for (std::size_t i = 0; i < jobs.size(); ++i) jobs[i].input = options.inputs[i];
  PlanOutputs(options, jobs);

  const bool progress = !options.quiet && jobs.size() > 1 && ::isatty(STDERR_FILENO);
  Reporter reporter(jobs.size(), progress);
  std::atomic<std::size_t> next{0};
  std::atomic<bool> allConverted{true};
  const auto worker = [&] {
    for (std::size_t i; (i = next++) < jobs.size();) {
      Job& job = jobs[i];
      if (job.error.empty() && RunJob(job, options, documentFont, separator)) {
        reporter.Done();
      } else {
        allConverted = false;
        reporter.Failure(InputName(job.input), job.error);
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
    for (const Job& job : jobs) std::fputs(job.summary.c_str(), stdout);
  }
  return allConverted ? 0 : 1;
}

// Whether input names no file of its own to name the DXF after: "-", a
// device, a pipe, or standard input under another name (/dev/stdin).
bool IsStream(const std::string& input) {
  if (input == kStandardInput) return true;
  struct stat info {};
  struct stat link {};
  struct stat in {};
  if (::stat(input.c_str(), &info) != 0) return false;  // reported when it is read
  if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) return true;
  return ::lstat(input.c_str(), &link) == 0 && S_ISLNK(link.st_mode) && ::fstat(STDIN_FILENO, &in) == 0 &&
         in.st_dev == info.st_dev && in.st_ino == info.st_ino;
}

// Checks of the command line beyond what CLI11 checks, as usage errors.
void CheckInputs(const Options& options) {
  if (options.inputs.empty() && !options.listFonts) {
    throw CLI::ValidationError("no plot file given (\"-\" reads standard input)");
  }
  if (!options.output.empty() && options.inputs.size() > 1) {
    throw CLI::ValidationError("--output", "takes a single input; use --output-dir for several");
  }
  if (std::count(options.inputs.begin(), options.inputs.end(), kStandardInput) > 1) {
    throw CLI::ValidationError("standard input (\"-\") can be read only once");
  }
  if (options.info || !options.output.empty() || !options.outputDir.empty()) return;
  for (const std::string& input : options.inputs) {
    if (IsStream(input)) {
      throw CLI::ValidationError(InputName(input) +
                                 ": not a regular file; name its DXF with -o FILE or -O DIR");
    }
  }
}

std::string CheckJobs(const std::string& text) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc() && end == text.data() + text.size() && value >= 1 && value <= kMostJobs) return {};
  return "N is a whole number from 1 to " + std::to_string(kMostJobs) + ", not \"" + text + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");

  Options options;
  options.jobs = std::clamp(std::thread::hardware_concurrency(), 1u, kMostJobs);
  CLI::App app{"Converts plot files of the PC-CARDS and PC-CAPS editors into DXF drawings.", "plt2dxf"};
  app.set_version_flag("--version", QUERNEL_VERSION);
  app.add_option("FILE", options.inputs, "plot files to convert; \"-\" reads standard input")->type_name("");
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
      ->check(CLI::Validator(CheckJobs, ""));
  std::string maxOutput;
  app.add_option("--max-output", maxOutput,
                 "stop a DXF that would grow past SIZE bytes (K, M, G: KiB, MiB, GiB; \"none\": no limit); "
                 "default 100 times the plot file's size and 64M")
      ->type_name("SIZE");
  app.add_flag("-q,--quiet", options.quiet, "no progress line");

  try {
    app.parse(argc, argv);
    CheckInputs(options);
    if (!maxOutput.empty()) {
      try {
        const std::optional<std::uintmax_t> limit = ParseOutputLimit(maxOutput);
        options.unlimited = !limit;
        options.maxOutput = limit.value_or(0);
      } catch (const std::invalid_argument&) {
        throw CLI::ValidationError(
            "--max-output",
            "SIZE is a whole number above 0, with K, M or G, or none; not \"" + maxOutput + "\"");
      }
    }
  } catch (const CLI::ParseError& error) {
    if (error.get_exit_code() == 0) return app.exit(error);  // --help, --version
    // One line, named after the program, as every other message.
    std::string message = error.what();
    std::replace(message.begin(), message.end(), '\n', ' ');
    std::fprintf(stderr, "plt2dxf: %s (see plt2dxf --help)\n", message.c_str());
    return kUsageError;
  }
  return Run(options);
}

// plt2dxf: converts plot files to DXF in batches, on the same core as the window.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/input_list.h"
#include "cli/summary_json.h"
#include "dxf/font_table.h"
#include "export/export.h"
#include "export/formats.h"
#include "dxf/number_text.h"
#include "io/arguments.h"
#include "io/atomic_file.h"
#include "io/console.h"
#include "io/escaped_text.h"
#include "io/path_keys.h"
#include "io/utf8_path.h"
#include "open/open_plot.h"
#include "plot/plot_format.h"
#include "save/document.h"
#include "save/output_limit.h"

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
  bool force = false;  // replaces read-only outputs too
  unsigned jobs = 0;
  DocumentOptions document;      // --declare, --utf8
  std::uintmax_t maxOutput = 0;  // 0: the default limit of each file
  bool unlimited = false;        // --max-output none
  bool noClobber = false;        // -n: an existing output is left alone
  bool recursive = false;        // -r: folders give the plot files below them
  bool json = false;             // --info as JSON
  std::vector<Input> expanded;   // the inputs once lists and folders are read
  // A picture instead: --to, or the extension of -o; --size, the longest
  // side of a PNG; --background, the paper.
  OutputFormat format = OutputFormat::Dxf;
  int size = 1024;
  draw::Paper paper = draw::Paper::White;
};

// One input and what becomes of it. A job whose error is set before the run
// (a clash of outputs, a missing folder) is reported and not converted.
struct Job {
  std::string input;
  std::string mirror;  // found below a folder by -r: the DXF's place below -O's DIR
  std::string output;
  std::string error;
  bool reported = false;  // the error was told once for many jobs (an output folder)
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
    WriteText(StandardStream::Error, "plt2dxf: " + EscapedText(path + ": " + reason) + "\n");
    DrawProgress();
  }
  void Notice(const std::string& path, const std::string& text) {
    std::lock_guard lock(mutex_);
    ClearProgress();
    WriteText(StandardStream::Error, "plt2dxf: " + EscapedText(path + ": " + text) + "\n");
    DrawProgress();
  }
  void Warning(const std::string& path, const std::string& text) {
    std::lock_guard lock(mutex_);
    ClearProgress();
    WriteText(StandardStream::Error, "plt2dxf: " + EscapedText(path + ": warning: " + text) + "\n");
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

// How messages name an input: "-" is standard input.
std::string InputName(const std::string& input) { return input == kStandardInput ? "standard input" : input; }

// -o's PATH; under -O, DIR and the input's name (with -r, its folders from the
// one named on the command line); else beside the input. With the extension
// of the format written.
std::string OutputFor(const Options& options, const Job& job) {
  if (!options.output.empty()) return options.output;
  fs::path output = job.input == kStandardInput ? fs::path("stdin") : PathFromUtf8(job.input);
  output.replace_extension(ExtensionOf(options.format));
  if (options.outputDir.empty()) return PathToUtf8(output);
  fs::path below = output.filename();
  if (!job.mirror.empty()) below = PathFromUtf8(job.mirror).replace_extension(ExtensionOf(options.format));
  return PathToUtf8(PathFromUtf8(options.outputDir) / below);
}

fs::path FolderOf(const fs::path& path) { return path.has_parent_path() ? path.parent_path() : "."; }

// Whether the output names the input: the same spelling once the folders are
// resolved, or the same file under another name (a link), by its identity:
// device and inode, on Windows volume and file index.
bool WouldReplaceInput(const Job& job, PathKeys& keys, const std::string& outputKey) {
  if (job.input == kStandardInput) return false;
  std::error_code error;
  return outputKey == keys.Key(PathFromUtf8(job.input)) ||
         fs::equivalent(PathFromUtf8(job.input), PathFromUtf8(job.output), error);
}

// Where the DXF of job goes: nowhere (--info), a standard stream, or a file.
std::optional<StandardStream> StreamOf(const std::string& output) {
  if (output == kStandardOutput) return StandardStream::Output;
  return StandardStreamNamed(PathFromUtf8(output));
}

// Names each job's output and sets the error of those that cannot be written.
// Returns the clashes, two inputs that would write one output, one line each.
std::vector<std::string> PlanOutputs(const Options& options, std::vector<Job>& jobs) {
  PathKeys keys(!options.outputDir.empty());
  std::map<std::string, const Job*> outputs;
  std::vector<std::string> clashes;
  for (Job& job : jobs) {
    if (!job.error.empty()) continue;
    job.output = OutputFor(options, job);
    if (options.info || StreamOf(job.output)) continue;
    const fs::path target = PathFromUtf8(job.output);
    const std::optional<std::string> output = keys.Key(target);
    std::error_code error;
    // A name that ends in a separator names a folder, whatever exists; an
    // existing folder under a file's name is the system's to report, in its
    // own words.
    if (!target.has_filename()) {
      job.error = "the output " + job.output + " is a folder: -o names the DXF file, -O the folder for it";
    } else if (!output) {
      const fs::path folder = FolderOf(target);
      if (const std::error_code why = keys.FolderError(target)) {
        job.error = "the output folder " + PathToUtf8(folder) + ": " + why.message();
      } else {
        job.error = fs::exists(folder, error) ? "the output folder " + PathToUtf8(folder) + " is not a folder"
                                              : "output folder " + PathToUtf8(folder) + " does not exist";
      }
    } else if (WouldReplaceInput(job, keys, *output)) {
      job.error = "the output " + job.output + " would replace the input";
    } else if (auto [earlier, fresh] = outputs.try_emplace(*output, &job); !fresh) {
      clashes.push_back(InputName(job.input) + ": writes the same output " + job.output + " as " +
                        InputName(earlier->second->input));
    }
  }
  return clashes;
}

// Makes -O's DIR and the output folders below it, as mkdir -p does, each once.
// A folder that cannot be made fails its jobs, and those of the folders below
// it; it is told once for them all (for a single job, as that job's failure).
void MakeOutputFolders(const std::string& outputDir, std::vector<Job>& jobs) {
  std::map<fs::path, std::string> folders;  // folder, and why it cannot be made
  folders.emplace((PathFromUtf8(outputDir) / "x").parent_path(),
                  std::string());  // without a separator at its end
  for (const Job& job : jobs) {
    if (job.error.empty()) folders.emplace(FolderOf(PathFromUtf8(job.output)), std::string());
  }
  for (auto& [folder, failure] : folders) {
    for (fs::path up = folder; failure.empty() && up.has_relative_path() && up.has_parent_path();
         up = up.parent_path()) {
      const auto found = folders.find(up.parent_path());
      if (found != folders.end()) failure = found->second;  // below a folder that failed
    }
    std::error_code error;
    if (!failure.empty()) continue;
    if (fs::exists(folder, error) && !fs::is_directory(folder, error)) {
      failure = "the output folder " + PathToUtf8(folder) + " is not a folder";
    } else if (fs::create_directories(folder, error), error) {
      failure = "cannot make the output folder " + PathToUtf8(folder) + ": " + error.message();
    }
  }
  std::map<std::string, std::size_t> failedJobs;
  for (Job& job : jobs) {
    if (!job.error.empty()) continue;
    job.error = folders[FolderOf(PathFromUtf8(job.output))];
    if (!job.error.empty()) ++failedJobs[job.error];
  }
  for (const auto& [failure, count] : failedJobs) {
    if (count > 1) WriteText(StandardStream::Error, "plt2dxf: " + EscapedText(failure) + "\n");
  }
  for (Job& job : jobs) job.reported = !job.error.empty() && failedJobs[job.error] > 1;
}

// The summary, the editor first.
std::string Summary(const OpenedPlot& plot, std::string_view separator, const std::string* heading) {
  const SummaryTexts texts = MakeSummaryTexts(plot.summary, separator);
  std::string summary = heading ? *heading + "\n" : "";
  for (const std::string* line : SummaryLines(texts)) summary += *line + "\n";
  return summary;
}

// A device, a pipe or a socket is written into as the document comes; a
// document cut short there cannot be taken back.
bool WritesInPlace(const std::string& output) {
  return StreamOf(output) || IsWrittenInPlace(PathFromUtf8(output));
}

// Whether -n leaves the output alone: anything of its name exists, a dangling
// link too. A standard stream is never there before.
bool LeftAlone(const std::string& output) {
  std::error_code error;
  return !StreamOf(output) && fs::exists(fs::symlink_status(PathFromUtf8(output), error));
}

// Standard input read straight from the system, so that a read error fails
// the file instead of ending it early.
OpenedPlot OpenStandardInput(const FontSettings& font) {
  const std::string problem = StandardInputProblem();
  if (!problem.empty()) throw PlotFileError(PlotFileError::Kind::CannotOpen, problem);
  return OpenPlot(LoadPlotFrom([](char* buffer, std::size_t size) {
                    try {
                      return ReadStandardInput(buffer, size);
                    } catch (const ReadError& error) {
                      throw PlotFileError(PlotFileError::Kind::CannotRead, error.what());
                    }
                  }),
                  font);
}

std::string StreamName(StandardStream stream) {
  return stream == StandardStream::Output ? "standard output" : "standard error";
}

// Converts (or summarises) one job; returns false with job.error set on failure.
bool RunJob(Job& job, const Options& options, const FontSettings& font, std::string_view separator,
            const SaveOptions& save) {
  try {
    const OpenedPlot plot = job.input == kStandardInput ? OpenStandardInput(font)
                                                        : OpenPlot(SystemPath(PathFromUtf8(job.input)), font);
    if (options.info) {
      job.summary = options.json ? SummaryJson(job.input, plot)
                                 : Summary(plot, separator, options.inputs.size() > 1 ? &job.input : nullptr);
      return true;
    }
    if (!HoldsRecordTag(plot.state.PlotImage)) {
      job.warning = "no drawing records; is this a plot file of PC-CARDS or PC-CAPS?";
    }
    const ConversionState& state = plot.state;
    std::optional<std::uintmax_t> limit;
    if (!options.unlimited)
      limit = options.maxOutput ? options.maxOutput : DefaultOutputLimit(state.PlotImage.size());
    const auto limited = [&](DocumentSink sink) {
      return limit ? LimitedSink(*limit, std::move(sink)) : sink;
    };
    const std::optional<StandardStream> stream = StreamOf(job.output);
    const bool inPlace = WritesInPlace(job.output);
    // A picture goes the DXF's way out, through the same limits; its
    // drawing is held to the output limit as it is made, too.
    const auto emit = [&](DocumentSink sink) {
      ExportRequest request;
      request.format = options.format;
      request.save = save;
      request.size = options.size;
      request.paper = options.paper;
      request.title = InputName(job.input);
      request.limit = limit;
      Export(state, request, sink);
    };
    try {
      if (stream == StandardStream::Output) {
        emit(limited(WriteStandardOutput));
      } else if (stream == StandardStream::Error) {
        emit(limited(WriteStandardError));
      } else {
        AtomicFile file(PathFromUtf8(job.output), options.force);
        const auto write = [&file](std::string_view piece) { file.Write(piece); };
        if (inPlace) {
          emit(limited(write));
        } else {
          // A file on a disk: also held to the disk's room, which is the
          // folder of the file a link leads to.
          const fs::path folder = WholePathOf(FolderOf(file.target()));
          const DiskSpaceProbe probe = DiskSpaceFrom([folder] { return FreeSpaceOf(folder); });
          emit(DiskLimitedSink(limit, probe, PathToUtf8(folder), write));
        }
        file.Commit();
      }
    } catch (const OutputLimitExceeded& error) {
      job.error = std::string(error.what()) + (error.disk() ? "" : " (--max-output)") + "; " +
                  (inPlace ? "what was written is incomplete" : "nothing written");
      return false;
    } catch (const ReadOnlyTarget&) {
      job.error = job.output + " is read-only; nothing written";
      return false;
    } catch (const WriteError& error) {
      job.error = (stream ? "cannot write to " + StreamName(*stream) : "cannot write " + job.output) + ": " +
                  error.what();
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
    char line[256];
    std::snprintf(line, sizeof line, "%-20s %s %s\n", ("\"" + std::string(entry.name) + "\"").c_str(),
                  NumberText(entry.heightFactor).c_str(), NumberText(entry.widthFactor).c_str());
    WriteText(StandardStream::Output, line);
  }
}

// What was written to standard output reached it (a full disk, /dev/full and
// a closed standard output fail), else a message and exit status 1.
int Finished(int status) {
  try {
    FinishStandardOutput();
  } catch (const WriteError& error) {
    WriteText(StandardStream::Error,
              std::string("plt2dxf: cannot write to standard output: ") + error.what() + "\n");
    return 1;
  }
  return status;
}

int Run(const Options& options) {
  if (options.listFonts) {
    ListFonts();
    if (options.inputs.empty()) return Finished(0);
  }
  const char* separator = std::localeconv()->decimal_point;
  if (!options.info && !IsListedFont(options.font)) {
    WriteText(StandardStream::Error, "plt2dxf: warning: font \"" + EscapedText(options.font) +
                                         "\" is not in the font list; written as given with the factors " +
                                         NumberText(kDefaultHeightFactor) + " and " +
                                         NumberText(kDefaultWidthFactor) + "\n");
  }
  // The name as typed: the save writes it in the document's code page.
  const FontSettings font = FontSettingsForName(options.font);

  std::vector<Job> jobs;
  for (const Input& input : options.expanded) {
    if (!input.warning.empty()) {
      WriteText(StandardStream::Error,
                "plt2dxf: " + EscapedText(input.path) + ": warning: " + input.warning + "\n");
      continue;
    }
    Job& job = jobs.emplace_back();
    job.input = input.path;
    job.mirror = input.mirror;
    job.error = input.error;
  }
  // Two inputs that would write one output leave the whole run undone: which
  // of the two was meant is the user's to say, and nothing is half done.
  const std::vector<std::string> clashes = PlanOutputs(options, jobs);
  if (!clashes.empty()) {
    for (const std::string& clash : clashes)
      WriteText(StandardStream::Error, "plt2dxf: " + EscapedText(clash) + "\n");
    WriteText(StandardStream::Error,
              "plt2dxf: nothing converted, since two inputs would write the same output\n");
    return 1;
  }
  if (!options.info && !options.outputDir.empty()) MakeOutputFolders(options.outputDir, jobs);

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
      if (job.error.empty() && options.noClobber && !options.info && LeftAlone(job.output)) {
        reporter.Notice(job.output, "exists; left alone (--no-clobber)");
        reporter.Done();
        continue;
      }
      const bool converted = job.error.empty() && RunJob(job, options, font, separator, save);
      if (!job.warning.empty()) reporter.Warning(InputName(job.input), job.warning);
      if (converted) {
        reporter.Done();
      } else {
        allConverted = false;
        if (!job.reported) reporter.Failure(InputName(job.input), job.error);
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
  return Finished(allConverted ? 0 : 1);
}

// Whether input names no file of its own to name the DXF after: "-", a
// device, a pipe, or standard input under another name (/dev/stdin).
bool IsStream(const std::string& input) {
  if (input == kStandardInput) return true;
  const fs::path path = PathFromUtf8(input);
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (error || !fs::exists(status)) return false;  // reported when it is read
  return (!fs::is_regular_file(status) && !fs::is_directory(status)) || IsStandardInput(path);
}

// Checks of the command line beyond what CLI11 checks, as usage errors.
void CheckInputs(const Options& options, bool fromList) {
  if (options.inputs.empty() && !options.listFonts && !fromList) {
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
      throw CLI::ValidationError(EscapedText(InputName(input)) +
                                 ": not a regular file; name its DXF with -o FILE or -O DIR");
    }
  }
}

// The names of --files-from's FILE, "-" standard input; a list that cannot be
// read is a usage error.
std::vector<std::string> ReadNameList(const std::string& list, bool nulSeparated) {
  std::string text;
  if (list == kStandardInput) {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    if (std::cin.bad()) throw CLI::ValidationError("--files-from", "standard input cannot be read");
  } else {
    std::ifstream in(PathFromUtf8(list), std::ios::binary);
    if (!in) throw CLI::ValidationError("--files-from", list + ": " + std::generic_category().message(errno));
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad())
      throw CLI::ValidationError("--files-from", list + ": " + std::generic_category().message(errno));
  }
  return SplitNameList(text, nulSeparated);
}

std::string CheckJobs(const std::string& text) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc() && end == text.data() + text.size() && value >= 1 && value <= kMostJobs) return {};
  return "N is a whole number from 1 to " + std::to_string(kMostJobs) + ", not \"" + text + "\"";
}

std::string CheckSize(const std::string& text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc() && end == text.data() + text.size() && value >= 1 && value <= 16384) return {};
  return "PIXELS is a whole number from 1 to 16384, not \"" + EscapedText(text) + "\"";
}

std::function<std::string(std::string&)> OneOf(std::vector<std::string> words) {
  return [words = std::move(words)](const std::string& text) -> std::string {
    if (std::find(words.begin(), words.end(), text) != words.end()) return {};
    std::string all;
    for (const std::string& word : words) all += (all.empty() ? "" : ", ") + word;
    return "one of " + all + ", not \"" + EscapedText(text) + "\"";
  };
}

// --help as CLI11 writes it, less the "Excludes:" lists after the options:
// the descriptions say in words which options go together.
class HelpFormatter : public CLI::Formatter {
 public:
  std::string make_option_opts(const CLI::Option* option) const override {
    std::string text;
    if (option->get_type_size() != 0 && !option->get_type_name().empty())
      text = " " + option->get_type_name();
    if (option->get_expected_max() == CLI::detail::expected_max_vector_size) text += " ...";
    return text;
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  PrepareStandardStreams();
  const std::vector<std::string> arguments = ProcessArguments(argc, argv);

  Options options;
  options.jobs = std::min(AvailableThreads(), kMostJobs);
  CLI::App app{"Converts plot files of the PC-CARDS and PC-CAPS editors into DXF drawings.", "plt2dxf"};
  app.set_version_flag("--version", "plt2dxf " QUERNEL_VERSION);
  app.formatter(std::make_shared<HelpFormatter>());
  // CLI11 takes "/x" for an option on Windows; there it is a path from the drive's root.
  app.allow_windows_style_options(false);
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
  app.add_flag("-n,--no-clobber", options.noClobber,
               "leave an existing output alone, saying so in a line; it counts as done");
  app.add_flag(
      "-r,--recursive", options.recursive,
      "convert the plot files (*.plt, any letter case) below each folder given; under -O the folders "
      "are made again below DIR");
  std::string filesFrom;
  auto* filesFromOption = app.add_option("--files-from", filesFrom,
                                         "also convert the files FILE names, one a line; \"-\" reads them "
                                         "from standard input")
                              ->type_name("FILE");
  bool nulSeparated = false;
  app.add_flag("-0,--null", nulSeparated,
               "the names of --files-from are separated by NUL bytes (find -print0)")
      ->needs(filesFromOption);
  app.add_flag("--list-fonts", options.listFonts, "print the font list with the factors of each item");
  auto* info = app.add_flag("-i,--info", options.info, "print each file's summary instead of converting");
  info->excludes(output);
  info->excludes(outputDir);
  app.add_flag("--json", options.json,
               "with --info: the summary as JSON, one object a line and file (docs/plt2dxf-info.schema.json)")
      ->needs(info);
  app.add_option("-j,--jobs", options.jobs,
                 "convert up to N files at once (default: the number of processors)")
      ->type_name("N")
      ->check(CLI::Validator(CheckJobs, ""));
  std::string maxOutput;
  auto* maxOutputOption =
      app.add_option(
             "--max-output", maxOutput,
             "stop a DXF that would grow past SIZE bytes (K, M, G: KiB, MiB, GiB; \"none\": no limit); "
             "default 100 times the plot file's size and 64M")
          ->type_name("SIZE");
  app.add_flag("-q,--quiet", options.quiet, "no progress line");
  app.add_flag("--force", options.force, "replace an output file that is read-only too, as cp -f does");
  app.add_flag("--declare", options.document.declare,
               "name the DXF version (AC1009), code page (ANSI_1251) and units (millimetres) in the header, "
               "and the text style after the font, so that readers need not be told them");
  app.add_flag("--utf8", options.document.utf8,
               "write the DXF in UTF-8 instead of Windows-1251, for KiCad, Inkscape and web viewers");
  std::string to;
  app.add_option("--to", to,
                 "what to write: dxf (the default), or a picture, svg, png or pdf; -o FILE with one of "
                 "these extensions picks it too")
      ->type_name("FORMAT")
      ->check(CLI::Validator(OneOf({"dxf", "svg", "png", "pdf"}), ""));
  app.add_option("--size", options.size, "the longest side of a PNG in pixels (default 1024)")
      ->type_name("PIXELS")
      ->check(CLI::Validator(CheckSize, ""));
  std::string background = "white";
  app.add_option("--background", background,
                 "the paper of a picture: white (the default) or black, as in CAD")
      ->type_name("COLOUR")
      ->check(CLI::Validator(OneOf({"white", "black"}), ""));
  app.footer(
      "Outputs: with -o, PATH; with -O, each DXF in DIR (made if missing), named after its input with the\n"
      "extension .dxf; otherwise each DXF next to its input, the input's extension replaced by .dxf.\n"
      "An existing DXF is replaced once the new one is whole, unless -n is given.\n"
      "\n"
      "Exit status: 0 when every file was converted (or left alone by -n), 1 when any failed,\n"
      "2 for a usage error.\n"
      "\n"
      "Examples:\n"
      "  plt2dxf --declare board.plt             ezdxf and GDAL/QGIS read the Cyrillic texts untold\n"
      "  plt2dxf --declare -f unicode board.plt  LibreCAD draws them in its font unicode\n"
      "  plt2dxf --declare --utf8 board.plt      for KiCad and Inkscape: UTF-8, in millimetres");

  try {
    std::vector<const char*> argumentTexts;
    for (const std::string& argument : arguments) argumentTexts.push_back(argument.c_str());
    app.parse(static_cast<int>(argumentTexts.size()), argumentTexts.data());
    options.inputs = ExpandWildcards(options.inputs);
    if (!filesFrom.empty()) {
      if (filesFrom == kStandardInput &&
          std::count(options.inputs.begin(), options.inputs.end(), kStandardInput)) {
        throw CLI::ValidationError("standard input (\"-\") can be read only once");
      }
      const std::vector<std::string> listed = ReadNameList(filesFrom, nulSeparated);
      options.inputs.insert(options.inputs.end(), listed.begin(), listed.end());
    }
    options.expanded = ExpandFolders(options.inputs, options.recursive);
    options.inputs.clear();
    for (const Input& input : options.expanded) options.inputs.push_back(input.path);
    CheckInputs(options, !filesFrom.empty());
    const std::optional<OutputFormat> named = FormatNamed(to);
    const std::optional<OutputFormat> extension = FormatOfPath(options.output);
    if (named && extension && named != extension) {
      throw CLI::ValidationError("--to", to + " does not match the extension of " + options.output);
    }
    options.format = named.value_or(extension.value_or(OutputFormat::Dxf));
    if (!FormatBuilt(options.format)) {
      throw CLI::ValidationError(
          "PNG and PDF pictures are not in this build of plt2dxf; it writes DXF and SVG");
    }
    options.paper = background == "black" ? draw::Paper::Black : draw::Paper::White;
    if (maxOutputOption->count() > 0) {
      try {
        const std::optional<std::uintmax_t> limit = ParseOutputLimit(maxOutput);
        options.unlimited = !limit;
        options.maxOutput = limit.value_or(0);
      } catch (const std::invalid_argument&) {
        throw CLI::ValidationError("--max-output",
                                   "SIZE is a whole number above 0, with K, M or G, or none; not \"" +
                                       EscapedText(maxOutput) + "\"");
      }
    }
  } catch (const CLI::ParseError& error) {
    if (error.get_exit_code() == 0) {  // --help, --version: written for the console too
      std::ostringstream out, err;
      app.exit(error, out, err);
      WriteText(StandardStream::Output, out.str());
      WriteText(StandardStream::Error, err.str());
      return Finished(0);
    }
    // One line, named after the program, as every other message; what the
    // user gave is shown escaped.
    std::string message = error.what();
    std::replace(message.begin(), message.end(), '\n', ' ');
    WriteText(StandardStream::Error, "plt2dxf: " + EscapedText(message) + " (see plt2dxf --help)\n");
    return kUsageError;
  }
  return Run(options);
}

// plt2dxf: converts plot files to DXF in batches, on the same core as the window.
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

#include "cli/command_line.h"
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
  std::uintmax_t written = 0;  // the bytes written, for -v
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
  // -v: one line a file written, as cp -v and pandoc --verbose tell them.
  void Written(const std::string& input, const std::string& output, std::uintmax_t bytes) {
    std::lock_guard lock(mutex_);
    ClearProgress();
    WriteText(StandardStream::Error,
              EscapedText(input) + " -> " + EscapedText(output) + " (" + std::to_string(bytes) + " bytes)\n");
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

// How messages name an output: "-" is standard output.
std::string OutputName(const std::string& output) {
  return output == kStandardOutput ? "standard output" : output;
}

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
// image: the memory of the worker's last image, read into and handed back.
bool RunJob(Job& job, const Options& options, const FontSettings& font, std::string_view separator,
            const SaveOptions& save, std::string& image) {
  try {
    OpenedPlot plot =
        job.input == kStandardInput
            ? OpenStandardInput(font)
            : OpenPlot(LoadPlotFile(SystemPath(PathFromUtf8(job.input)), std::move(image)), font);
    struct GiveBack {
      std::string& image;
      std::string& from;
      ~GiveBack() { image = std::move(from); }
    } giveBack{image, plot.state.PlotImage};
    if (!HoldsRecordTag(plot.state.PlotImage)) {
      job.warning = "no drawing records; is this a plot file of PC-CARDS or PC-CAPS?";
    } else if (!options.info && options.format == OutputFormat::Gerber && plot.summary.editor == Editor::PcCaps) {
      job.warning = "a PC-CAPS schematic: Gerber is for boards; converted all the same";
    }
    if (options.info) {
      std::vector<std::string> warnings;
      if (!job.warning.empty()) warnings.push_back(job.warning);
      job.summary = options.json ? SummaryJson(job.input, plot, warnings)
                                 : Summary(plot, separator, options.inputs.size() > 1 ? &job.input : nullptr);
      return true;
    }
    const ConversionState& state = plot.state;
    const std::optional<StandardStream> stream = StreamOf(job.output);
    const bool inPlace = WritesInPlace(job.output);
    // Every format goes out the same way, held to the same limits; disk
    // names the disk of a file written beside its old one, if any.
    const auto emit = [&](DocumentSink write, std::optional<fs::path> disk) {
      // -v tells the bytes written; without it nothing stands in the way.
      DocumentSink sink = !options.verbose ? std::move(write) : [&job, write](std::string_view piece) {
        write(piece);
        job.written += piece.size();
      };
      ExportRequest request;
      request.format = options.format;
      request.font = font;
      request.save = save;
      request.size = options.size;
      request.paper = options.paper;
      // A PDF's title is the name as messages show it: one not UTF-8 is escaped.
      request.title = EscapedText(InputName(job.input));
      // The files in a zip are named after the plot, or the zip where the plot has no name.
      const std::string& named = job.input != kStandardInput ? job.input : stream ? std::string() : job.output;
      if (!named.empty()) request.name = PathToUtf8(PathFromUtf8(named).stem());
      request.bound.maxOutput =
          options.maxOutput ? std::optional<std::uintmax_t>(options.maxOutput) : std::nullopt;
      request.bound.unlimited = options.unlimited;
      if (disk) {
        const fs::path folder = *disk;
        request.bound.disk = DiskSpaceFrom([folder] { return FreeSpaceOf(folder); });
        request.bound.folder = PathToUtf8(folder);
      }
      Export(state, request, sink);
    };
    try {
      if (stream == StandardStream::Output) {
        emit(WriteStandardOutput, std::nullopt);
      } else if (stream == StandardStream::Error) {
        emit(WriteStandardError, std::nullopt);
      } else {
        AtomicFile file(PathFromUtf8(job.output), options.force);
        const auto write = [&file](std::string_view piece) { file.Write(piece); };
        // A file on a disk is also held to the disk's room, which is the
        // folder of the file a link leads to.
        emit(write, inPlace ? std::nullopt : std::optional<fs::path>(WholePathOf(FolderOf(file.target()))));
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
    std::string quoted(1, '"');  // appended, not added up: g++ 12 warns wrongly of the sum (-Wrestrict)
    quoted.append(entry.name).push_back('"');
    std::snprintf(line, sizeof line, "%-20s %s %s\n", quoted.c_str(), NumberText(entry.heightFactor).c_str(),
                  NumberText(entry.widthFactor).c_str());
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
    // What one file leaves to the next on this thread: the image's memory
    // and the save's, so that a batch of small files takes memory from the
    // system for its first file only.
    std::string image;
    SaveBuffers buffers;
    SaveOptions own = save;
    own.buffers = &buffers;
    for (std::size_t i; (i = next++) < jobs.size();) {
      Job& job = jobs[i];
      if (job.error.empty() && options.noClobber && !options.info && LeftAlone(job.output)) {
        reporter.Notice(job.output, "exists; left alone (--no-clobber)");
        reporter.Done();
        continue;
      }
      const bool converted = job.error.empty() && RunJob(job, options, font, separator, own, image);
      if (!job.warning.empty()) reporter.Warning(InputName(job.input), job.warning);
      if (converted) {
        if (options.verbose && !options.info)
          reporter.Written(InputName(job.input), OutputName(job.output), job.written);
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

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  PrepareStandardStreams();
  CommandLine command;
  try {
    command = ParseCommandLine(ProcessArguments(argc, argv), AvailableThreads());
  } catch (const UsageError& error) {
    // One line, named after the program, as every other message; what the
    // user gave is shown escaped where it is quoted.
    WriteText(StandardStream::Error, std::string("plt2dxf: ") + error.what() + " (see plt2dxf --help)\n");
    return kUsageError;
  }
  if (command.print) {  // --help, --version: written for the console too
    WriteText(StandardStream::Output, *command.print);
    return Finished(0);
  }
  return Run(command.options);
}

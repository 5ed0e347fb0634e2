// plt2dxf's command line: the options a run takes, read the way GNU tools
// read theirs (getopt_long), and the checks of what they name.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "cli/input_list.h"
#include "draw/drawing.h"
#include "export/formats.h"
#include "save/document.h"

namespace quernel {

struct Options {
  std::vector<std::string> inputs;
  std::string output;
  std::string outputDir;
  std::string font;
  bool listFonts = false;
  bool info = false;
  bool quiet = false;
  bool verbose = false;  // -v: a line for each file written
  bool force = false;    // replaces read-only outputs too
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

// What is wrong with a command line, in a few words; the caller says it in
// one line and exits with the usage status.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the command line asks for: a run with these options, or only a text
// to print (--help, --version) and exit 0.
struct CommandLine {
  Options options;
  std::optional<std::string> print;
};

// The arguments, the program's name first, in UTF-8. Options and file names
// may come in any order; "--" ends the options. A repeated option takes its
// last value; "--opt=" is an empty value. defaultJobs: the processors there
// are (-j 0). Throws UsageError.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments, unsigned defaultJobs);

// The format a name given to --to stands for, in any letter case.
std::optional<OutputFormat> FormatForName(std::string_view name);

}  // namespace quernel

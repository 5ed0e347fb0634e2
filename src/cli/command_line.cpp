/*
 * Turns the words of a command line into a checked Options record, or into a text to print, and
 * throws UsageError with the reason when it refuses them. One table of options feeds getopt_long,
 * the help text and the messages about refused words, so the three agree. ParseCommandLine scans
 * the words first, then settles conflicts, the output format and the size limit, and comes to the
 * inputs last: typed names are checked before a name list is read and folders are walked, and the
 * complete set is checked at the end. The scan and Refusal share getopt's global variables, so two
 * scans must not run at the same time.
 */
#include "cli/command_line.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "dxf/font_table.h"
#include "io/arguments.h"
#include "io/console.h"
#include "io/escaped_text.h"
#include "io/utf8_path.h"
#include "plot/plot_format.h"
#include "save/output_limit.h"

namespace fs = std::filesystem;

namespace quernel {

namespace {

constexpr std::string_view kStandardInput = "-";
// Bounds both what -j accepts and the default count handed in by the caller.
constexpr unsigned kMostJobs = 1024;
constexpr std::size_t kHelpWidth = 80;
constexpr std::size_t kHelpIndent = 28;  // where the descriptions start

// The value of an option with no letter of its own; getopt_long returns it.
enum LongOnly : int {
  // Starting at 256 keeps these values clear of the one-byte option letters, so "code < 256" is
  // the test for an option that has a letter.
  kFilesFrom = 256,
  kListFonts,
  kJson,
  kMaxOutput,
  kForce,
  kDeclare,
  kUtf8,
  kTo,
  kSize,
  kBackground,
  kHelp,
  kVersion,
};

// One option: what getopt_long is told, and what --help says of it.
struct OptionSpec {
  int code;           // the letter, or a LongOnly value
  const char* name;   // the long name, without "--"
  const char* value;  // the value's name in --help; nullptr for a flag
  // Wrapped at blanks by AppendWrapped; a "~" here is printed as a blank that never breaks the
  // line.
  const char* help;
};

// The rows appear in --help in this order. A new row also needs its case in ParseCommandLine's
// switch: without one, getopt_long accepts the option but the default branch throws.
constexpr OptionSpec kOptionSpecs[] = {
    {'o', "output", "PATH",
     "the output of a single input; \"-\" writes to standard output; its extension "
     "(.dxf, .svg, .png, .pdf, .zip for Gerber, any letter case) picks the format"},
    {'O', "output-dir", "DIR", "write each output into DIR (made if missing), named after its input"},
    {kTo, "to", "FORMAT",
     "what to write: dxf (the default), a picture: svg, png or pdf, or gerber (a zip of one Gerber "
     "file a layer and a job file), in any letter case"},
    {'f', "font", "NAME",
     "text font, default \"romans\": a name of the font list takes that item's two factors; any other "
     "name, the empty one included, takes 0.75 and 1"},
    {'n', "no-clobber", nullptr, "leave an existing output alone, saying so in a line; it counts as done"},
    {'r', "recursive", nullptr,
     "convert the plot files (*.plt, any letter case) below each folder given; under -O the folders are "
     "made again below DIR"},
    {kFilesFrom, "files-from", "FILE",
     "also convert the files FILE names, one a line; \"-\" reads them from standard input"},
    {'0', "null", nullptr, "the names of --files-from are separated by NUL bytes (find -print0)"},
    {'i', "info", nullptr, "print each file's summary instead of converting"},
    {kJson, "json", nullptr, "with --info: the summary as JSON, one object a line and file"},
    {kListFonts, "list-fonts", nullptr, "print the font list with the factors of each item"},
    {'j', "jobs", "N", "convert up to N files at once; 0, the default: as many as there are processors"},
    {kMaxOutput, "max-output", "SIZE",
     "stop an output that would grow past SIZE bytes (K, M, G: KiB, MiB, GiB; \"none\": no limit); "
     "default 100 times the plot file's size and 64M"},
    {'q', "quiet", nullptr, "no progress line"},
    {'v', "verbose", nullptr, "a line for each file written: IN -> OUT (N bytes)"},
    {kForce, "force", nullptr, "replace an output file that is read-only too, as cp~-f does"},
    {kDeclare, "declare", nullptr,
     "name the DXF version (AC1009), code page (ANSI_1251) and units (millimetres) in the header, and "
     "the text style after the font, so that readers need not be told them"},
    {kUtf8, "utf8", nullptr,
     "write the DXF in UTF-8 instead of Windows-1251, for KiCad, Inkscape and web viewers"},
    {kSize, "size", "PIXELS", "the longest side of a PNG in pixels (default 1024)"},
    {kBackground, "background", "COLOUR", "the paper of a picture: white (the default) or black, as in CAD"},
    {kHelp, "help", nullptr, "print this help and exit"},
    {kVersion, "version", nullptr, "print the version and exit"},
};

constexpr std::string_view kHelpHead =
    "Usage: plt2dxf [OPTION]... FILE...\n"
    "Converts plot files of the PC-CARDS and PC-CAPS editors into DXF drawings, or\n"
    "into SVG, PNG and PDF pictures, and boards into Gerber. FILE \"-\" reads\n"
    "standard input.\n"
    "\n"
    "Options:\n";

constexpr std::string_view kHelpFoot =
    "\n"
    "Options and files come in any order; \"--\" ends the options. A repeated\n"
    "option takes its last value; --font= is the empty name.\n"
    "\n"
    "Outputs: with -o, PATH; with -O, each output in DIR, named after its input;\n"
    "otherwise each DXF next to its input, the input's extension replaced by .dxf\n"
    "(or that of the picture, .zip for Gerber). An existing output is replaced\n"
    "once the new one is whole, unless -n is given.\n"
    "\n"
    "Exit status: 0 when every file was converted (or left alone by -n),\n"
    "1 when any failed, 2 for a usage error.\n"
    "\n"
    "Examples:\n"
    "  plt2dxf --declare board.plt             ezdxf, GDAL and QGIS read the Cyrillic\n"
    "  plt2dxf --declare -f unicode board.plt  LibreCAD: in its font unicode\n"
    "  plt2dxf --declare --utf8 board.plt      KiCad, Inkscape: UTF-8, millimetres\n";

// QUERNEL_VERSION has to be a string literal, since it is joined to its neighbours by literal
// concatenation.
constexpr std::string_view kVersionText =
    "plt2dxf " QUERNEL_VERSION "\nCopyright (C) 2026 the Quernel developers; MIT licence\n";

// The row with this code, or nullptr when there is none. Code 0, which getopt leaves for an
// unknown long name, matches no row; the option -0 has the code of the character '0'.
const OptionSpec* SpecOf(int code) {
  for (const OptionSpec& option : kOptionSpecs) {
    if (option.code == code) return &option;
  }
  return nullptr;
}

// "-o, --output PATH" or "    --to FORMAT", as GNU tools list them.
std::string OptionTitle(const OptionSpec& option) {
  // The four blanks stand in for "-o, ", so the long names line up whether or not an option has a
  // letter.
  std::string title = option.code < 256 ? std::string("-") + static_cast<char>(option.code) + ", " : "    ";
  title += std::string("--") + option.name;
  if (option.value) title += std::string(" ") + option.value;
  return title;
}

// text in lines of at most kHelpWidth columns, each after kHelpIndent blanks;
// the first goes on after first (a title) if there is room. A "~" joins two
// words, so that no line starts with what looks like an option.
void AppendWrapped(std::string& out, std::string first, std::string_view text) {
  std::string line = std::move(first);
  // The title shares its line only if two blanks still fit before the description: "  -o, --output
  // PATH" has 19 columns and stays, while a title of 27 or more gets a line to itself.
  if (line.size() + 2 > kHelpIndent) {
    out += line + "\n";
    line.clear();
  }
  line.resize(kHelpIndent, ' ');
  bool empty = true;
  while (!text.empty()) {
    // With no blank left, find gives npos and min turns it into the rest of the text; the same
    // clamp below keeps remove_prefix within bounds after the last word.
    const std::size_t end = std::min(text.find(' '), text.size());
    const std::string_view word = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    // The 1 is the blank between words: a line of 60 columns still takes a word of 19 (80 in all),
    // but not one of 20. A word too long for any line is placed on an empty one and overruns it,
    // so no blank line comes out.
    if (!empty && line.size() + 1 + word.size() > kHelpWidth) {
      out += line + "\n";
      line.assign(kHelpIndent, ' ');
      empty = true;
    }
    if (!empty) line += ' ';
    line += word;
    // Done only after the word is placed, so "cp~-f" is measured and kept as one word and then
    // reads "cp -f". The range covers just the word added, never the title.
    std::replace(line.end() - static_cast<std::ptrdiff_t>(word.size()), line.end(), '~', ' ');
    empty = false;
  }
  out += line + "\n";
}

std::string HelpText() {
  std::string text(kHelpHead);
  for (const OptionSpec& option : kOptionSpecs) AppendWrapped(text, "  " + OptionTitle(option), option.help);
  text += kHelpFoot;
  return text;
}

// Messages use the long name even if the user typed the letter.
std::string LongName(int code) {
  const OptionSpec* option = SpecOf(code);
  return option ? std::string("--") + option->name : std::string("-") + static_cast<char>(code);
}

// Changes ASCII letters only and ignores the locale, so the bytes of UTF-8 letters pass through
// untouched.
std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return lower;
}

// defaultJobs must be at least 1 already, as ParseCommandLine sees to, because it is returned as
// it is for "0".
unsigned ParseJobs(const std::string& text, unsigned defaultJobs) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it can't use, so the end is compared too: "8x" would
  // otherwise count as 8. For an unsigned value it takes no sign, which refuses "-1", and a number
  // too large for the type comes back as an error.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > kMostJobs) {
    throw UsageError("--jobs: N is a whole number from 0 to " + std::to_string(kMostJobs) + ", not \"" +
                     EscapedText(text) + "\"");
  }
  return value == 0 ? defaultJobs : value;
}

int ParseSize(const std::string& text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Here a minus sign does parse, since the type is signed; the lower bound of 1 is what refuses
  // "-5" and "0".
  if (error == std::errc() && end == text.data() + text.size() && value >= 1 && value <= 16384) return value;
  throw UsageError("--size: PIXELS is a whole number from 1 to 16384, not \"" + EscapedText(text) + "\"");
}

// The index in words of text in any letter case; a usage error naming them all.
std::size_t OneOf(const std::string& option, const std::vector<std::string_view>& words,
                  const std::string& text) {
  // Only the text is lowered, so the words passed in must be in lower case themselves.
  const std::string lower = Lower(text);
  const auto found = std::find(words.begin(), words.end(), lower);
  if (found != words.end()) return static_cast<std::size_t>(found - words.begin());
  std::string all;
  for (std::string_view word : words) all += (all.empty() ? "" : ", ") + std::string(word);
  throw UsageError(option + ": one of " + all + ", not \"" + EscapedText(text) + "\"");
}

// Why getopt_long refused what it stopped at; its own messages are off,
// since they would show the user's bytes raw. optopt names a known option
// that lacks its value or was given one it does not take, or the letter of
// an unknown one; it is 0 for a long name unknown or ambiguous, which is the
// word just passed.
std::string Refusal(const std::vector<char*>& argv) {
  // A known option got here in one of two ways, and its row tells which: an option that takes a
  // value was missing it, and a flag was given one, as in "--quiet=1".
  if (const OptionSpec* option = SpecOf(optopt)) {
    return LongName(optopt) +
           (option->value ? std::string(" needs a value (") + option->value + ")" : " takes no value");
  }
  if (optopt > 0 && optopt < 256)
    return "unknown option -" + EscapedText(std::string(1, static_cast<char>(optopt)));
  // getopt has already stepped past the refused word, so it stands at optind - 1. argv ends with a
  // null pointer, which makes its size one more than the word count, so the test also admits a
  // refused last word.
  const std::string word = optind >= 1 && optind < static_cast<int>(argv.size()) ? argv[optind - 1] : "";
  if (word.rfind("--", 0) != 0) return "unknown option " + EscapedText(word);
  // Leaves out the dashes and any "=value": in "--out=x" the '=' is at 5, so three characters are
  // taken, "out". With no '=' the count is huge and substr stops at the end of the word.
  const std::string name = word.substr(2, word.find('=') - 2);
  std::string matches;
  std::size_t count = 0;
  for (const OptionSpec& option : kOptionSpecs) {
    // getopt_long accepts a shortened long name if only one fits, so names that merely start with
    // the word are gathered: "--out" finds --output and --output-dir and is reported as ambiguous.
    if (std::string_view(option.name).rfind(name, 0) != 0) continue;
    matches += (count++ == 0 ? "--" : ", --") + std::string(option.name);
  }
  if (count > 1) return "--" + EscapedText(name) + " is ambiguous: " + matches;
  return "unknown option --" + EscapedText(name);
}

// Whether the file at path reads as a plot file: a record tag in its first
// bytes, and none of the signatures of the pictures written.
bool LooksLikePlotFile(const fs::path& path) {
  std::error_code error;
  // A path that doesn't exist gives false as well, so CheckTypedInputs also refuses an output name
  // that has yet to be created.
  if (!fs::is_regular_file(path, error)) return false;
  std::ifstream in(path, std::ios::binary);
  std::string start(std::size_t{1} << 16, '\0');
  in.read(start.data(), static_cast<std::streamsize>(start.size()));
  // Cut to what was really read; a shorter file would otherwise be searched with a tail of NUL
  // bytes.
  start.resize(static_cast<std::size_t>(in.gcount()));
  if (start.rfind("\x89PNG", 0) == 0 || start.rfind("%PDF", 0) == 0) return false;
  return HoldsRecordTag(start);
}

// Whether input names no file of its own to name the DXF after: "-", a
// device, a pipe, or standard input under another name (/dev/stdin).
bool IsStream(const std::string& input) {
  if (input == kStandardInput) return true;
  const fs::path path = PathFromUtf8(input);
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (error || !fs::exists(status)) return false;  // reported when it is read
  // The type alone is not enough: with standard input redirected from a file, /dev/stdin shows up
  // as a regular file, so IsStandardInput is asked too. Folders don't count as streams.
  return (!fs::is_regular_file(status) && !fs::is_directory(status)) || IsStandardInput(path);
}

std::string InputName(const std::string& input) { return input == kStandardInput ? "standard input" : input; }

// What the options say of the files given, before anything is read or written.
void CheckInputs(const Options& options, bool fromList) {
  // A name list may turn out empty without being an error, hence fromList; --list-fonts needs no
  // file at all.
  if (options.inputs.empty() && !options.listFonts && !fromList) {
    throw UsageError("no plot file given (\"-\" reads standard input)");
  }
  // ParseCommandLine calls this after folders and lists are expanded, so -o with -r and a folder
  // holding two plot files is refused, though only one name was typed.
  if (!options.output.empty() && options.inputs.size() > 1) {
    throw UsageError("--output: takes a single input; use --output-dir for several");
  }
  if (std::count(options.inputs.begin(), options.inputs.end(), kStandardInput) > 1) {
    throw UsageError("standard input (\"-\") can be read only once");
  }
  // Only an output placed beside its input takes its name from that input. With --info nothing is
  // converted, and -o and -O say where the output goes, so streams are fine there.
  if (options.info || !options.output.empty() || !options.outputDir.empty()) return;
  for (const std::string& input : options.inputs) {
    if (IsStream(input)) {
      throw UsageError(EscapedText(InputName(input)) +
                       ": not a regular file; name its DXF with -o FILE or -O DIR");
    }
  }
}

// plt2dxf IN OUT.dxf: OUT.dxf meant as the output, which -o names. Only the
// files typed are taken so; a list's names and a folder's are inputs.
void CheckTypedInputs(const Options& options) {
  if (options.info) return;
  for (const std::string& input : options.inputs) {
    // Only names with the extension of an output format are opened and looked into; the others are
    // left for the conversion to judge.
    if (input == kStandardInput || !FormatOfPath(input)) continue;
    if (!LooksLikePlotFile(PathFromUtf8(input))) {
      throw UsageError(EscapedText(input) + " is no plot file; to name the output, use -o " +
                       EscapedText(input));
    }
  }
}

// -o's extension, where it has one, is a format of ours; a stream ("-",
// /dev/stdout) has none to give.
void CheckOutputName(const std::string& output, bool formatNamed) {
  if (output.empty() || output == "-" || formatNamed) return;
  const fs::path name = PathFromUtf8(output).filename();
  // A name with no extension passes, and the format then falls back to DXF.
  if (name.extension().empty() || FormatOfPath(output)) return;
  std::error_code error;
  const fs::file_status status = fs::status(PathFromUtf8(output), error);
  // A pipe or device may have a dot in its name that says nothing about a format. A missing file
  // doesn't pass here, so a mistyped "board.dfx" is refused before anything is written.
  if (fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status)) return;  // a device
  throw UsageError("--output: " + EscapedText(PathToUtf8(name.extension())) +
                   " is none of the formats written (.dxf, .svg, .png, .pdf, .zip); --to FORMAT names one");
}

}  // namespace

std::optional<OutputFormat> FormatForName(std::string_view name) { return FormatNamed(Lower(name)); }

// The options are all collected before they are compared, so their order never matters: "--json
// --info" is as good as "--info --json".
CommandLine ParseCommandLine(const std::vector<std::string>& arguments, unsigned defaultJobs) {
  CommandLine command;
  Options& options = command.options;
  options.font = std::string(kDefaultFontName);
  // A caller that can't tell the number of processors may pass 0; this makes it 1, so that jobs is
  // never 0 after parsing.
  defaultJobs = std::clamp(defaultJobs, 1u, kMostJobs);
  options.jobs = defaultJobs;

  // getopt_long reorders the words it is given: copies of them.
  std::vector<std::string> words = arguments;
  // getopt takes the first word for the program's name and skips it, so there has to be one.
  if (words.empty()) words.emplace_back("plt2dxf");
  std::vector<char*> argv;
  // argv points into these strings: words must not grow or change until the file names have been
  // copied out below.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::string shortOptions = ":";  // a missing value returns ':'
  std::vector<option> longOptions;
  for (const OptionSpec& option : kOptionSpecs) {
    // The table gives ":o:O:f:nr0ij:qv", a colon after each letter that takes a value. Letters and
    // long names return the same code, so one case in the switch serves both.
    if (option.code < 256)
      shortOptions += std::string(1, static_cast<char>(option.code)) + (option.value ? ":" : "");
    longOptions.push_back({option.name, option.value ? required_argument : no_argument, nullptr, option.code});
  }
  // getopt_long finds the end of the table by this entry of zeros.
  longOptions.push_back({nullptr, 0, nullptr, 0});

  std::string filesFrom, to, background, maxOutput;
  // The "given" flags tell an empty value from an absent option, so "--to=" is refused with a
  // proper message instead of being ignored.
  bool nulSeparated = false, maxOutputGiven = false, toGiven = false, backgroundGiven = false;
  bool help = false, version = false;
  // Keeps getopt from printing; Refusal words the errors with the user's text escaped.
  opterr = 0;
  optind = 0;  // a fresh scan (glibc); MinGW's getopt takes 0 the same way
  const int argc = static_cast<int>(argv.size()) - 1;
  for (int code;
       (code = getopt_long(argc, argv.data(), shortOptions.c_str(), longOptions.data(), nullptr)) != -1;) {
    // optarg is null for a flag. It points into words, so the value is copied.
    const std::string value = optarg ? optarg : "";
    switch (code) {
      case 'o':
        options.output = value;
        // Refused at once because later code reads an empty output as "no -o given"; --output-dir
        // and --files-from do the same for that reason.
        if (value.empty()) throw UsageError("--output: PATH is empty (\"-\" writes to standard output)");
        break;
      case 'O':
        options.outputDir = value;
        if (value.empty()) throw UsageError("--output-dir: DIR is empty (\".\" is this folder)");
        break;
      case kTo:
        to = value;
        toGiven = true;
        break;
      case 'f':
        options.font = value;
        break;
      case 'n':
        options.noClobber = true;
        break;
      case 'r':
        options.recursive = true;
        break;
      case kFilesFrom:
        filesFrom = value;
        if (filesFrom.empty()) throw UsageError("--files-from: FILE is empty (\"-\" reads standard input)");
        break;
      case '0':
        nulSeparated = true;
        break;
      case 'i':
        options.info = true;
        break;
      case kJson:
        options.json = true;
        break;
      case kListFonts:
        options.listFonts = true;
        break;
      case 'j':
        // Checked during the scan, so a bad value fails even if a later -j would replace it. The
        // values of --to, --background and --max-output are only kept here, and just the last one
        // is checked.
        options.jobs = ParseJobs(value, defaultJobs);
        break;
      case kMaxOutput:
        maxOutput = value;
        maxOutputGiven = true;
        break;
      case 'q':
        options.quiet = true;
        break;
      case 'v':
        options.verbose = true;
        break;
      case kForce:
        options.force = true;
        break;
      case kDeclare:
        options.document.declare = true;
        break;
      case kUtf8:
        options.document.utf8 = true;
        break;
      case kSize:
        options.size = ParseSize(value);
        break;
      case kBackground:
        background = value;
        backgroundGiven = true;
        break;
      case kHelp:
        help = true;
        break;
      case kVersion:
        version = true;
        break;
      default:  // '?' or ':'
        throw UsageError(Refusal(argv));
    }
  }
  // Comes before the checks of conflicts, so "--json --help" prints the help. An error met during
  // the scan has already been thrown by now, whatever the position of --help.
  if (help) {
    command.print = HelpText();
    return command;
  }
  if (version) {
    command.print = std::string(kVersionText);
    return command;
  }
  // The scan has moved the file names behind the options: "a.plt -q b.plt" becomes "-q a.plt
  // b.plt" and optind is 2, the place of a.plt.
  for (int i = optind; i < argc; ++i) options.inputs.emplace_back(argv[static_cast<std::size_t>(i)]);

  if (!options.output.empty() && !options.outputDir.empty())
    throw UsageError("--output excludes --output-dir");
  if (options.info && !options.output.empty()) throw UsageError("--info excludes --output");
  if (options.info && !options.outputDir.empty()) throw UsageError("--info excludes --output-dir");
  if (options.json && !options.info) throw UsageError("--json requires --info");
  if (nulSeparated && filesFrom.empty()) throw UsageError("--null requires --files-from");

  std::optional<OutputFormat> format;
  if (toGiven) {
    format = FormatForName(to);
    if (!format) OneOf("--to", {"dxf", "svg", "png", "pdf", "gerber"}, to);  // says what is taken
  }
  if (backgroundGiven) {
    // The index depends on the order of the words in the list: 1 is black.
    options.paper =
        OneOf("--background", {"white", "black"}, background) == 1 ? draw::Paper::Black : draw::Paper::White;
  }
  CheckOutputName(options.output, format.has_value());
  const std::optional<OutputFormat> extension = FormatOfPath(options.output);
  // Both have to be known to clash: "--to svg -o a.png" is refused, while "--to svg -o a.out"
  // writes SVG, since .out stands for no format.
  if (format && extension && format != extension) {
    throw UsageError("--to: " + EscapedText(to) + " does not match the extension of " +
                     EscapedText(options.output));
  }
  // --to comes first, then the extension of -o, then DXF.
  options.format = format.value_or(extension.value_or(OutputFormat::Dxf));
  if (options.format == OutputFormat::Gerber && !FormatBuilt(options.format)) {
    throw UsageError("Gerber is not in this build of plt2dxf");
  }
  if (!FormatBuilt(options.format)) {
    if (!FormatBuilt(OutputFormat::Png) && !FormatBuilt(OutputFormat::Pdf))
      throw UsageError("PNG and PDF pictures are not in this build of plt2dxf; it writes DXF and SVG");
    throw UsageError(std::string(FormatTitle(options.format)) + " pictures are not in this build of plt2dxf");
  }
  if (maxOutputGiven) {
    try {
      const std::optional<std::uintmax_t> limit = ParseOutputLimit(maxOutput);
      // No limit needs a flag of its own, because 0 in maxOutput already stands for the default
      // limit.
      options.unlimited = !limit;
      options.maxOutput = limit.value_or(0);
    } catch (const std::invalid_argument&) {
      throw UsageError("--max-output: SIZE is a whole number above 0, with K, M or G, or none; not \"" +
                       EscapedText(maxOutput) + "\"");
    }
  }

  options.inputs = ExpandWildcards(options.inputs);
  // Has to run before the list and the folders add their names, which are not held to this check.
  CheckTypedInputs(options);
  if (!filesFrom.empty()) {
    // Caught before the list is read: CheckInputs counts only names, so it would see a single "-"
    // here and let it pass after the list had used up standard input.
    if (filesFrom == kStandardInput &&
        std::count(options.inputs.begin(), options.inputs.end(), kStandardInput)) {
      throw UsageError("standard input (\"-\") can be read only once");
    }
    try {
      const std::vector<std::string> listed = ReadNameList(filesFrom, nulSeparated);
      options.inputs.insert(options.inputs.end(), listed.begin(), listed.end());
    } catch (const NameListError& error) {
      throw UsageError("--files-from: " + EscapedText(error.what()));
    }
  }
  // Each entry carries its path and, where a folder could not be read or held no plot files, a
  // message, so such a folder stays in the set rather than vanishing.
  options.expanded = ExpandFolders(options.inputs, options.recursive);
  options.inputs.clear();
  // Rebuilt from expanded, so both lists have the same length and order and an index in one fits
  // the other.
  for (const Input& input : options.expanded) options.inputs.push_back(input.path);
  CheckInputs(options, !filesFrom.empty());
  return command;
}

}  // namespace quernel

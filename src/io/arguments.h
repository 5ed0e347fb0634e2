// The command line as a Windows program and a POSIX program each get it,
// handed on in one form: UTF-8 strings.
#pragma once

#include <string>
#include <vector>

namespace quernel {

// The process's arguments in UTF-8, the program's name first: argv as it is on
// POSIX; on Windows the wide command line, since argv there holds only what
// the ANSI code page can spell.
std::vector<std::string> ProcessArguments(int argc, char** argv);

// On Windows the program expands the wildcards * and ? in its file arguments
// itself, as cmd.exe leaves them alone: each pattern becomes the files of its
// folder whose names match (letter case aside), in name order. Wildcards count
// only in the last part of a path; a pattern that matches no file stays as it
// is, so that it is reported as a missing file. On POSIX the shell has done
// this already, and the arguments come back as they are.
std::vector<std::string> ExpandWildcards(const std::vector<std::string>& arguments);

}  // namespace quernel

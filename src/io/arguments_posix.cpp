/*
 * Copies the arguments byte for byte, with no encoding conversion.
 */
#include "io/arguments.h"

namespace quernel {

std::vector<std::string> ProcessArguments(int argc, char** argv) {
  // The range stops before argv's closing null pointer.
  return std::vector<std::string>(argv, argv + argc);
}

std::vector<std::string> ExpandWildcards(const std::vector<std::string>& arguments) { return arguments; }

}  // namespace quernel

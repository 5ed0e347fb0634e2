// Loading a plot file: the whole file in one pass, counting the record tags on the way.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <stdexcept>
#include <string>

namespace quernel {

// Counts of the eight counted tags, in the order of kCountedKinds.
using RecordCounts = std::array<std::uint32_t, 8>;

struct LoadedPlot {
  std::string PlotImage;
  RecordCounts counts{};
};

class PlotFileError : public std::runtime_error {
 public:
  enum class Kind { CannotOpen, CannotRead, NotAFile, TooShort, TooLarge };

  // reason: the system's words (strerror), or for TooShort the plain fact.
  PlotFileError(Kind kind, std::string reason, std::uintmax_t size = 0)
      : std::runtime_error(reason), kind_(kind), size_(size) {}

  Kind kind() const { return kind_; }
  std::uintmax_t size() const { return size_; }  // bytes read, for TooShort

 private:
  Kind kind_;
  std::uintmax_t size_;
};

// Counts the tags of bytes and keeps them as the image; a value shorter than a
// plot file header is refused, so a caller never holds a half-usable plot.
LoadedPlot LoadPlotBytes(std::string bytes);

// No plot file comes near this size; a larger input (a device that never
// ends, a disk image) is refused before it can fill the memory.
inline constexpr std::uintmax_t kLargestPlotFile = std::uintmax_t{1} << 30;

// Reads the file whole. Throws PlotFileError; the caller's previous plot is
// never touched, since nothing is returned unless the whole file was read.
// The image is read into buffer's memory where it is large enough (the
// image of a file before, handed back by a batch), else into new memory.
LoadedPlot LoadPlotFile(const std::filesystem::path& path, std::string buffer = {});

// Fills up to size bytes of buffer and returns how many; 0 at the end. A read
// error throws PlotFileError (CannotRead, with the system's reason).
using ByteReader = std::function<std::size_t(char* buffer, std::size_t size)>;

// The same from what read hands out (standard input, read straight from the
// system); expectedSize, where known, saves growing the image as it is read.
LoadedPlot LoadPlotFrom(const ByteReader& read, std::size_t expectedSize = 0, std::string buffer = {});

// The same for a stream that is already open.
LoadedPlot LoadPlotStream(std::istream& in, std::size_t expectedSize = 0, std::string buffer = {});

}  // namespace quernel

#include "app/plot_reading.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <istream>
#include <streambuf>
#include <utility>

namespace quernel {

namespace {

// What one read takes at most: the time a stop may wait for on a slow disk.
constexpr std::streamsize kReadPiece = std::streamsize{1} << 20;

// A file's bytes in pieces of at most kReadPiece, ending as at the file's end
// once a stop is asked for. The file's own errors pass through to the stream.
class StoppableBuffer final : public std::streambuf {
 public:
  StoppableBuffer(std::streambuf& file, std::stop_token stop) : file_(file), stop_(std::move(stop)) {}

 protected:
  int_type underflow() override {
    if (stop_.stop_requested()) return traits_type::eof();
    const std::streamsize got = file_.sgetn(byte_, 1);
    if (got <= 0) return traits_type::eof();
    setg(byte_, byte_, byte_ + got);
    return traits_type::to_int_type(byte_[0]);
  }

  std::streamsize xsgetn(char* out, std::streamsize count) override {
    std::streamsize done = 0;
    if (gptr() < egptr() && count > 0) {
      *out = *gptr();
      gbump(1);
      done = 1;
    }
    while (done < count && !stop_.stop_requested()) {
      const std::streamsize got = file_.sgetn(out + done, std::min(count - done, kReadPiece));
      if (got <= 0) break;
      done += got;
    }
    return done;
  }

 private:
  std::streambuf& file_;
  std::stop_token stop_;
  char byte_[1];
};

}  // namespace

bool IsSpecialFile(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  return std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
         !std::filesystem::is_directory(status);
}

std::optional<LoadedPlot> ReadPlotFile(const std::filesystem::path& path, std::stop_token stop) {
  // A folder, a missing file and a file too large are refused by the loader
  // before it reads a byte; only a regular file is read here in pieces.
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (IsSpecialFile(path)) throw NotRegularFile();
  if (!std::filesystem::is_regular_file(status)) return LoadPlotFile(path);
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error || size > kLargestPlotFile) return LoadPlotFile(path);

  errno = 0;
  std::ifstream file(path, std::ios::binary);
  if (!file.is_open()) return LoadPlotFile(path);  // says why, as for any open
  StoppableBuffer pieces(*file.rdbuf(), stop);
  std::istream in(&pieces);
  try {
    LoadedPlot plot = LoadPlotStream(in, static_cast<std::size_t>(size));
    if (stop.stop_requested()) return std::nullopt;
    return plot;
  } catch (const PlotFileError&) {
    if (stop.stop_requested()) return std::nullopt;  // cut short, not at fault
    throw;
  }
}

}  // namespace quernel

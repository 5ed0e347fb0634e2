#include "plot/plot_loader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "plot/plot_format.h"

namespace quernel {

namespace {

// Index into RecordCounts by kind byte, or -1 for the kinds that are not counted.
constexpr std::array<int, 256> MakeCountIndex() {
  std::array<int, 256> index{};
  index.fill(-1);
  for (int i = 0; i < 8; ++i) index[kCountedKinds[i]] = i;
  return index;
}
constexpr std::array<int, 256> kCountIndex = MakeCountIndex();

// Counts the tags of a chunk, carrying the last byte over to the next chunk,
// so that the counting happens in the one pass that reads the file.
class TagCounter {
 public:
  void Feed(std::string_view chunk) {
    if (chunk.empty()) return;
    if (hasPrevious_ && ByteAt(chunk, 0) == kTagMark) Count(previous_);
    const char* data = chunk.data();
    const char* end = data + chunk.size();
    for (const char* mark = data + 1; mark < end; ++mark) {
      mark = static_cast<const char*>(std::memchr(mark, kTagMark, end - mark));
      if (mark == nullptr) break;
      Count(static_cast<std::uint8_t>(mark[-1]));
    }
    previous_ = ByteAt(chunk, chunk.size() - 1);
    hasPrevious_ = true;
  }
  const RecordCounts& counts() const { return counts_; }

 private:
  void Count(std::uint8_t kind) {
    if (kCountIndex[kind] >= 0) ++counts_[kCountIndex[kind]];
  }

  RecordCounts counts_{};
  std::uint8_t previous_ = 0;
  bool hasPrevious_ = false;
};

std::string SystemReason(int error) { return std::strerror(error); }

void CheckSize(std::size_t size) {
  if (size < kMinimumPlotSize) {
    throw PlotFileError(PlotFileError::Kind::TooShort,
                        "not a plot file: " + std::to_string(size) + " bytes, a plot file has at least " +
                            std::to_string(kMinimumPlotSize),
                        size);
  }
}

// Closes the descriptor on every way out of LoadPlotFile.
struct FileCloser {
  int fd;
  ~FileCloser() { ::close(fd); }
};

}  // namespace

LoadedPlot LoadPlotBytes(std::string bytes) {
  CheckSize(bytes.size());
  TagCounter counter;
  counter.Feed(bytes);
  return LoadedPlot{std::move(bytes), counter.counts()};
}

LoadedPlot LoadPlotFile(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw PlotFileError(PlotFileError::Kind::CannotOpen, SystemReason(errno));
  FileCloser closer{fd};

  struct stat info {};
  if (::fstat(fd, &info) != 0) throw PlotFileError(PlotFileError::Kind::CannotRead, SystemReason(errno));
  if (S_ISDIR(info.st_mode)) throw PlotFileError(PlotFileError::Kind::NotAFile, SystemReason(EISDIR));

  LoadedPlot plot;
  TagCounter counter;
  if (S_ISREG(info.st_mode)) plot.PlotImage.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw PlotFileError(PlotFileError::Kind::CannotRead, SystemReason(errno));
    }
    if (got == 0) break;
    const std::string_view chunk(buffer, static_cast<std::size_t>(got));
    counter.Feed(chunk);
    plot.PlotImage += chunk;
  }
  CheckSize(plot.PlotImage.size());
  plot.counts = counter.counts();
  return plot;
}

}  // namespace quernel

#include "plot/plot_loader.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <istream>
#include <vector>

#include "plot/plot_format.h"

#if __has_include(<sys/mman.h>) && __has_include(<unistd.h>)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace quernel {

namespace {

// The place of each kind byte's count: its index into RecordCounts, or 8,
// a place that is never read, for the kinds that are not counted: the count
// takes no branch on a kind that follows no pattern.
constexpr std::array<std::uint8_t, 256> MakeCountIndex() {
  std::array<std::uint8_t, 256> index{};
  index.fill(8);
  for (std::uint8_t i = 0; i < 8; ++i) index[kCountedKinds[i]] = i;
  return index;
}
constexpr std::array<std::uint8_t, 256> kCountIndex = MakeCountIndex();

// Counts the tags of a chunk, carrying the last byte over to the next chunk,
// so that the counting happens in the one pass that reads the file. Marks
// are dense in a plot file (one every ten bytes or so): they are found
// sixteen bytes at a time, where a library search per mark costs more in
// setting out than in searching.
class TagCounter {
 public:
  void Feed(std::string_view chunk) {
    if (chunk.empty()) return;
    if (hasPrevious_ && ByteAt(chunk, 0) == kTagMark) Count(previous_);
    const auto* data = reinterpret_cast<const std::uint8_t*>(chunk.data());
    const std::size_t size = chunk.size();
    std::size_t at = 1;
#if defined(__SSE2__)
    const __m128i mark = _mm_set1_epi8(static_cast<char>(kTagMark));
    for (; at + 16 <= size; at += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
      for (auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, mark))); hits != 0;
           hits &= hits - 1) {
        Count(data[at + static_cast<std::size_t>(__builtin_ctz(hits)) - 1]);
      }
    }
#endif
    for (; at < size; ++at) {
      if (data[at] == kTagMark) Count(data[at - 1]);
    }
    previous_ = data[size - 1];
    hasPrevious_ = true;
  }
  RecordCounts counts() const {
    RecordCounts counts{};
    for (const auto& table : counts_) {
      for (std::size_t i = 0; i < counts.size(); ++i) counts[i] += table[i];
    }
    return counts;
  }

 private:
  // Four tables in turn, so that tags of one kind in a row do not wait for
  // each other's count.
  void Count(std::uint8_t kind) { ++counts_[turn_++ & 3][kCountIndex[kind]]; }

  std::array<std::array<std::uint32_t, 9>, 4> counts_{};  // the last of each: the kinds not counted
  std::uint32_t turn_ = 0;
  std::uint8_t previous_ = 0;
  bool hasPrevious_ = false;
};

// Reads of this size, each counted as soon as it is in: its bytes are still
// in the cache when the count reads them.
constexpr std::size_t kCountedRead = std::size_t{1} << 20;

// Asks the system for the pages of fresh room in one call, where it can: a
// large image then takes no fault per page while it is filled.
void Prefault(std::string& image, std::size_t size) {
#if defined(MADV_POPULATE_WRITE)
  if (size < 4 * kCountedRead || image.capacity() >= size) return;
  image.reserve(size);
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(image.data()) & ~(page - 1);
  const auto end = reinterpret_cast<std::uintptr_t>(image.data()) + size;
  // Advice only: where the system has no such advice, the pages come as
  // they are first written.
  madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
  (void)image;
  (void)size;
#endif
}

std::string SystemReason(int error) { return std::strerror(error); }

void CheckSize(std::size_t size) {
  if (size < kMinimumPlotSize) {
    throw PlotFileError(PlotFileError::Kind::TooShort,
                        "not a plot file: " + std::to_string(size) + " bytes, a plot file has at least " +
                            std::to_string(kMinimumPlotSize),
                        size);
  }
}

[[noreturn]] void RefuseTooLarge(std::uintmax_t size) {
  throw PlotFileError(PlotFileError::Kind::TooLarge, "larger than 1 GiB: not a plot file", size);
}

}  // namespace

LoadedPlot LoadPlotBytes(std::string bytes) {
  CheckSize(bytes.size());
  if (bytes.size() > kLargestPlotFile) RefuseTooLarge(bytes.size());
  TagCounter counter;
  counter.Feed(bytes);
  return LoadedPlot{std::move(bytes), counter.counts()};
}

LoadedPlot LoadPlotFrom(const ByteReader& read, std::size_t expectedSize, std::string buffer) {
  LoadedPlot plot;
  std::string& image = plot.PlotImage;
  // A buffer too small for the file is let go first: grown, it would be
  // doubled past what the file needs.
  if (expectedSize == 0 || buffer.capacity() > expectedSize) image = std::move(buffer);
  image.clear();
  // Read straight into the image, in parts that grow with it, so that a
  // large file is neither copied twice nor grown step by step.
  std::size_t part = std::max<std::size_t>(expectedSize + 1, std::size_t{1} << 16);
  std::size_t size = 0;
  TagCounter counter;
  for (;;) {
    if (size == kLargestPlotFile) {
      // Full: one byte more is refused, read aside. The image itself never
      // grows past the limit, so that a stream that never ends (a device)
      // costs the limit's memory, not twice that in a last reallocation.
      char more;
      if (read(&more, 1) > 0) RefuseTooLarge(size + 1);
      break;
    }
    // Grown only once the part read into is full: a short read (a pipe, the
    // last bytes of a file) is followed by reads into the room it left, so
    // that a file of the expected size is read into one allocation.
    if (size == image.size()) {
      const std::size_t grown =
          size + static_cast<std::size_t>(std::min<std::uintmax_t>(part, kLargestPlotFile - size));
      Prefault(image, grown);
      image.resize(grown);
    }
    const std::size_t got = read(image.data() + size, std::min(image.size() - size, kCountedRead));
    if (got == 0) break;
    counter.Feed(std::string_view(image.data() + size, got));
    size += got;
    part = std::max(part, size);
  }
  image.resize(size);
  CheckSize(size);
  plot.counts = counter.counts();
  return plot;
}

LoadedPlot LoadPlotStream(std::istream& in, std::size_t expectedSize, std::string buffer) {
  return LoadPlotFrom(
      [&in](char* buffer, std::size_t size) -> std::size_t {
        if (!in) return 0;
        errno = 0;
        in.read(buffer, static_cast<std::streamsize>(size));
        if (in.bad()) throw PlotFileError(PlotFileError::Kind::CannotRead, SystemReason(errno ? errno : EIO));
        return static_cast<std::size_t>(in.gcount());
      },
      expectedSize, std::move(buffer));
}

LoadedPlot LoadPlotFile(const std::filesystem::path& path, std::string buffer) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (std::filesystem::is_directory(status)) {
    throw PlotFileError(PlotFileError::Kind::NotAFile, SystemReason(EISDIR));
  }
  // Said here, not by the open: Windows opens a name with * or ? (a wildcard
  // that matched nothing) with "Invalid argument".
  if (status.type() == std::filesystem::file_type::not_found) {
    throw PlotFileError(PlotFileError::Kind::CannotOpen, SystemReason(ENOENT));
  }
  // A regular file's size is known before a byte is read; other files (a
  // device, a pipe) are held to the same limit while they are read.
  std::size_t expectedSize = 0;
  if (std::filesystem::is_regular_file(status)) {
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (!error && size > kLargestPlotFile) RefuseTooLarge(size);
    if (!error) expectedSize = static_cast<std::size_t>(size);
  }
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open())
    throw PlotFileError(PlotFileError::Kind::CannotOpen, SystemReason(errno ? errno : ENOENT));
  return LoadPlotStream(in, expectedSize, std::move(buffer));
}

}  // namespace quernel

/*
 * Turns a size limit into a byte count and holds a document to it while it is written. The sink
 * wrappers keep a running total next to the limit, and a piece that would pass it raises
 * OutputLimitExceeded before the inner sink sees it. DiskLimitedSink also recomputes its bound
 * from the disk's room as the total grows. SizeText words the bound for the exception, and
 * BuildDocumentWithin runs StreamDocument through LimitedSink to collect the text in memory.
 */
#include "save/output_limit.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <utility>

namespace quernel {

namespace {

constexpr std::uintmax_t kMegabyte = std::uintmax_t{1} << 20;
// Also stands for "no limit": DiskLimitedSink takes it for a missing limit and for a room that
// nobody can tell.
constexpr std::uintmax_t kLargest = std::numeric_limits<std::uintmax_t>::max();

}  // namespace

std::uintmax_t DefaultOutputLimit(std::uintmax_t plotSize) {
  constexpr std::uintmax_t kBase = 64 * kMegabyte;
  // Tested by division, since the product could wrap round to a small limit. A plot of 1 MiB gets
  // 100 + 64 = 164 MiB.
  if (plotSize > (kLargest - kBase) / 100) return kLargest;
  return 100 * plotSize + kBase;
}

std::optional<std::uintmax_t> ParseOutputLimit(std::string_view text) {
  if (text == "none") return std::nullopt;
  int shift = 0;
  if (!text.empty()) {
    switch (text.back()) {
      case 'K':
      case 'k':
        shift = 10;
        break;
      case 'M':
      case 'm':
        shift = 20;
        break;
      case 'G':
      case 'g':
        shift = 30;
        break;
      default:
        break;
    }
  }
  // Only a known suffix is cut off; an unknown one stays and fails the end check below. "12M"
  // becomes 12 << 20 = 12582912, while "12T" stops at the T.
  const std::string_view digits = shift == 0 ? text : text.substr(0, text.size() - 1);
  std::uintmax_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The last test refuses what the shift would push out of 64 bits: with G the largest value taken
  // is 2^34 - 1.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || value == 0 ||
      value > (kLargest >> shift)) {
    throw std::invalid_argument("not a size");
  }
  return value << shift;
}

std::string MegabytesText(std::uintmax_t bytes) {
  // Tenths, rounded half up, without a product that could pass 64 bits.
  const std::uintmax_t tenths =
      bytes / kMegabyte * 10 + ((bytes % kMegabyte) * 10 + kMegabyte / 2) / kMegabyte;
  // Rounding before this split lets a tenth carry: one byte under 2 MiB gives 10 + 10 = 20 tenths,
  // written "2".
  std::string text = std::to_string(tenths / 10);
  if (tenths % 10 != 0) text.append(".").append(std::to_string(tenths % 10));
  return text;
}

std::string SizeText(std::uintmax_t bytes) {
  constexpr std::uintmax_t kKilobyte = 1024;
  if (bytes >= kMegabyte) return MegabytesText(bytes) + " MB";
  if (bytes >= kKilobyte) return std::to_string(bytes / kKilobyte) + " KB";
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

OutputLimitExceeded::OutputLimitExceeded(std::uintmax_t limit, std::string_view format)
    : std::runtime_error("the " + std::string(format) + " would exceed " + SizeText(limit)), limit_(limit) {}

OutputLimitExceeded::OutputLimitExceeded(std::uintmax_t room, const std::string& folder,
                                         std::string_view format)
    : std::runtime_error("the " + std::string(format) + " would exceed the free space of " + folder + " (" +
                         SizeText(room) + ")"),
      limit_(room),
      disk_(true) {}

OutputLimitExceeded OutputLimitExceeded::OfDrawing(std::uintmax_t limit, std::string_view format) {
  // The string_view picks the constructor for a limit: a std::string as second argument would
  // match the disk's constructor better and be taken for its folder.
  OutputLimitExceeded exceeded(limit, std::string_view(std::string(format) + "'s drawing"));
  exceeded.drawing_ = true;
  return exceeded;
}

// Skips as many characters as "the DXF" has, so the message of exceeded must start with that or
// with a name of the same length.
OutputLimitExceeded::OutputLimitExceeded(const OutputLimitExceeded& exceeded, std::string_view format)
    : std::runtime_error("the " + std::string(format) +
                         std::string(std::string_view(exceeded.what()).substr(std::string_view("the DXF").size()))),
      limit_(exceeded.limit_),
      disk_(exceeded.disk_),
      drawing_(exceeded.drawing_) {}

DocumentSink LimitedSink(std::uintmax_t limit, DocumentSink sink, std::string_view format) {
  return [limit, sink = std::move(sink), written = std::uintmax_t{0},
          format = std::string(format)](std::string_view piece) mutable {
    // written never passes limit, so the subtraction cannot wrap as a sum could. With 8 of 10
    // bytes written, a piece of 2 passes and one of 3 throws.
    if (piece.size() > limit - written) throw OutputLimitExceeded(limit, std::string_view(format));
    written += piece.size();
    sink(piece);
  };
}

std::uintmax_t RoomOnDisk(const DiskSpace& space) {
  // The 5 % is the smaller part below 5 GiB: a disk of 2 GiB keeps about 102 MiB back, one of 100
  // GiB keeps 256 MiB.
  const std::uintmax_t reserve = std::min(space.total / 20, 256 * kMegabyte);
  return space.available > reserve ? space.available - reserve : 0;
}

DocumentSink DiskLimitedSink(std::optional<std::uintmax_t> limit, DiskSpaceProbe probe, std::string folder,
                             DocumentSink sink, std::string_view format) {
  // Asked again after at most this many bytes, and sooner where the room is
  // small, so that a disk that others fill meanwhile stops the document too.
  static constexpr std::uintmax_t kProbeStep = 16 * kMegabyte;
  struct Bound {
    std::uintmax_t written = 0;
    std::uintmax_t most = kLargest;  // the smaller of the two limits
    bool disk = false;               // whether the disk's room is the smaller
    std::uintmax_t nextProbe = 0;
  };
  const std::uintmax_t user = limit.value_or(kLargest);
  const auto ask = [user, probe](Bound& bound) {
    const std::optional<DiskSpace> space = probe ? probe() : std::nullopt;
    const std::uintmax_t room = space ? RoomOnDisk(*space) : kLargest;
    const std::uintmax_t disk = room > kLargest - bound.written ? kLargest : bound.written + room;
    // On a tie the message names the user's limit, not the disk.
    bound.disk = disk < user;
    bound.most = std::min(disk, user);
    // With 20 MiB left the next question comes after 10 MiB, with 100 MiB left after 16 MiB.
    bound.nextProbe = bound.written + std::min(kProbeStep, (bound.most - bound.written) / 2);
  };
  Bound start;
  ask(start);
  return [limit = user, ask, folder = std::move(folder), sink = std::move(sink), bound = start,
          format = std::string(format)](std::string_view piece) mutable {
    // A piece that does not fit asks once more before it is refused, since space may have been
    // freed meanwhile.
    if (piece.size() > bound.most - bound.written || bound.written >= bound.nextProbe) ask(bound);
    if (piece.size() > bound.most - bound.written) {
      if (bound.disk) throw OutputLimitExceeded(bound.most, folder, format);
      throw OutputLimitExceeded(limit, std::string_view(format));
    }
    bound.written += piece.size();
    sink(piece);
  };
}

std::string BuildDocumentWithin(const ConversionState& state, std::uintmax_t limit,
                                const SaveOptions& options) {
  std::string document;
  // Room for what a plot of records side by side writes, so that the usual
  // document is never copied while it grows; only overlapping records grow
  // it further, and never past the limit.
  const std::uintmax_t usual = 40 * std::uintmax_t{state.PlotImage.size()} + 65536;
  // Capped by max_size as well, because reserve throws beyond it.
  document.reserve(static_cast<std::size_t>(std::min({usual, limit, std::uintmax_t{document.max_size()}})));
  StreamDocument(state, LimitedSink(limit, [&document](std::string_view piece) { document += piece; }),
                 options);
  return document;
}

}  // namespace quernel

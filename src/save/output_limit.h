// A bound on the size of a DXF document. Records that lie side by side write
// at most about 40 bytes of DXF per plot byte (a ring record); tags packed
// inside other records' data make records overlap, and the document then
// grows with the square of the plot's size, to terabytes for a megabyte.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "save/conversion_state.h"
#include "save/document.h"
#include "save/document_sink.h"

namespace quernel {

// 100 times the plot file's size and 64 MiB more: far above any plot whose
// records lie side by side, far below what packed tags make.
std::uintmax_t DefaultOutputLimit(std::uintmax_t plotSize);

// A size as a user writes it: digits, optionally followed by K, M or G
// (binary multiples, either case), or "none" for no limit (nullopt). Throws
// std::invalid_argument for anything else, zero and sizes beyond 64 bits
// included.
std::optional<std::uintmax_t> ParseOutputLimit(std::string_view text);

// The limit in megabytes (MiB) as messages show it: a whole number where it
// is one, else one decimal, always with a point.
std::string MegabytesText(std::uintmax_t bytes);

// A size as messages show it: megabytes (MiB) as MegabytesText writes them
// from 1 MB on, kilobytes below that, bytes below 1 KB: "65 MB", "1 KB",
// "1 byte", "900 bytes".
std::string SizeText(std::uintmax_t bytes);

class OutputLimitExceeded : public std::runtime_error {
 public:
  // The limit the user set (or the default): "the DXF would exceed 65 MB";
  // format names what is written.
  explicit OutputLimitExceeded(std::uintmax_t limit, std::string_view format = "DXF");
  // The room on the disk: "the DXF would exceed the free space of FOLDER (3 MB)".
  OutputLimitExceeded(std::uintmax_t room, const std::string& folder, std::string_view format = "DXF");
  // The same limit, said of what format names: "the PNG would exceed 65 MB".
  OutputLimitExceeded(const OutputLimitExceeded& exceeded, std::string_view format);
  OutputLimitExceeded(const OutputLimitExceeded&) = default;
  // A picture's drawing past its bound, whatever the file would take: "the
  // PNG's drawing would exceed 65 MB".
  static OutputLimitExceeded OfDrawing(std::uintmax_t limit, std::string_view format);
  std::uintmax_t limit() const { return limit_; }
  bool disk() const { return disk_; }
  bool drawing() const { return drawing_; }

 private:
  std::uintmax_t limit_;
  bool disk_ = false;
  bool drawing_ = false;
};

// Hands the pieces on to sink and counts their bytes; a piece that would take
// the total past limit is not handed on: OutputLimitExceeded is thrown
// instead, so the save stops there. A document of exactly limit bytes passes.
// format names what is written in the message.
DocumentSink LimitedSink(std::uintmax_t limit, DocumentSink sink, std::string_view format = "DXF");

// The space of a file system as the system reports it, in bytes: what an
// unprivileged writer may still take, and the whole.
struct DiskSpace {
  std::uintmax_t available = 0;
  std::uintmax_t total = 0;
};

// What a document may take of a disk: its free space less a reserve of 5 % of
// the whole or 256 MiB, whichever is smaller, so that a DXF never fills the
// disk that other programs on the machine write to as well.
std::uintmax_t RoomOnDisk(const DiskSpace& space);

// The file system's space now, or nothing where the system cannot say.
using DiskSpaceProbe = std::function<std::optional<DiskSpace>()>;

// The probe made of report, which tells the space as an optional of anything
// with available and total (the io room's FreeSpaceOf, for the faces).
template <typename Report>
DiskSpaceProbe DiskSpaceFrom(Report report) {
  return [report]() -> std::optional<DiskSpace> {
    const auto space = report();
    if (!space) return std::nullopt;
    return DiskSpace{space->available, space->total};
  };
}

// LimitedSink held to the smaller of limit (none: only the disk) and the room
// on the disk that takes the document. The room is asked before the first
// byte and again as the document grows, since other programs take space too
// and the document's own bytes are already on the disk: the limit is then
// what was written plus the room left. folder names the disk in the message,
// format what is written.
DocumentSink DiskLimitedSink(std::optional<std::uintmax_t> limit, DiskSpaceProbe probe, std::string folder,
                             DocumentSink sink, std::string_view format = "DXF");

// The whole document in memory, the bytes of BuildDocument, made in pieces so
// that it stops at the limit instead of filling the memory.
std::string BuildDocumentWithin(const ConversionState& state, std::uintmax_t limit,
                                const SaveOptions& options = {});

}  // namespace quernel

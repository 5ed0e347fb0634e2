// A bound on the size of a DXF document. Records that lie side by side write
// at most about 40 bytes of DXF per plot byte (a ring record); tags packed
// inside other records' data make records overlap, and the document then
// grows with the square of the plot's size, to terabytes for a megabyte.
#pragma once

#include <cstdint>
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

class OutputLimitExceeded : public std::runtime_error {
 public:
  explicit OutputLimitExceeded(std::uintmax_t limit);
  std::uintmax_t limit() const { return limit_; }

 private:
  std::uintmax_t limit_;
};

// Hands the pieces on to sink and counts their bytes; a piece that would take
// the total past limit is not handed on: OutputLimitExceeded is thrown
// instead, so the save stops there. A document of exactly limit bytes passes.
DocumentSink LimitedSink(std::uintmax_t limit, DocumentSink sink);

// The whole document in memory, the bytes of BuildDocument, made in pieces so
// that it stops at the limit instead of filling the memory.
std::string BuildDocumentWithin(const ConversionState& state, std::uintmax_t limit, const SaveOptions& options = {});

}  // namespace quernel

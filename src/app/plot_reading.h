// The window's reading of a plot file: in pieces, so that a stop asked for
// meanwhile ends it early, and never of a file that could keep it waiting.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <stop_token>

#include "plot/plot_loader.h"

namespace quernel {

// A pipe, a device or a socket: reading one may wait for ever, or never end.
class NotRegularFile : public std::runtime_error {
 public:
  NotRegularFile() : std::runtime_error("not a regular file") {}
};

// True where path names something that exists and is neither a regular file
// nor a folder (links followed).
bool IsSpecialFile(const std::filesystem::path& path);

// Reads the file whole, as LoadPlotFile does, and throws what it throws; a
// special file throws NotRegularFile without being opened. Nothing when the
// stop came before the end.
std::optional<LoadedPlot> ReadPlotFile(const std::filesystem::path& path, std::stop_token stop);

}  // namespace quernel

// The converters' work as tasks, in the order of their entities: each
// converter over each chunk of the image, with the layer rules' state at the
// chunk's start. The save and the drawing run the same tasks, so that their
// entities come in the same order.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "convert/converters.h"

namespace quernel {

struct EntityTask {
  Converter convert = nullptr;
  ScanRange range;
};

// The part of the image each task converts when the work is done on several
// threads, or 0 where it is done on the calling thread alone: one thread
// asked for, or a drawing too small to gain from more. chunkSize: the
// caller's own (tests set it small), or 0 for one picked from the size.
std::size_t ParallelChunkSize(std::size_t imageSize, unsigned threads, std::size_t chunkSize);

// The most threads that a single large conversion puts to use: past this
// the one writer is the bottleneck, and more only contend for its pieces.
inline constexpr unsigned kMostUsefulThreads = 8;

// chunkSize 0 or at least the image size: one task per converter.
std::vector<EntityTask> MakeEntityTasks(std::string_view image, std::size_t chunkSize);

}  // namespace quernel

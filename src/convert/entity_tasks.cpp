#include "convert/entity_tasks.h"

#include <algorithm>
#include <iterator>

#include "convert/layer_starts.h"

namespace quernel {

namespace {

// Below this size a conversion is over before more threads would have started.
constexpr std::size_t kParallelMinimumImage = std::size_t{512} << 10;
// Chunks small enough that a task's output is a few pieces, so that the
// tasks after the writer's never wait long for one; large enough that there
// are not more tasks than records, and that most pieces are handed on full:
// each piece is one write, and a file takes a write's fixed cost (its times,
// the journal) per call, not per byte.
constexpr std::size_t kSmallestChunk = std::size_t{64} << 10;
constexpr std::size_t kLargestChunk = std::size_t{1} << 20;

}  // namespace

std::size_t ParallelChunkSize(std::size_t imageSize, unsigned threads, std::size_t chunkSize) {
  if (threads <= 1 || (imageSize < kParallelMinimumImage && chunkSize == 0)) return 0;
  if (chunkSize > 0) return chunkSize;
  return std::clamp(imageSize / (8 * std::size_t{kMostUsefulThreads}), kSmallestChunk, kLargestChunk);
}

std::vector<EntityTask> MakeEntityTasks(std::string_view image, std::size_t chunkSize) {
  std::vector<std::size_t> starts{0};
  if (chunkSize > 0) {
    for (std::size_t begin = chunkSize; begin < image.size(); begin += chunkSize) starts.push_back(begin);
  }
  const std::vector<LayerStart> layers = LayerStartsAt(image, starts);
  std::vector<EntityTask> tasks;
  tasks.reserve(std::size(kEntityOrder) * starts.size());
  for (const Converter convert : kEntityOrder) {
    for (std::size_t i = 0; i < starts.size(); ++i) {
      const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : ScanRange{}.end;
      tasks.push_back({convert, ScanRange{starts[i], end, layers[i]}});
    }
  }
  return tasks;
}

}  // namespace quernel

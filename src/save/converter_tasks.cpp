/*
 * Crosses every converter with every chunk of the image, converter first, so that outputs joined
 * in task order keep each converter's entities together.
 */
#include "save/converter_tasks.h"

#include "convert/layer_starts.h"

namespace quernel {

std::vector<ConverterTask> MakeConverterTasks(std::string_view image, std::size_t chunkSize) {
  std::vector<std::size_t> starts{0};
  if (chunkSize > 0) {
    // Strictly below the size, so no empty chunk follows: 200 bytes in chunks of 100 start at 0
    // and 100.
    for (std::size_t begin = chunkSize; begin < image.size(); begin += chunkSize) starts.push_back(begin);
  }
  const std::vector<LayerStart> layers = LayerStartsAt(image, starts);
  std::vector<ConverterTask> tasks;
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

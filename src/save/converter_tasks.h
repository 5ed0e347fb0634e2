// The save's work as tasks: each task is one converter over one chunk of the
// image, with the layer rules' state at the chunk's start. In task order,
// their outputs are the ENTITIES section.
#pragma once

#include <cstddef>
#include <vector>

#include "convert/converters.h"

namespace quernel {

struct ConverterTask {
  Converter convert;
  ScanRange range;
};

// chunkSize 0 or at least the image size: one task per converter.
std::vector<ConverterTask> MakeConverterTasks(std::string_view image, std::size_t chunkSize);

}  // namespace quernel

// The entities of a large drawing converted on several threads: the tasks
// run on a pool that keeps a bounded window ahead of the writer, each writing
// into pieces of a fixed set that the writer hands on in document order and
// gives back. Memory stays a few pieces per thread, whatever the drawing.
#pragma once

#include <cstddef>
#include <vector>

#include "convert/converters.h"
#include "save/converter_tasks.h"
#include "save/document.h"

namespace quernel {

// Runs the tasks on `threads` threads besides the calling one, which hands
// every piece to sink in task order (commas already replaced). The first
// exception, of the sink or of a task, stops the others and is rethrown.
void WriteTasksInParallel(const ConvertContext& context, const std::vector<ConverterTask>& tasks,
                          const DocumentSink& sink, unsigned threads);

}  // namespace quernel

// The document of a large drawing written on several threads: the tasks run
// on a pool that keeps a bounded window ahead of the writer, each writing into
// pieces of a fixed set, finishing them, and the writer hands them on in
// document order and gives them back. Memory stays a few pieces per thread,
// whatever the drawing.
#pragma once

#include <vector>

#include "dxf/document_options.h"
#include "save/document_sink.h"
#include "save/document_tasks.h"

namespace quernel {

// Runs the tasks on `threads` threads besides the calling one, which hands
// every finished piece to sink in task order. The first exception, of the
// sink or of a task, stops the others and is rethrown.
void WriteTasksInParallel(const DocumentParts& parts, const std::vector<DocumentTask>& tasks,
                          const DocumentOptions& options, const DocumentSink& sink, unsigned threads);

}  // namespace quernel

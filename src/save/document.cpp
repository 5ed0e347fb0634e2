#include "save/document.h"

#include <algorithm>
#include <memory>
#include <thread>

#include "convert/converters.h"
#include "save/converter_tasks.h"
#include "save/document_frame.h"
#include "save/parallel_save.h"

namespace quernel {

namespace {

// Below this size a save is over before more threads would have started.
constexpr std::size_t kParallelMinimumImage = std::size_t{512} << 10;
// Chunks small enough that a task's output is a few pieces, so that the
// tasks after the writer's never wait long for one; large enough that there
// are not more tasks than records.
constexpr std::size_t kSmallestChunk = std::size_t{64} << 10;
constexpr std::size_t kLargestChunk = std::size_t{1} << 20;
constexpr std::size_t kPieceSize = std::size_t{1} << 20;
// Past this the one writer is the bottleneck: more threads only contend for
// the pieces.
constexpr unsigned kMostUsefulThreads = 8;

// The output of a save on the calling thread: one piece, handed on whenever
// it is full and then written again.
class SinkOut final : public TextOut {
 public:
  SinkOut(const DocumentSink& sink, const DocumentOptions& options, std::size_t capacity)
      : sink_(sink), options_(options) {
    Grow(capacity);
  }

  void Flush() {
    char* const begin = buffer_.get();
    ReplaceCommas(begin, begin + Used());
    sink_(InCodePage(std::string_view(begin, Used()), options_, scratch_));
    SetWindow(begin, begin, begin + capacity_);
  }

 private:
  void MakeRoom(std::size_t wanted) override {
    Flush();
    if (wanted > capacity_) Grow(wanted);
  }
  void Grow(std::size_t capacity) {
    buffer_.reset(new char[capacity]);
    capacity_ = capacity;
    SetWindow(buffer_.get(), buffer_.get(), buffer_.get() + capacity_);
  }

  const DocumentSink& sink_;
  const DocumentOptions& options_;
  std::string scratch_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
};

// The sink of the parallel save: its pieces have their commas replaced
// already, and only the code page is left to do.
DocumentSink InCodePageSink(const DocumentSink& sink, const DocumentOptions& options, std::string& scratch) {
  if (!options.utf8) return sink;
  return [&sink, &options, &scratch](std::string_view piece) { sink(InCodePage(piece, options, scratch)); };
}

}  // namespace

unsigned AvailableThreads() { return std::max(1u, std::thread::hardware_concurrency()); }

void StreamDocument(const ConversionState& state, const DocumentSink& sink, const SaveOptions& options) {
  const ConvertContext context(state);
  const std::size_t size = state.PlotImage.size();
  const bool parallel = options.threads > 1 && (size >= kParallelMinimumImage || options.chunkSize > 0);
  if (!parallel) {
    // A small drawing gets a piece sized to it: a batch then does not map and
    // unmap megabytes for each of its files.
    SinkOut out(sink, options.document, std::min(kPieceSize, 4096 + 16 * size));
    out.Append(DocumentHead(state, options.document));
    for (const ConverterTask& task : MakeConverterTasks(state.PlotImage, options.chunkSize)) {
      task.convert(context, task.range, out);
    }
    out.Append(DocumentTail());
    out.Flush();
    return;
  }
  const std::size_t chunk = options.chunkSize > 0
                                ? options.chunkSize
                                : std::clamp(size / (32 * std::size_t{kMostUsefulThreads}), kSmallestChunk, kLargestChunk);
  const std::vector<ConverterTask> tasks = MakeConverterTasks(state.PlotImage, chunk);
  std::string scratch;
  const DocumentSink out = InCodePageSink(sink, options.document, scratch);
  std::string head = DocumentHead(state, options.document);
  ReplaceCommas(head.data(), head.data() + head.size());
  out(head);
  WriteTasksInParallel(context, tasks, out, std::min(options.threads, kMostUsefulThreads));
  out(DocumentTail());
}

std::string BuildDocument(const ConversionState& state, const SaveOptions& options) {
  std::string document;
  StreamDocument(state, [&document](std::string_view piece) { document += piece; }, options);
  return document;
}

}  // namespace quernel

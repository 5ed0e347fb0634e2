#include "save/document.h"

#include <algorithm>
#include <memory>
#include <thread>

#include "convert/entity_tasks.h"
#include "save/document_tasks.h"
#include "save/finish_piece.h"
#include "save/parallel_save.h"

namespace quernel {

namespace {

// The output of a save on the calling thread: one piece, finished and handed
// on whenever it is full, and then written again. Where the text of the
// tasks changes (the font name is typed text, the rest the plot's), what was
// written so far is finished first, so that a small document is still one
// piece.
class SinkOut final : public TextOut {
 public:
  SinkOut(const DocumentSink& sink, const DocumentOptions& options, std::size_t capacity)
      : sink_(sink), options_(options) {
    Grow(capacity);
  }

  void Begin(PieceText text) {
    if (text == text_) return;
    FinishWritten();
    text_ = text;
  }

  void Flush() {
    if (finished_.empty()) {
      sink_(FinishPiece(buffer_.get(), buffer_.get() + Used(), text_, options_, scratch_));
    } else {
      FinishWritten();
      sink_(finished_);
      finished_.clear();
    }
    Rewind();
  }

 private:
  void MakeRoom(std::size_t wanted) override {
    Flush();
    if (wanted > capacity_) Grow(wanted);
  }
  void Grow(std::size_t capacity) {
    buffer_.reset(new char[capacity]);
    capacity_ = capacity;
    Rewind();
  }
  void Rewind() { SetWindow(buffer_.get(), buffer_.get(), buffer_.get() + capacity_); }
  void FinishWritten() {
    finished_ += FinishPiece(buffer_.get(), buffer_.get() + Used(), text_, options_, scratch_);
    Rewind();
  }

  const DocumentSink& sink_;
  const DocumentOptions& options_;
  PieceText text_ = PieceText::Cp1251;
  std::string scratch_;
  std::string finished_;  // finished text of this piece before a change of text
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
};

}  // namespace

unsigned AvailableThreads() { return std::max(1u, std::thread::hardware_concurrency()); }

std::size_t ParallelChunkSize(std::size_t imageSize, const SaveOptions& options) {
  return quernel::ParallelChunkSize(imageSize, options.threads, options.chunkSize);
}

void StreamDocument(const ConversionState& state, const DocumentSink& sink, const SaveOptions& options) {
  const DocumentParts parts(state, options.document);
  const std::size_t size = state.PlotImage.size();
  const std::size_t chunk = ParallelChunkSize(size, options);
  if (chunk == 0) {
    // A small drawing gets a piece sized to it: a batch then does not map and
    // unmap megabytes for each of its files.
    SinkOut out(sink, options.document, std::min(kPieceSize, 4096 + 16 * size));
    for (const DocumentTask& task : MakeDocumentTasks(state.PlotImage, options.chunkSize)) {
      out.Begin(TextOf(task));
      parts.Write(task, out);
    }
    out.Flush();
    return;
  }
  WriteTasksInParallel(parts, MakeDocumentTasks(state.PlotImage, chunk), options.document, sink,
                       std::min(options.threads, kMostUsefulThreads));
}

std::string BuildDocument(const ConversionState& state, const SaveOptions& options) {
  std::string document;
  StreamDocument(
      state, [&document](std::string_view piece) { document += piece; }, options);
  return document;
}

}  // namespace quernel

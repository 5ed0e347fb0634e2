#include "save/document.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "convert/entity_tasks.h"
#include "save/document_tasks.h"
#include "save/finish_piece.h"
#include "save/parallel_save.h"

namespace quernel {

namespace {

// The output of a save on the calling thread: one piece, finished and handed
// on whenever it is full, and then written again. Where the text of the
// tasks changes (the font name is typed text, the rest the plot's), what was
// written so far is finished first, in place where its finished text is no
// longer (the document's own code page), so that a small document is still
// one piece and is not copied.
class SinkOut final : public TextOut {
 public:
  SinkOut(const DocumentSink& sink, const DocumentOptions& options, std::size_t capacity, SaveBuffers& memory)
      : sink_(sink), options_(options), memory_(memory) {
    memory_.finished.clear();  // left by a save that failed
    if (memory_.capacity < capacity) Grow(capacity);
    Rewind();
  }

  void Begin(PieceText text) {
    if (text == text_) return;
    FinishWritten();
    text_ = text;
  }

  void Flush() {
    if (done_ == 0 && memory_.finished.empty()) {
      sink_(FinishPiece(Buffer(), Buffer() + Used(), text_, options_, memory_.scratch));
    } else {
      FinishWritten();
      if (memory_.finished.empty()) {
        sink_(std::string_view(Buffer(), done_));
      } else {
        sink_(memory_.finished);
        memory_.finished.clear();
      }
    }
    done_ = 0;
    Rewind();
  }

 private:
  void MakeRoom(std::size_t wanted) override {
    Flush();
    if (wanted > memory_.capacity) {
      Grow(wanted);
      Rewind();
    }
  }
  void Grow(std::size_t capacity) {
    memory_.piece.reset(new char[capacity]);
    memory_.capacity = capacity;
  }
  char* Buffer() const { return memory_.piece.get(); }
  void Rewind() { SetWindow(Buffer(), Buffer(), Buffer() + memory_.capacity); }
  // Finishes what was written since the last change of text.
  void FinishWritten() {
    char* const begin = Buffer() + done_;
    char* const end = Buffer() + Used();
    const std::string_view finished = FinishPiece(begin, end, text_, options_, memory_.scratch);
    if (memory_.finished.empty() && finished.size() <= static_cast<std::size_t>(end - begin)) {
      if (finished.data() != begin) std::memmove(begin, finished.data(), finished.size());
      done_ += finished.size();
      SetWindow(Buffer(), Buffer() + done_, Buffer() + memory_.capacity);
      return;
    }
    memory_.finished.append(Buffer(), done_);
    memory_.finished += finished;
    done_ = 0;
    Rewind();
  }

  const DocumentSink& sink_;
  const DocumentOptions& options_;
  SaveBuffers& memory_;
  PieceText text_ = PieceText::Cp1251;
  std::size_t done_ = 0;  // bytes at the piece's start finished in place
};

// The image bytes a task's converter goes through: none for the frame.
std::uint64_t ImageBytesOf(const DocumentTask& task, std::size_t imageSize) {
  if (task.part != DocumentTask::Part::Entities) return 0;
  return std::min(task.range.end, imageSize) - std::min(task.range.begin, imageSize);
}

}  // namespace

unsigned AvailableThreads() { return std::max(1u, std::thread::hardware_concurrency()); }

std::size_t ParallelChunkSize(std::size_t imageSize, const SaveOptions& options) {
  return quernel::ParallelChunkSize(imageSize, options.threads, options.chunkSize);
}

void StreamDocument(const ConversionState& state, const DocumentSink& sink, const SaveOptions& options) {
  const FontSettings& font = options.font ? *options.font : state.font;
  const DocumentParts parts(
      state, options.document, font,
      options.style.empty() ? TextStyleName(font.TextFontName, options.document) : options.style);
  const std::size_t size = state.PlotImage.size();
  const std::size_t chunk = ParallelChunkSize(size, options);
  if (chunk == 0) {
    // A small drawing of its own gets a piece sized to it; kept buffers get
    // a whole one at once, which later saves then write in.
    SaveBuffers own;
    SinkOut out(sink, options.document, options.buffers ? kPieceSize : std::min(kPieceSize, 4096 + 16 * size),
                options.buffers ? *options.buffers : own);
    const std::vector<DocumentTask> tasks = MakeDocumentTasks(state.PlotImage, options.chunkSize);
    std::uint64_t total = 0;
    for (const DocumentTask& task : tasks) total += ImageBytesOf(task, size);
    std::uint64_t done = 0;
    for (const DocumentTask& task : tasks) {
      out.Begin(TextOf(task));
      parts.Write(task, out);
      done += ImageBytesOf(task, size);
      if (options.progress) options.progress(done, total);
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

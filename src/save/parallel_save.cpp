#include "save/parallel_save.h"

#include <algorithm>
#include <memory>
#include <string>

#include "convert/task_scheduler.h"

namespace quernel {

namespace {

struct Piece {
  std::unique_ptr<char[]> bytes;
  std::size_t capacity = 0;
  std::size_t size = 0;
  // The finished bytes: the written ones, or (converted) those of scratch.
  std::string scratch;
  bool finishedInScratch = false;

  std::string_view Finished() const {
    return finishedInScratch ? std::string_view(scratch) : std::string_view(bytes.get(), size);
  }
};

using Tasks = OrderedTasks<Piece>;

// A piece for the task, of at least `wanted` bytes.
Piece Acquire(Tasks& tasks, std::size_t task, std::size_t wanted) {
  bool fresh = false;
  Piece piece = tasks.AcquireSlot(task, fresh);
  const std::size_t capacity = std::max(kPieceSize, wanted);
  if (fresh || piece.capacity < capacity) {
    piece.bytes.reset(new char[capacity]);
    piece.capacity = capacity;
  }
  piece.size = 0;
  return piece;
}

// A task's output: when its piece is full it goes to the writer, and the
// task writes on into another.
class TaskOut final : public TextOut {
 public:
  TaskOut(Tasks& tasks, std::size_t task, PieceText text, const DocumentOptions& options)
      : tasks_(tasks), task_(task), text_(text), options_(options) {}

  // Finishes the piece on the task's thread and hands it to the writer.
  void Close() {
    if (piece_.bytes && Used() > 0) {
      piece_.size = Used();
      char* const begin = piece_.bytes.get();
      const std::string_view finished = FinishPiece(begin, begin + piece_.size, text_, options_, piece_.scratch);
      piece_.finishedInScratch = finished.data() != begin;
      tasks_.Hand(task_, std::move(piece_));
    } else if (piece_.bytes) {
      tasks_.ReleaseSlot(std::move(piece_));
    }
    piece_ = Piece{};
  }

 private:
  void MakeRoom(std::size_t wanted) override {
    Close();
    piece_ = Acquire(tasks_, task_, wanted);
    char* const begin = piece_.bytes.get();
    SetWindow(begin, begin, begin + piece_.capacity);
  }

  Tasks& tasks_;
  const std::size_t task_;
  const PieceText text_;
  const DocumentOptions& options_;
  Piece piece_;
};

}  // namespace

void WriteTasksInParallel(const DocumentParts& parts, const std::vector<DocumentTask>& tasks,
                          const DocumentOptions& options, const DocumentSink& sink, unsigned threads) {
  threads = std::max(1u, threads);
  // A task holds a piece from its first entity until the writer takes its
  // last one: a few pieces per thread keep every thread busy, and bound the
  // memory whatever the drawing.
  const std::size_t pieces = 4 * std::size_t{threads} + 4;
  Tasks scheduled(tasks.size(), 8 * std::size_t{threads}, pieces);
  scheduled.Run(
      threads,
      [&](std::size_t task) {
        TaskOut out(scheduled, task, TextOf(tasks[task]), options);
        parts.Write(tasks[task], out);
        out.Close();
      },
      [&sink](const Piece& piece) { sink(piece.Finished()); });
}

}  // namespace quernel

#include "draw/draw_plot.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "convert/entity_tasks.h"
#include "draw/parallel_drawing.h"

namespace quernel::draw {

DrawnPlot DrawPlot(const ConversionState& state, const DrawOptions& options) {
  DrawnPlot result;
  if (options.sources) result.drawing.KeepSources();
  const ConvertContext context(state.PlotImage, state.DrawingScale, state.LayerNames,
                               options.font ? *options.font : state.font);
  const LayerColours colours(state);
  // A budget stops the drawing where it is reached, which only a build in
  // task order knows: a drawing with one is made on this thread.
  const std::size_t chunk = ParallelChunkSize(state.PlotImage.size(), options.threads, options.chunkSize);
  if (chunk > 0 && options.budget == DrawingBuilder::kNoBudget && !options.deadline) {
    BuildInParallel(context, colours, MakeEntityTasks(state.PlotImage, chunk), options.threads, result.drawing);
    return result;
  }
  DrawingBuilder builder(result.drawing, context.numbers(), colours, options.budget);
  builder.WeighPoints(options.perPoint);
  builder.SetDeadline(options.deadline);
  try {
    for (const EntityTask& task : MakeEntityTasks(state.PlotImage, 0)) task.convert(context, task.range, builder);
  } catch (const DrawingFull&) {
    result.complete = false;
  }
  return result;
}

DrawnBox DrawnExtents(const ConversionState& state, const DrawOptions& options) {
  const ConvertContext context(state.PlotImage, state.DrawingScale, state.LayerNames,
                               options.font ? *options.font : state.font);
  const LayerColours colours(state);
  Drawing drawing;
  const std::size_t chunk = ParallelChunkSize(state.PlotImage.size(), options.threads, options.chunkSize);
  if (chunk > 0 && !options.deadline) {
    // Many tasks are under way at once: each holds a small part.
    try {
      BuildInParallel(context, colours, MakeEntityTasks(state.PlotImage, chunk), options.threads, drawing,
                      kDrawingPart / 32, options.budget, options.perPoint);
    } catch (const DrawingFull&) {
      return {drawing.Extents(), false};
    }
    return {drawing.Extents()};
  }
  drawing.KeepExtentsOnly();
  DrawingBuilder builder(drawing, context.numbers(), colours, options.budget);
  builder.InParts(kDrawingPart, nullptr);
  builder.WeighPoints(options.perPoint);
  builder.SetDeadline(options.deadline);
  try {
    for (const EntityTask& task : MakeEntityTasks(state.PlotImage, 0)) task.convert(context, task.range, builder);
  } catch (const DrawingFull&) {
    return {drawing.Extents(), false};
  }
  return {drawing.Extents()};
}

bool DrawInParts(const ConversionState& state, const std::function<void(const Drawing&)>& part,
                 std::size_t partSize, std::size_t budget,
                 std::optional<std::chrono::steady_clock::time_point> deadline) {
  DrawOptions options;
  options.budget = budget;
  options.deadline = deadline;
  return DrawInParts(state, part, partSize, options);
}

bool DrawInParts(const ConversionState& state, const std::function<void(const Drawing&)>& part,
                 std::size_t partSize, const DrawOptions& options) {
  const ConvertContext context(state.PlotImage, state.DrawingScale, state.LayerNames,
                               options.font ? *options.font : state.font);
  const LayerColours colours(state);
  Drawing drawing;
  DrawingBuilder builder(drawing, context.numbers(), colours, options.budget);
  builder.InParts(partSize, part);
  builder.WeighPoints(options.perPoint);
  builder.SetDeadline(options.deadline);
  try {
    for (const EntityTask& task : MakeEntityTasks(state.PlotImage, 0)) task.convert(context, task.range, builder);
  } catch (const DrawingFull&) {
    return false;
  }
  part(drawing);
  return true;
}

namespace {

// The part of the image a stretch converts: small enough that most
// stretches' drawings are held whole and that later ones soon hide much, large
// enough that a stretch's fixed costs stay small beside its shapes.
std::size_t StretchSize(std::size_t imageSize) {
  constexpr std::size_t kSmallest = std::size_t{16} << 10, kLargest = std::size_t{256} << 10;
  return std::clamp(imageSize / 1024, kSmallest, kLargest);
}

// The stretch's drawing made on this thread and handed on: whole where it
// stays within options.whole, else in parts.
void HandStretch(const ConvertContext& context, const LayerColours& colours, const EntityTask& task,
                 LastFirstSink& sink, const LastFirstOptions& options) {
  auto whole = std::make_unique<Drawing>();
  Drawing& drawing = *whole;
  DrawingBuilder builder(drawing, context.numbers(), colours);
  bool parts = false;
  builder.InParts(options.whole, [&](const Drawing& part) {
    parts = true;
    sink.Part(part);
  });
  builder.SetDeadline(options.deadline);
  task.convert(context, task.range, builder);
  if (!parts) {
    std::vector<std::unique_ptr<Drawing>> one;
    one.push_back(std::move(whole));
    sink.Under(std::move(one));
    return;
  }
  sink.Part(drawing);
  sink.EndParts();
}

// Thrown where a drawing made on a helper thread grows past what is handed
// whole: the calling thread makes it again, in parts.
struct TooLarge {};

// The stretches' drawings made on threads, last first, at most a window
// ahead of the one handed on, so that what is held stays bounded.
class Stretches {
 public:
  Stretches(std::size_t count, std::size_t window)
      : drawings_(count), errors_(count), done_(count, 0), next_(count), window_(window), handed_(count) {}

  // The next stretch to make, from the last; false when there is none or
  // the work has been given up.
  bool Next(std::size_t& task) {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return stop_ || next_ == 0 || next_ + window_ > handed_; });
    if (stop_ || next_ == 0) return false;
    task = --next_;
    return true;
  }

  void Done(std::size_t task, std::unique_ptr<Drawing> drawing, std::exception_ptr error, bool tooLarge) {
    std::lock_guard lock(mutex_);
    drawings_[task] = std::move(drawing);
    errors_[task] = error;
    done_[task] = tooLarge ? 2 : 1;
    ready_.notify_all();
  }

  // The stretch's drawing once made; null where it was too large to hold.
  // A failure of its own is rethrown.
  std::unique_ptr<Drawing> Take(std::size_t task) {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return done_[task] != 0; });
    handed_ = task;
    room_.notify_all();
    if (errors_[task]) std::rethrow_exception(errors_[task]);
    return std::move(drawings_[task]);
  }

  void Stop() {
    std::lock_guard lock(mutex_);
    stop_ = true;
    room_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable room_;
  std::condition_variable ready_;
  std::vector<std::unique_ptr<Drawing>> drawings_;
  std::vector<std::exception_ptr> errors_;
  std::vector<std::uint8_t> done_;  // 0 under way, 1 made, 2 too large
  std::size_t next_;
  const std::size_t window_;
  std::size_t handed_;  // the last stretch handed on
  bool stop_ = false;
};

}  // namespace

bool DrawLastFirst(const ConversionState& state, LastFirstSink& sink, const LastFirstOptions& options) {
  const ConvertContext context(state.PlotImage, state.DrawingScale, state.LayerNames,
                               options.font ? *options.font : state.font);
  const LayerColours colours(state);
  const std::vector<EntityTask> tasks = MakeEntityTasks(state.PlotImage, StretchSize(state.PlotImage.size()));
  // No more threads than the save puts to use; the number of processors is
  // not asked, as a confined process may not read where it is kept.
  // A small plot is drawn before threads would have started, as the save finds.
  const bool small = ParallelChunkSize(state.PlotImage.size(), options.threads, 0) == 0;
  const unsigned helpers =
      tasks.size() < 2 || small ? 0 : std::clamp(options.threads, 1u, kMostUsefulThreads) - 1;
  try {
    if (helpers == 0 || options.threads <= 1) {
      for (std::size_t t = tasks.size(); t-- > 0;) HandStretch(context, colours, tasks[t], sink, options);
      return true;
    }
    Stretches pool(tasks.size(), 2 * std::size_t{helpers});
    const auto work = [&] {
      for (std::size_t t; pool.Next(t);) {
        auto drawing = std::make_unique<Drawing>();
        std::exception_ptr error;
        bool tooLarge = false;
        try {
          DrawingBuilder builder(*drawing, context.numbers(), colours);
          builder.InParts(options.whole, [](const Drawing&) { throw TooLarge{}; });
          builder.SetDeadline(options.deadline);
          tasks[t].convert(context, tasks[t].range, builder);
        } catch (const TooLarge&) {
          tooLarge = true;
          drawing.reset();
        } catch (...) {
          error = std::current_exception();
          drawing.reset();
        }
        pool.Done(t, std::move(drawing), error, tooLarge);
      }
    };
    struct Workers {
      Stretches& pool;
      std::vector<std::thread> threads;
      ~Workers() {
        pool.Stop();
        for (std::thread& thread : threads) thread.join();
      }
    } workers{pool, {}};
    for (unsigned i = 0; i < helpers; ++i) {
      try {
        workers.threads.emplace_back(work);
      } catch (const std::system_error&) {
        break;
      }
    }
    if (workers.threads.empty()) {
      for (std::size_t t = tasks.size(); t-- > 0;) HandStretch(context, colours, tasks[t], sink, options);
      return true;
    }
    // Small drawings handed on together, so that the sink can share them
    // out among its threads: up to a stretch's size, or half the window.
    std::vector<std::unique_ptr<Drawing>> batch;
    std::size_t batchSize = 0;
    const auto handOn = [&] {
      if (!batch.empty()) sink.Under(std::move(batch));
      batch.clear();
      batchSize = 0;
    };
    for (std::size_t t = tasks.size(); t-- > 0;) {
      std::unique_ptr<Drawing> drawing = pool.Take(t);
      if (!drawing) {
        handOn();
        HandStretch(context, colours, tasks[t], sink, options);
        continue;
      }
      batchSize += drawing->Size();
      batch.push_back(std::move(drawing));
      if (batchSize >= options.whole || batch.size() >= helpers) handOn();
    }
    handOn();
  } catch (const DrawingFull&) {
    return false;
  }
  return true;
}

}  // namespace quernel::draw

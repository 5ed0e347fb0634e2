#include "dxf/document.h"

#ifdef __linux__
#include <sys/mman.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <iterator>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "convert/converters.h"
#include "dxf/cp1251.h"
#include "dxf/group_pair.h"
#include "dxf/layer_table.h"

namespace quernel {

namespace {

// From this size on a streamed save runs the converters side by side.
constexpr std::size_t kParallelMinimumImage = 1 << 20;

struct FixedGroup {
  int code;
  std::string_view value;
};

// The start of the HEADER section; the declared variables follow it directly.
constexpr FixedGroup kHeaderStart[] = {{0, "SECTION"}, {2, "HEADER"}};

// The rest of HEADER, then TABLES up to the LAYER table's own entries.
constexpr FixedGroup kHeadBeforeLayers[] = {
                                   {9, "$TEXTSTYLE"}, {7, "ANT08"},      {9, "$CELTYPE"},
    {6, "BYLAYER"}, {9, "$CECOLOR"},   {62, "256"},       {0, "ENDSEC"},     {0, "SECTION"},
    {2, "TABLES"},  {0, "TABLE"},      {2, "LTYPE"},      {70, "1"},         {0, "LTYPE"},
    {2, "CONTINUOUS"}, {70, "64"},     {3, "Solid Line"}, {72, "65"},        {73, "0"},
    {40, "0.0"},    {0, "ENDTAB"},     {0, "TABLE"},      {2, "LAYER"},      {70, "8"},
};

// The fixed layers for texts and polygons, then the STYLE table up to its font.
constexpr FixedGroup kHeadBeforeFont[] = {
    {0, "LAYER"},  {2, "Text"},    {70, "0"},  {62, "7"},   {6, "CONTINUOUS"},
    {0, "LAYER"},  {2, "Poligon"}, {70, "0"},  {62, "101"}, {6, "CONTINUOUS"},
    {0, "ENDTAB"}, {0, "TABLE"},   {2, "STYLE"}, {70, "15"}, {0, "STYLE"},
    {2, "ANT08"},  {70, "0"},      {40, "0.0"}, {41, "1.0"}, {50, "0.0"},
    {71, "0"},     {42, "3.0"},
};

constexpr FixedGroup kHeadAfterFont[] = {
    {0, "ENDTAB"}, {0, "ENDSEC"}, {0, "SECTION"}, {2, "ENTITIES"},
};

constexpr FixedGroup kTail[] = {{0, "ENDSEC"}, {0, "EOF"}};

template <std::size_t N>
void AppendGroups(std::string& out, const FixedGroup (&groups)[N]) {
  for (const FixedGroup& group : groups) AppendGroup(out, group.code, group.value);
}

// Every comma becomes a point: number texts are written with a point anyway,
// so this reaches the commas of layer names, texts and the font name.
void ReplaceCommas(std::string& document) {
  char* const begin = document.data();
  char* const end = begin + document.size();
  for (char* comma = begin; (comma = static_cast<char*>(std::memchr(comma, ',', end - comma)));) {
    *comma++ = '.';
  }
}

// Room for the document, so that it is built in one buffer and never copied
// while it grows (a copy would double the peak memory of a large save). The
// bound counts the tags of each kind and the longest texts each record can
// write; vertex lists and text characters are bounded by the image bytes they
// occupy. Records that overlap (tags inside other records' data) can write
// more, and the buffer then grows as usual. Space that is never written is
// never touched, so the generous bound costs no memory.
std::size_t DocumentSizeBound(const ConversionState& state, const ConvertContext& context) {
  const std::string_view image = state.PlotImage;
  std::array<std::size_t, 256> tags{};
  const char* const data = image.data();
  const char* const end = data + image.size();
  for (const char* mark = data + (image.empty() ? 0 : 1); mark < end; ++mark) {
    mark = static_cast<const char*>(std::memchr(mark, 0x80, end - mark));
    if (mark == nullptr) break;
    ++tags[static_cast<unsigned char>(mark[-1])];
  }
  // A group pair of a value of n bytes: code of at most two digits, two line ends.
  const auto pair = [](std::size_t n) { return 2 + 2 + n + 2; };
  const std::size_t word = context.longestWordText();
  const std::size_t any = ConvertContext::kLongestNumberText;  // computed values
  const std::size_t layer = 7;                                // six name bytes, or "Poligon"
  const std::size_t start = pair(8) + pair(layer) + pair(1) + 2 * pair(word);
  const std::size_t vertex = pair(6) + pair(layer) + 2 * pair(word);
  const std::size_t seqEnd = pair(6);
  const std::size_t line = start + 2 * vertex + seqEnd;
  const std::size_t ring = start + 4 * (pair(6) + pair(layer) + pair(any) + pair(word) + pair(4)) + seqEnd;
  const std::size_t arc = start + 2 * (vertex + pair(4)) + seqEnd;
  const std::size_t solid = pair(5) + pair(layer) + 8 * pair(word);
  const std::size_t text = pair(4) + pair(layer) + 3 * pair(any) + pair(1) + pair(0) + pair(3) + pair(5);

  std::size_t size = 4096 + state.LayerTableText.size() + state.font.TextFontName.size();
  size += tags[0xA8] * line + (tags[0xA5] + tags[0x7F]) * ring + tags[0x7A] * arc;
  size += tags[0xA7] * 4 * line + tags[0xA6] * solid;
  if (tags[0xA2] > 0) size += tags[0xA2] * text + image.size();
  const std::size_t vertexRecords = tags[0xA3] + tags[0x7E];
  if (vertexRecords > 0) size += vertexRecords * line + image.size() / 4 * vertex;
  return size;
}

// A large document is written into fresh memory page by page; with huge pages
// the kernel takes one fault per 2 MB instead of one per 4 KB. Only a hint:
// where it is refused nothing changes.
void AdviseHugePages(std::string& document) {
#ifdef __linux__
  constexpr std::uintptr_t kHugePage = 2 * 1024 * 1024;
  if (document.capacity() < 4 * kHugePage) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(document.data());
  const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (begin + document.capacity()) & ~(kHugePage - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)document;
#endif
}


// Commas become points; a UTF-8 document is then converted, into scratch, whose
// buffer is swapped in: piece and scratch keep their memory from piece to piece.
void FinishPiece(std::string& piece, const DocumentOptions& options, std::string& scratch) {
  ReplaceCommas(piece);
  if (!options.utf8) return;
  scratch.clear();
  Cp1251ToUtf8(piece, scratch);
  piece.swap(scratch);
}

void AppendHead(std::string& out, const ConversionState& state, const DocumentOptions& options) {
  AppendGroups(out, kHeaderStart);
  AppendDeclaredVariables(out, options);
  AppendGroups(out, kHeadBeforeLayers);
  out += state.LayerTableText;
  AppendGroups(out, kHeadBeforeFont);
  AppendGroup(out, 3, DocumentSafeName(state.font.TextFontName));
  AppendGroups(out, kHeadAfterFont);
}

// The eight converters in the order of the ENTITIES section.
using Converter = void (*)(const ConvertContext&, std::string&);
constexpr Converter kEntityOrder[] = {ConvertLines,   ConvertCircles,          ConvertRectangles,
                                      ConvertTexts,   ConvertFilledRectangles, ConvertArcs,
                                      ConvertPolygons, ConvertPolylines};
constexpr std::size_t kConverterCount = std::size(kEntityOrder);

void AppendEntities(const ConvertContext& context, std::string& out) {
  for (Converter convert : kEntityOrder) convert(context, out);
}

}  // namespace

std::string BuildDocument(const ConversionState& state, const DocumentOptions& options) {
  const ConvertContext context(state);
  std::string document;
  document.reserve(DocumentSizeBound(state, context));
  AdviseHugePages(document);
  AppendHead(document, state, options);
  AppendEntities(context, document);
  AppendGroups(document, kTail);
  std::string scratch;
  FinishPiece(document, options, scratch);
  return document;
}

namespace {

// The pieces one converter has made and the writer has not yet taken, in
// order. Finished pieces go back to a shared pool, so that their memory is
// written again instead of fresh memory being faulted in.
class PieceQueue {
 public:
  void Push(std::string piece) {
    std::lock_guard lock(mutex_);
    pieces_.push_back(std::move(piece));
    ready_.notify_one();
  }
  void Finish(std::exception_ptr error) {
    std::lock_guard lock(mutex_);
    done_ = true;
    error_ = error;
    ready_.notify_one();
  }
  // The next piece; false once the converter is done and everything taken.
  bool Pop(std::string& piece) {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return !pieces_.empty() || done_; });
    if (!pieces_.empty()) {
      piece = std::move(pieces_.front());
      pieces_.pop_front();
      return true;
    }
    if (error_) std::rethrow_exception(error_);
    return false;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::string> pieces_;
  bool done_ = false;
  std::exception_ptr error_;
};

class PiecePool {
 public:
  std::string Take() {
    std::lock_guard lock(mutex_);
    if (free_.empty()) {
      std::string piece;
      piece.reserve(2 * ConvertContext::kStreamPiece);
      return piece;
    }
    std::string piece = std::move(free_.back());
    free_.pop_back();
    return piece;
  }
  void Give(std::string piece) {
    piece.clear();
    std::lock_guard lock(mutex_);
    free_.push_back(std::move(piece));
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> free_;
};


// A large drawing: the converters share nothing, so each runs on a thread of
// its own while the writer takes their pieces in the order of the document.
void StreamInParallel(const ConversionState& state, const ConvertContext& context, const DocumentSink& sink,
                      const DocumentOptions& options) {
  std::array<PieceQueue, kConverterCount> queues;
  PiecePool pool;
  std::atomic<bool> abandoned{false};
  std::vector<std::thread> threads;
  const auto joinAll = [&threads] {
    for (std::thread& thread : threads) thread.join();
  };
  for (std::size_t i = 0; i < kConverterCount; ++i) {
    threads.emplace_back([&, i] {
      ConvertContext own(context);
      std::string piece = pool.Take();
      std::string scratch;
      own.StreamTo([&](std::string& full) {
        FinishPiece(full, options, scratch);
        if (!abandoned) queues[i].Push(std::move(full));
        full = pool.Take();
      });
      try {
        kEntityOrder[i](own, piece);
        FinishPiece(piece, options, scratch);
        queues[i].Push(std::move(piece));
        queues[i].Finish(nullptr);
      } catch (...) {
        queues[i].Finish(std::current_exception());
      }
    });
  }
  try {
    std::string piece;
    std::string scratch;
    AppendHead(piece, state, options);
    FinishPiece(piece, options, scratch);
    sink(piece);
    for (PieceQueue& queue : queues) {
      while (queue.Pop(piece)) {
        sink(piece);
        pool.Give(std::move(piece));
      }
    }
    piece.clear();
    AppendGroups(piece, kTail);
    sink(piece);
  } catch (...) {
    abandoned = true;  // the converters still finish, but keep nothing more
    joinAll();
    throw;
  }
  joinAll();
}

}  // namespace

void StreamDocument(const ConversionState& state, const DocumentSink& sink, const DocumentOptions& options) {
  ConvertContext context(state);
  if (state.PlotImage.size() >= kParallelMinimumImage) {
    StreamInParallel(state, context, sink, options);
    return;
  }
  // One piece, reused: its memory is written again and again, never fresh.
  // A small drawing takes less: a buffer of megabytes for each file of a batch
  // would be mapped and unmapped each time, which threads do one at a time.
  std::string piece;
  piece.reserve(std::min(2 * ConvertContext::kStreamPiece, 4096 + 16 * state.PlotImage.size()));
  std::string scratch;
  const auto handOver = [&sink, &options, &scratch](std::string& full) {
    FinishPiece(full, options, scratch);
    sink(full);
    full.clear();
  };
  context.StreamTo(handOver);
  AppendHead(piece, state, options);
  AppendEntities(context, piece);
  AppendGroups(piece, kTail);
  handOver(piece);
}

}  // namespace quernel

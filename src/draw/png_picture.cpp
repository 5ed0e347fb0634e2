#include "draw/png_picture.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string_view>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "draw/on_threads.h"
#include "draw/raster_canvas.h"

namespace quernel::draw {

namespace {

constexpr int kSide = RasterCanvas::kBlockSide;
constexpr int kTallestBand = 512;  // rows

// The blocks that a ring or a shape may reach: rows and columns of them,
// inclusive; first > last for none.
struct Reach {
  std::uint16_t first = 1, last = 0;  // rows
  std::uint16_t left = 0, right = 0;  // columns
  bool Empty() const { return first > last; }
  bool Meets(int begin, int end) const { return first < end && last >= begin; }
  void Join(const Reach& other) {
    if (other.Empty()) return;
    if (Empty()) {
      *this = other;
      return;
    }
    first = std::min(first, other.first);
    last = std::max(last, other.last);
    left = std::min(left, other.left);
    right = std::max(right, other.right);
  }
};

// From a box of pixels, a pixel more each way: a hairline's half pixel, and
// the pixel an edge smooths into.
Reach ReachOf(const Box& box, const PixelView& view) {
  const Box wide{box.minX - 1.0, box.minY - 1.0, box.maxX + 1.0, box.maxY + 1.0};
  if (!(wide.minY <= wide.maxY && wide.minX <= wide.maxX) || wide.maxY < 0.0 || wide.minY >= view.height ||
      wide.maxX < 0.0 || wide.minX >= view.width) {
    return {};
  }
  const auto block = [](double v, int size) {
    return static_cast<std::uint16_t>(std::clamp(v, 0.0, size - 1.0) / kSide);
  };
  return {block(wide.minY, view.height), block(wide.maxY, view.height), block(wide.minX, view.width),
          block(wide.maxX, view.width)};
}

Reach ReachOfRing(std::span<const Point> ring, const PixelView& view) {
  Box box{INFINITY, INFINITY, -INFINITY, -INFINITY};
  for (const Point& p : ring) {
    const Point q = view.ToPixel(p);
    box.minX = std::min(box.minX, q.x);
    box.maxX = std::max(box.maxX, q.x);
    box.minY = std::min(box.minY, q.y);
    box.maxY = std::max(box.maxY, q.y);
  }
  return ReachOf(box, view);
}

}  // namespace

// The letters' bounds of the face a picture's texts are drawn in, read
// once, by whichever builder first asks.
struct TextFace {
  std::string_view face;
  std::once_flag read;
  bool found = false;
  FaceBounds bounds;
  const FaceBounds* Bounds() {
    std::call_once(read, [this] { found = ReadFaceBounds(face, bounds); });
    return found ? &bounds : nullptr;
  }
};

// What a picture hid when it was asked, for the builders of what goes under
// it: a shape's box in pixels, grown by a hairline's reach and the pixel an
// edge smooths into, holds only closed blocks. Found in the closed blocks'
// sums, the same time for a box of any size.
class PictureCover final : public Cover {
 public:
  PictureCover(const PixelView& view, const OpenBlocks& open, TextFace& face)
      : view_(view), columns_(open.Columns()), face_(face) {
    open.ClosedSums(sums_);
  }

  bool Hides(const Box& box) const override {
    const Point a = view_.ToPixel({box.minX, box.maxY}), b = view_.ToPixel({box.maxX, box.minY});
    return HidesPixels({a.x, a.y, b.x, b.y});
  }

  bool HidesText(const Text& text, std::size_t letters) const override {
    const FaceBounds* bounds = face_.Bounds();
    Box box;
    return bounds && TextReach(text, letters, view_, *bounds, box) && HidesPixels(box);
  }

  // Whether the blocks in rows [firstRow, lastRow] and columns [left, right] were all closed.
  bool HidesBlocks(int firstRow, int lastRow, int left, int right) const {
    const std::size_t r0 = static_cast<std::size_t>(firstRow), r1 = static_cast<std::size_t>(lastRow) + 1;
    const std::size_t c0 = static_cast<std::size_t>(left), c1 = static_cast<std::size_t>(right) + 1;
    return Closed(r0, r1, c0, c1) == (r1 - r0) * (c1 - c0);
  }

 private:
  static constexpr double kGrown = 2.0;  // pixels

  bool HidesPixels(const Box& box) const {
    const double minX = box.minX - kGrown, maxX = box.maxX + kGrown;
    const double minY = box.minY - kGrown, maxY = box.maxY + kGrown;
    if (!(std::isfinite(minX) && std::isfinite(maxX) && std::isfinite(minY) && std::isfinite(maxY))) return false;
    if (!(minX <= maxX && minY <= maxY)) return false;
    // Outside the picture nothing is painted.
    if (maxX < 0.0 || maxY < 0.0 || minX >= view_.width || minY >= view_.height) return true;
    const auto block = [](double v, int size) {
      return static_cast<std::size_t>(std::clamp(v, 0.0, size - 1.0)) / kSide;
    };
    const std::size_t r0 = block(minY, view_.height), r1 = block(maxY, view_.height) + 1;
    const std::size_t c0 = block(minX, view_.width), c1 = block(maxX, view_.width) + 1;
    return Closed(r0, r1, c0, c1) == (r1 - r0) * (c1 - c0);
  }

  // The closed blocks in rows [r0, r1) and columns [c0, c1).
  std::size_t Closed(std::size_t r0, std::size_t r1, std::size_t c0, std::size_t c1) const {
    const std::size_t stride = static_cast<std::size_t>(columns_) + 1;
    return sums_[r1 * stride + c1] - sums_[r0 * stride + c1] - sums_[r1 * stride + c0] + sums_[r0 * stride + c0];
  }

  PixelView view_;
  int columns_;
  std::vector<std::uint32_t> sums_;
  TextFace& face_;
};

// Drawings to be laid under the picture together, each under the ones
// before it, with the blocks each of their shapes and rings may reach.
struct Batch {
  std::vector<std::unique_ptr<Drawing>> owned;  // where the batch holds them
  std::vector<const Drawing*> drawings;
  std::vector<Reach> shapeReach;
  std::vector<Reach> ringReach;
  std::vector<std::size_t> shapeStarts;  // each drawing's first in shapeReach and ringReach
  std::vector<std::size_t> ringStarts;
  // What the picture hid when the batch was handed over: the blocks it
  // closed need not be asked of a band again.
  std::shared_ptr<const PictureCover> hidden;

  // The reach of every shape and ring, found a chunk of shapes at a time.
  void Find(const PixelView& view, const Glyphs& glyphs, Crew& crew, unsigned threads) {
    constexpr std::size_t kChunk = 4096;
    std::vector<std::pair<std::size_t, std::size_t>> chunks;  // drawing, first shape
    shapeStarts.clear();
    ringStarts.clear();
    std::size_t shapeCount = 0, ringCount = 0;
    for (std::size_t d = 0; d < drawings.size(); ++d) {
      shapeStarts.push_back(shapeCount);
      ringStarts.push_back(ringCount);
      const std::size_t n = drawings[d]->Shapes().size();
      for (std::size_t first = 0; first < n; first += kChunk) chunks.emplace_back(d, first);
      shapeCount += n;
      ringCount += drawings[d]->RingCount();
    }
    shapeReach.assign(shapeCount, Reach{});
    ringReach.resize(ringCount);
    crew.ForEach(chunks.size(), threads, [&](std::size_t chunk) {
      const auto [d, first] = chunks[chunk];
      const Drawing& drawing = *drawings[d];
      const std::vector<Drawing::Shape>& shapes = drawing.Shapes();
      Reach* const shapeAt = shapeReach.data() + shapeStarts[d];
      Reach* const ringAt = ringReach.data() + ringStarts[d];
      const std::size_t end = std::min(shapes.size(), first + kChunk);
      for (std::size_t i = first; i < end; ++i) {
        const Drawing::Shape& shape = shapes[i];
        if (shape.kind == Drawing::Kind::Text) {
          Box box;
          if (TextBox(drawing.TextAt(shape.first), view, glyphs, box)) shapeAt[i] = ReachOf(box, view);
          continue;
        }
        if (Drawing::KeepsArcs(shape.kind)) {
          // One ring, which holds no outline: the curve's own box.
          const Box box = drawing.BoxOf(shape);
          const Point corners[2] = {{box.minX, box.minY}, {box.maxX, box.maxY}};
          shapeAt[i] = ringAt[shape.first] = ReachOfRing(corners, view);
          continue;
        }
        for (std::size_t k = shape.first; k < shape.first + shape.count; ++k) {
          ringAt[k] = ReachOfRing(drawing.Ring(k), view);
          shapeAt[i].Join(ringAt[k]);
        }
      }
    });
  }
};

// The picture in bands of rows, each painted on a thread of its own with the
// shapes, and of a fill the rings, that reach it. Each band's canvas is kept
// from one drawing to the next, so that a drawing laid under others skips
// what they hide: where a band's blocks are opaque already, a ring's blocks
// tell that it is hidden without reading its points.
class Bands {
 public:
  Bands(Pixels& pixels, const PixelView& view, const Glyphs& glyphs, unsigned threads,
        OpenBlocks* shared = nullptr)
      : view_(view), glyphs_(glyphs), shared_(shared != nullptr) {
    // More bands than threads even out their loads, and no band is so tall
    // that what its outlines cover grows large; each starts at a block's edge.
    const int blockRows = (view.height + kSide - 1) / kSide;
    const int wanted = std::max(threads > 1 ? static_cast<int>(threads) * 2 : 1,
                                (view.height + kTallestBand - 1) / kTallestBand);
    const int bands = std::clamp(wanted, 1, blockRows);
    for (int band = 0; band < bands; ++band) {
      const int begin = blockRows * band / bands;
      const int end = blockRows * (band + 1) / bands;
      blocks_.push_back({begin, end});
      canvases_.push_back(std::make_unique<RasterCanvas>(pixels, view, glyphs, begin * kSide,
                                                         std::min(view.height, end * kSide), shared));
    }
    rings_.resize(canvases_.size());
  }

  std::size_t Count() const { return canvases_.size(); }

  // The drawings laid under what the bands hold, each under the ones
  // before it. Past the deadline each band stops where it is; false where
  // one did.
  bool Under(std::span<const Drawing* const> drawings, Paper paper, Crew& crew, unsigned threads,
             const std::optional<std::chrono::steady_clock::time_point>& deadline,
             std::shared_ptr<const PictureCover> hidden = nullptr) {
    batch_.drawings.assign(drawings.begin(), drawings.end());
    batch_.hidden = std::move(hidden);
    batch_.Find(view_, glyphs_, crew, threads);
    std::atomic<bool> whole = true;
    crew.ForEach(canvases_.size(), threads, [&](std::size_t band) {
      if (!Paint(band, batch_, paper, deadline)) whole = false;
    });
    return whole;
  }

  // One band's part of a batch; false where the deadline stopped it.
  bool Paint(std::size_t band, const Batch& batch, Paper paper,
             const std::optional<std::chrono::steady_clock::time_point>& deadline) {
    RasterCanvas& canvas = *canvases_[band];
    // Named, not bound: clang 14 (the page's) takes no structured binding into a lambda.
    const int begin = blocks_[band].first, end = blocks_[band].second;
    // The picture's closed blocks as they were, in one look, then the band's own.
    const PictureCover* const hidden = shared_ ? batch.hidden.get() : nullptr;
    const auto open = [&](const Reach& r) {
      if (!r.Meets(begin, end)) return false;
      const int first = std::max<int>(r.first, begin), last = std::min<int>(r.last, end - 1);
      if (hidden && hidden->HidesBlocks(first, last, r.left, r.right)) return false;
      return canvas.Open(first - begin, last - begin, r.left, r.right);
    };
    std::vector<std::span<const Point>>& rings = rings_[band];
    for (std::size_t d = 0; d < batch.drawings.size(); ++d) {
      const Drawing& drawing = *batch.drawings[d];
      const std::vector<Drawing::Shape>& shapes = drawing.Shapes();
      const Reach* const shapeReach = batch.shapeReach.data() + batch.shapeStarts[d];
      const Reach* const ringReach = batch.ringReach.data() + batch.ringStarts[d];
      // The canvas takes the shapes last first; the clock read before each
      // (a text may be 65,536 letters long).
      for (std::size_t i = shapes.size(); i-- > 0;) {
        if (deadline && std::chrono::steady_clock::now() >= *deadline) return false;
        if (!open(shapeReach[i])) continue;
        const Drawing::Shape& shape = shapes[i];
        if (shape.kind != Drawing::Kind::Fill) {
          const auto one = static_cast<std::uint32_t>(i);
          PaintShapes(drawing, {&one, 1}, canvas, paper);
          continue;
        }
        rings.clear();
        for (std::size_t k = shape.first; k < shape.first + shape.count; ++k) {
          if (open(ringReach[k])) rings.push_back(drawing.Ring(k));
        }
        canvas.Fill(rings, InkColour(shape.colour, paper));
      }
    }
    return true;
  }

 private:
  PixelView view_;
  const Glyphs& glyphs_;
  bool shared_;  // whether its canvases paint the picture itself, whose closed blocks are shared
  std::vector<std::pair<int, int>> blocks_;  // each band's rows of blocks, [begin, end)
  std::vector<std::unique_ptr<RasterCanvas>> canvases_;
  std::vector<std::vector<std::span<const Point>>> rings_;  // each band's fill rings to paint
  Batch batch_;
};

// Batches laid under the picture on threads of their own, each band taking
// them in order on whichever thread is free: a band goes on to the next
// batch while others still paint the one before, and the next batches are
// made meanwhile. What waits is bounded: Add waits while kWaiting batches do.
class Pipeline {
 public:
  static constexpr std::size_t kWaiting = 4;

  Pipeline(Bands& bands, unsigned threads, Paper paper,
           std::optional<std::chrono::steady_clock::time_point> deadline)
      : bands_(bands), paper_(paper), deadline_(deadline), next_(bands.Count(), 0), busy_(bands.Count(), 0) {
    for (unsigned k = 0; k < threads; ++k) {
      try {
        threads_.emplace_back([this] { Work(); });
      } catch (const std::system_error&) {
        break;
      }
    }
  }

  ~Pipeline() {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    work_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  bool Running() const { return !threads_.empty(); }

  void Add(Batch batch) {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return failure_ || batches_.size() < kWaiting; });
    Rethrow();
    batches_.push_back(std::make_unique<Batch>(std::move(batch)));
    left_.push_back(bands_.Count());
    work_.notify_all();
  }

  // Once every band has painted every batch; false where the deadline
  // stopped one.
  bool Drain() {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return failure_ || batches_.empty(); });
    Rethrow();
    return whole_;
  }

 private:
  void Rethrow() {
    if (!failure_) return;
    std::exception_ptr failure = failure_;
    failure_ = nullptr;
    std::rethrow_exception(failure);
  }

  // A band free to paint its next batch, if any: the one furthest behind.
  bool Pick(std::size_t& band) {
    bool found = false;
    for (std::size_t b = 0; b < next_.size(); ++b) {
      if (busy_[b] || next_[b] >= first_ + batches_.size()) continue;
      if (!found || next_[b] < next_[band]) band = b;
      found = true;
    }
    return found;
  }

  void Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      std::size_t band = 0;
      work_.wait(lock, [&] { return quit_ || Pick(band); });
      if (quit_) return;
      busy_[band] = 1;
      const std::size_t number = next_[band];  // batches before it may go while it is painted
      const Batch& batch = *batches_[number - first_];
      lock.unlock();
      bool whole = true;
      std::exception_ptr failure;
      try {
        whole = failure_ ? true : bands_.Paint(band, batch, paper_, deadline_);
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      if (failure && !failure_) failure_ = failure;
      if (!whole) whole_ = false;
      busy_[band] = 0;
      ++next_[band];
      if (--left_[number - first_] == 0) {
        // Every band is past the first batches: let them go.
        while (!left_.empty() && left_.front() == 0) {
          batches_.pop_front();
          left_.pop_front();
          ++first_;
        }
        room_.notify_all();
      }
      if (failure) room_.notify_all();
      work_.notify_all();
    }
  }

  Bands& bands_;
  Paper paper_;
  std::optional<std::chrono::steady_clock::time_point> deadline_;
  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable room_;
  std::deque<std::unique_ptr<Batch>> batches_;
  std::deque<std::size_t> left_;   // of each batch: the bands that have not painted it
  std::size_t first_ = 0;          // the number of the first batch in batches_
  std::vector<std::size_t> next_;  // per band: the number of the batch it paints next
  std::vector<std::uint8_t> busy_;
  bool whole_ = true;
  bool quit_ = false;
  std::exception_ptr failure_;
  std::vector<std::thread> threads_;
};

namespace {

// The pixels as a PNG: RGB where the paper is opaque, else RGBA with the
// colours no longer multiplied by their alpha, as PNG keeps them. Each
// row is filtered by the row above (most of a drawing's rows are much like
// the one before), and runs of rows are packed at zlib's fastest level on
// threads of their own: a full flush ends each, so that joined they make
// the one zlib stream that PNG keeps.
constexpr int kPackedRows = 64;

void AppendWord(std::string& out, std::uint32_t word) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((word >> shift) & 0xFF));
}

// A PNG chunk: its length, its type, its data and the CRC of type and data.
void AppendChunk(std::string& out, const char (&type)[5], std::string_view data) {
  const std::size_t start = out.size();
  AppendWord(out, static_cast<std::uint32_t>(data.size()));
  out.append(type, 4);
  out.append(data);
  const auto* bytes = reinterpret_cast<const Bytef*>(out.data() + start + 4);
  AppendWord(out, static_cast<std::uint32_t>(crc32(0, bytes, static_cast<uInt>(data.size() + 4))));
}

// One row as PNG keeps it, before filtering: without alpha, on the paper.
void RowBytes(const Pixels& pixels, int y, bool alpha, Rgb paper, unsigned char* out) {
  const std::uint32_t* in = pixels.Row(y);
  if (!alpha) {
    const std::uint32_t bare = OnPaper(0, paper);
    for (int x = 0; x < pixels.width; ++x) {
      std::uint32_t p = in[x];
      // Most of a drawing's pixels are bare paper.
      if (p == 0) {
        p = bare;
      } else if (p >> 24 != 255) {
        p = OnPaper(p, paper);
      }
      out[0] = static_cast<unsigned char>(p >> 16);
      out[1] = static_cast<unsigned char>(p >> 8);
      out[2] = static_cast<unsigned char>(p);
      out += 3;
    }
    return;
  }
  for (int x = 0; x < pixels.width; ++x) {
    const std::uint32_t p = in[x];
    const unsigned a = p >> 24;
    unsigned r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    if (a != 0 && a != 255) {
      r = (r * 255 + a / 2) / a;
      g = (g * 255 + a / 2) / a;
      b = (b * 255 + a / 2) / a;
    }
    out[0] = static_cast<unsigned char>(r);
    out[1] = static_cast<unsigned char>(g);
    out[2] = static_cast<unsigned char>(b);
    out[3] = static_cast<unsigned char>(a);
    out += 4;
  }
}

struct Packed {
  std::string bytes;
  uLong adler = 1;  // of the filtered rows
  std::size_t length = 0;
};

Packed PackRows(const Pixels& pixels, bool alpha, Rgb paper, int first, int end, bool last) {
  const std::size_t width = static_cast<std::size_t>(pixels.width) * (alpha ? 4 : 3);
  std::vector<unsigned char> above(width), row(width), filtered(width + 1);
  if (first > 0) RowBytes(pixels, first - 1, alpha, paper, above.data());
  // One step below zlib's usual memory: each of its tables then stays under
  // the size that the C library maps afresh, which threads packing at once
  // would wait on. The output goes out through a buffer on the stack for
  // the same reason.
  z_stream z{};
  if (deflateInit2(&z, 1, Z_DEFLATED, -15, 7, Z_DEFAULT_STRATEGY) != Z_OK) throw std::bad_alloc();
  Packed packed;
  unsigned char out[16384];
  for (int y = first; y < end; ++y) {
    RowBytes(pixels, y, alpha, paper, row.data());
    filtered[0] = 2;  // Up
    for (std::size_t i = 0; i < width; ++i) filtered[i + 1] = static_cast<unsigned char>(row[i] - above[i]);
    packed.adler = adler32(packed.adler, filtered.data(), static_cast<uInt>(filtered.size()));
    z.next_in = filtered.data();
    z.avail_in = static_cast<uInt>(filtered.size());
    const int flush = y + 1 < end ? Z_NO_FLUSH : last ? Z_FINISH : Z_FULL_FLUSH;
    int status;
    do {
      z.next_out = out;
      z.avail_out = sizeof out;
      status = deflate(&z, flush);
      packed.bytes.append(reinterpret_cast<const char*>(out), sizeof out - z.avail_out);
    } while (status == Z_OK && z.avail_out == 0);
    if (status == Z_STREAM_ERROR || z.avail_in != 0) {
      deflateEnd(&z);
      throw std::runtime_error("the PNG could not be packed");
    }
    std::swap(above, row);
  }
  packed.length = (width + 1) * static_cast<std::size_t>(end - first);
  deflateEnd(&z);
  return packed;
}

void EncodePng(const Pixels& pixels, bool alpha, Rgb paper, unsigned threads, const PictureSink& sink) {
  std::string out("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  AppendWord(header, static_cast<std::uint32_t>(pixels.width));
  AppendWord(header, static_cast<std::uint32_t>(pixels.height));
  header += std::string{8, static_cast<char>(alpha ? 6 : 2), 0, 0,
                        0};  // 8 bits, RGB(A), deflate, filtered, not interlaced
  AppendChunk(out, "IHDR", header);
  // Packed a few runs at a time, each batch written once packed: what waits
  // to be written stays small whatever the picture's size.
  const int runs = (pixels.height + kPackedRows - 1) / kPackedRows;
  const int batch = static_cast<int>(std::max(1u, threads));
  uLong adler = 1;
  for (int from = 0; from < runs; from += batch) {
    const int count = std::min(batch, runs - from);
    std::vector<Packed> packed(static_cast<std::size_t>(count));
    ForEachOnThreads(static_cast<std::size_t>(count), threads, [&](std::size_t k) {
      const int run = from + static_cast<int>(k);
      packed[k] = PackRows(pixels, alpha, paper, run * kPackedRows,
                           std::min(pixels.height, (run + 1) * kPackedRows), run + 1 == runs);
    });
    for (int k = 0; k < count; ++k) {
      Packed& run = packed[static_cast<std::size_t>(k)];
      adler = adler32_combine(adler, run.adler, static_cast<z_off_t>(run.length));
      // The zlib stream's head before the first run, its check after the last.
      if (from + k == 0) run.bytes.insert(0, "\x78\x01", 2);
      if (from + k + 1 == runs) AppendWord(run.bytes, static_cast<std::uint32_t>(adler));
      AppendChunk(out, "IDAT", run.bytes);
    }
    if (from + count == runs) AppendChunk(out, "IEND", {});
    sink(out);
    out.clear();
  }
}

}  // namespace

PixelSize PngSize(const Box& view, int longestSide) {
  double longest = std::max(view.Width(), view.Height());
  double scale = longestSide / longest;
  auto side = [&](double length) {
    return static_cast<int>(std::clamp(std::lround(length * scale), 1L, static_cast<long>(longestSide)));
  };
  return {side(view.Width()), side(view.Height())};
}

namespace {

void CheckSize(const PngOptions& options) {
  if (options.longestSide < 1 || options.longestSide > kLargestPng) {
    throw std::invalid_argument("the picture's size must be from 1 to " + std::to_string(kLargestPng) +
                                " pixels");
  }
}

PixelView ViewOf(const Box& box, const PngOptions& options) {
  const PixelSize size = PngSize(box, options.longestSide);
  return {options.longestSide / std::max(box.Width(), box.Height()), box.minX, box.maxY, size.width, size.height};
}

PixelView CheckedView(const Box& box, const PngOptions& options) {
  CheckSize(options);
  return ViewOf(box, options);
}

Pixels ClearPixels(const PixelView& view) {
  return {view.width, view.height, std::vector<std::uint32_t>(static_cast<std::size_t>(view.width) * view.height)};
}

}  // namespace

void WritePng(const Drawing& drawing, const PngOptions& options, const PictureSink& sink) {
  WritePng(drawing, options, PaintBounds{}, sink);
}

bool WritePng(const Drawing& drawing, const PngOptions& options, const PaintBounds& bounds,
              const PictureSink& sink) {
  PngWriter png(ViewBox(drawing), options, sink, bounds);
  png.Under(drawing);
  png.Finish();
  return png.Whole();
}

namespace {

// One pixel over another, both with their colours multiplied by alpha;
// through: what the upper one lets show, 255 less its alpha.
std::uint32_t Over(std::uint32_t above, std::uint32_t below, std::uint32_t through) {
  std::uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const std::uint32_t sum = ((above >> shift) & 0xFF) + Times((below >> shift) & 0xFF, through);
    out |= std::min<std::uint32_t>(sum, 255) << shift;
  }
  return out;
}

// Pixels over pixels, both with their colours multiplied by alpha: into
// `under`, where top lets it show through.
void LayOver(const Pixels& top, Pixels& under) {
  for (std::size_t i = 0; i < under.data.size(); ++i) {
    const std::uint32_t above = top.data[i];
    const std::uint32_t through = 255 - (above >> 24);
    if (through == 255) continue;
    under.data[i] = Over(above, under.data[i], through);
  }
}

// The same into `top`, where it lets `under` show through.
void LayUnder(const Pixels& under, Pixels& top) {
  for (std::size_t i = 0; i < top.data.size(); ++i) {
    const std::uint32_t above = top.data[i];
    const std::uint32_t through = 255 - (above >> 24);
    if (through == 0) continue;
    const std::uint32_t below = under.data[i];
    if (below == 0) continue;
    top.data[i] = Over(above, below, through);
  }
}

void Clear(Pixels& pixels, const PixelView& view) {
  if (pixels.data.empty()) {
    pixels = ClearPixels(view);
  } else {
    std::fill(pixels.data.begin(), pixels.data.end(), 0u);
  }
}

}  // namespace

PngWriter::PngWriter(const Box& view, const PngOptions& options, PictureSink sink, PaintBounds bounds)
    : options_(options),
      bounds_(bounds),
      sink_(std::move(sink)),
      view_(CheckedView(view, options)),
      glyphs_(bounds.face),
      crew_(std::max(1u, options.threads)),
      open_(view_.width, view_.height) {
  pixels_.pixels = ClearPixels(view_);
  face_ = std::make_unique<TextFace>();
  face_->face = bounds_.face;
}

std::shared_ptr<const Cover> PngWriter::Hidden() { return Snapshot(); }

std::shared_ptr<const PictureCover> PngWriter::Snapshot() {
  const std::lock_guard lock(coverMutex_);
  // Read again every few times it is asked for, where more blocks are
  // closed: reading them takes a while for a large picture, the sums take a
  // 64th of its pixels' bytes, and the builders and batches under way hold
  // them; a stretch a little behind only leaves out a little less.
  const std::uint64_t closes = open_.Closes();
  ++coverAsked_;
  if (!cover_ || (closes != coverCloses_ && coverAsked_ >= 4)) {
    coverAsked_ = 0;
    cover_ = std::make_shared<const PictureCover>(view_, open_, *face_);
    coverCloses_ = closes;
  }
  return cover_;
}

PngWriter::~PngWriter() = default;

unsigned PngWriter::ThreadsFor(std::size_t size) const {
  // A small drawing is done before threads would have started.
  return size < kBandedDrawing ? 1 : std::max(1u, options_.threads);
}

void PngWriter::LayUnderAll(Stack& stack, std::span<const Drawing* const> drawings) {
  if (!stack.bands)
    stack.bands = std::make_unique<Bands>(stack.pixels, view_, glyphs_, std::max(1u, options_.threads),
                                          &stack == &pixels_ ? &open_ : nullptr);
  std::size_t size = 0;
  for (const Drawing* drawing : drawings) size += drawing->Size();
  // Drawings handed together come in numbers so that threads pay.
  const unsigned threads = drawings.size() > 1 ? std::max(1u, options_.threads) : ThreadsFor(size);
  whole_ = stack.bands->Under(drawings, options_.paper, crew_, threads, bounds_.deadline,
                              &stack == &pixels_ ? Snapshot() : nullptr) &&
           whole_;
  stack.painted = true;
}

void PngWriter::LayOverAll(Stack& stack, const Drawing& drawing) {
  const Drawing* const one[] = {&drawing};
  if (!stack.painted) {
    LayUnderAll(stack, one);
    return;
  }
  Clear(layer_, view_);
  {
    Bands bands(layer_, view_, glyphs_, std::max(1u, options_.threads));
    whole_ = bands.Under(one, options_.paper, crew_, ThreadsFor(drawing.Size()), bounds_.deadline) && whole_;
  }
  LayOver(layer_, stack.pixels);
  stack.bands.reset();  // what they knew to be open has changed
  if (&stack == &pixels_) open_.CloseOpaque(pixels_.pixels);
}

void PngWriter::Settle() {
  if (!pipeline_) return;
  const std::unique_ptr<Pipeline> pipeline = std::move(pipeline_);
  whole_ = pipeline->Drain() && whole_;
}

void PngWriter::Take(std::vector<std::unique_ptr<Drawing>> drawings) {
  const unsigned threads = std::max(1u, options_.threads);
  if (std::all_of(drawings.begin(), drawings.end(), [](const auto& d) { return d->Empty(); })) return;
  std::size_t size = 0;
  for (const auto& drawing : drawings) size += drawing->Size();
  // Threads start with the first batch worth them: a small plot is painted
  // before they would have started.
  if (threads <= 1 || (!pipeline_ && size < kBandedDrawing)) {
    std::vector<const Drawing*> all;
    for (const auto& drawing : drawings) all.push_back(drawing.get());
    Under(all);
    return;
  }
  // New letters are read only while no band paints.
  if (std::any_of(drawings.begin(), drawings.end(), [&](const auto& d) { return glyphs_.Wants(*d); })) {
    Settle();
    for (const auto& drawing : drawings) glyphs_.Include(*drawing);
  }
  if (!pixels_.bands)
    pixels_.bands = std::make_unique<Bands>(pixels_.pixels, view_, glyphs_, threads, &open_);
  if (!pipeline_) {
    pipeline_ = std::make_unique<Pipeline>(*pixels_.bands, threads, options_.paper, bounds_.deadline);
    if (!pipeline_->Running()) {  // no thread could be started: painted here
      pipeline_.reset();
      std::vector<const Drawing*> all;
      for (const auto& drawing : drawings) all.push_back(drawing.get());
      Under(all);
      return;
    }
  }
  Batch batch;
  for (auto& drawing : drawings) batch.drawings.push_back(drawing.get());
  batch.owned = std::move(drawings);
  batch.hidden = Snapshot();
  batch.Find(view_, glyphs_, crew_, threads);
  pipeline_->Add(std::move(batch));
  pixels_.painted = true;
}

void PngWriter::Paint(const Drawing& part) {
  Settle();
  if (part.Empty()) return;
  glyphs_.Include(part);
  LayOverAll(pixels_, part);
}

void PngWriter::Under(const Drawing& drawing) {
  const Drawing* const one[] = {&drawing};
  Under(one);
}

void PngWriter::Under(std::span<const Drawing* const> drawings) {
  Settle();
  if (std::all_of(drawings.begin(), drawings.end(), [](const Drawing* d) { return d->Empty(); })) return;
  for (const Drawing* drawing : drawings) glyphs_.Include(*drawing);
  LayUnderAll(pixels_, drawings);
}

void PngWriter::Part(const Drawing& part) {
  Settle();
  if (part.Empty()) return;
  glyphs_.Include(part);
  if (!group_) {
    group_ = std::make_unique<Stack>();
    group_->pixels = ClearPixels(view_);
  }
  LayOverAll(*group_, part);
}

void PngWriter::EndParts() {
  Settle();
  if (!group_) return;
  if (group_->painted) {
    LayUnder(group_->pixels, pixels_.pixels);
    pixels_.bands.reset();
    open_.CloseOpaque(pixels_.pixels);
    pixels_.painted = true;
  }
  group_.reset();
}

void PngWriter::Finish() {
  Settle();
  EndParts();
  EncodePng(pixels_.pixels, options_.transparent, PaperColour(options_.paper), std::max(1u, options_.threads),
            sink_);
}

}  // namespace quernel::draw

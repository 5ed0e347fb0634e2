#include "draw/png_picture.h"

#include <png.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "draw/on_threads.h"
#include "draw/raster_canvas.h"

namespace quernel::draw {

namespace {

// Below this size (points and text bytes) a drawing is painted on one
// thread: it is done before threads would have started.
constexpr std::size_t kThreadedDrawing = 100000;

// The margin around a text's estimated reach that its letters never leave,
// of the face's size per letter and around: faces differ, and a letter may
// be wider than the estimate.
constexpr double kTextReach = 1.5;

// Rows [top, bottom] of the picture that a shape may reach; bottom < top
// for none.
struct Rows {
  int top;
  int bottom;
};

int RowOf(double y) {
  if (!(y > -1e9)) return INT_MIN / 2;
  if (!(y < 1e9)) return INT_MAX / 2;
  return static_cast<int>(std::floor(y));
}

Rows RowsOf(const Drawing& drawing, const Drawing::Shape& shape, const PixelView& view) {
  double top = INFINITY;
  double bottom = -INFINITY;
  if (shape.kind == Drawing::Kind::Text) {
    const Text& text = drawing.TextAt(shape.first);
    const double size = text.height / kCapitalHeight;
    const double reach = (static_cast<double>(text.characters.size()) + 1.0) * kTextReach * size *
                         std::max(1.0, std::abs(text.widthFactor));
    const double y = view.ToPixel(text.at).y;
    top = y - reach * view.scale;
    bottom = y + reach * view.scale;
  } else {
    for (std::size_t k = 0; k < shape.count; ++k) {
      for (const Point& p : drawing.Ring(shape.first + k)) {
        const double y = view.ToPixel(p).y;
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  }
  // A hairline's half pixel, and the pixel an edge smooths into.
  return {RowOf(top) - 1, RowOf(bottom) + 1};
}

// Painted in bands of rows, each band on a thread of its own with the shapes
// that reach it.
void PaintBands(const Drawing& drawing, const PixelView& view, const Glyphs& glyphs, Paper paper,
                unsigned threads, Pixels& pixels) {
  const std::vector<Drawing::Shape>& shapes = drawing.Shapes();
  std::vector<Rows> rows(shapes.size());
  constexpr std::size_t kChunk = 4096;
  ForEachOnThreads((shapes.size() + kChunk - 1) / kChunk, threads, [&](std::size_t chunk) {
    const std::size_t end = std::min(shapes.size(), (chunk + 1) * kChunk);
    for (std::size_t i = chunk * kChunk; i < end; ++i) rows[i] = RowsOf(drawing, shapes[i], view);
  });
  // More bands than threads even out their loads.
  const int bands = std::clamp(static_cast<int>(threads) * 4, 1, view.height);
  ForEachOnThreads(static_cast<std::size_t>(bands), threads, [&](std::size_t band) {
    const int top = view.height * static_cast<int>(band) / bands;
    const int bottom = view.height * (static_cast<int>(band) + 1) / bands;
    std::vector<std::uint32_t> reaching;
    for (std::size_t i = 0; i < shapes.size(); ++i) {
      if (rows[i].bottom >= top && rows[i].top < bottom) reaching.push_back(static_cast<std::uint32_t>(i));
    }
    RasterCanvas canvas(pixels, view, glyphs, top, bottom);
    PaintShapes(drawing, reaching, canvas, paper);
  });
}

// The pixels as a PNG through libpng: RGB where the paper is opaque, else
// RGBA with the colours no longer multiplied by their alpha, as PNG keeps
// them. Packed for speed rather than the last byte: a drawing's runs of
// paper shrink well at zlib's fastest level.
struct PngWriter {
  const PictureSink& sink;
  std::exception_ptr failure;
  std::string message;
  png_structp png = nullptr;
  png_infop info = nullptr;

  static void Write(png_structp png, png_bytep data, png_size_t length) {
    auto* self = static_cast<PngWriter*>(png_get_io_ptr(png));
    // An exception must not pass through libpng: it waits here.
    try {
      self->sink(std::string_view(reinterpret_cast<const char*>(data), length));
    } catch (...) {
      self->failure = std::current_exception();
    }
    if (self->failure) png_error(png, "the picture could not be written");
  }
  static void Flush(png_structp) {}
  [[noreturn]] static void Fail(png_structp png, png_const_charp message) {
    auto* self = static_cast<PngWriter*>(png_get_error_ptr(png));
    self->message = message;
    png_longjmp(png, 1);
  }
  static void Warn(png_structp, png_const_charp) {}
};

// Kept apart from anything with a destructor: libpng leaves by longjmp.
bool EncodeRows(PngWriter& w, const Pixels& pixels, bool alpha, unsigned char* row) {
  if (setjmp(png_jmpbuf(w.png))) return false;
  png_set_write_fn(w.png, &w, &PngWriter::Write, &PngWriter::Flush);
  png_set_IHDR(w.png, w.info, static_cast<png_uint_32>(pixels.width), static_cast<png_uint_32>(pixels.height), 8,
               alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(w.png, 1);
  png_set_filter(w.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  png_write_info(w.png, w.info);
  for (int y = 0; y < pixels.height; ++y) {
    const std::uint32_t* in = pixels.Row(y);
    unsigned char* out = row;
    for (int x = 0; x < pixels.width; ++x) {
      const std::uint32_t p = in[x];
      unsigned a = p >> 24;
      unsigned r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      if (alpha) {
        if (a != 0 && a != 255) {
          r = (r * 255 + a / 2) / a;
          g = (g * 255 + a / 2) / a;
          b = (b * 255 + a / 2) / a;
        }
        *out++ = static_cast<unsigned char>(r);
        *out++ = static_cast<unsigned char>(g);
        *out++ = static_cast<unsigned char>(b);
        *out++ = static_cast<unsigned char>(a);
      } else {
        *out++ = static_cast<unsigned char>(r);
        *out++ = static_cast<unsigned char>(g);
        *out++ = static_cast<unsigned char>(b);
      }
    }
    png_write_row(w.png, row);
  }
  png_write_end(w.png, nullptr);
  return true;
}

void EncodePng(const Pixels& pixels, bool alpha, const PictureSink& sink) {
  std::vector<unsigned char> row(static_cast<std::size_t>(pixels.width) * 4);
  PngWriter w{sink, nullptr, {}};
  w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &w, &PngWriter::Fail, &PngWriter::Warn);
  if (w.png) w.info = png_create_info_struct(w.png);
  if (!w.info) {
    png_destroy_write_struct(&w.png, nullptr);
    throw std::bad_alloc();
  }
  const bool written = EncodeRows(w, pixels, alpha, row.data());
  png_destroy_write_struct(&w.png, &w.info);
  if (w.failure) std::rethrow_exception(w.failure);
  if (!written) throw std::runtime_error("the PNG could not be made: " + w.message);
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

void WritePng(const Drawing& drawing, const PngOptions& options, const PictureSink& sink) {
  if (options.longestSide < 1 || options.longestSide > kLargestPng) {
    throw std::invalid_argument("the picture's size must be from 1 to " + std::to_string(kLargestPng) +
                                " pixels");
  }
  const Box box = ViewBox(drawing);
  const PixelSize size = PngSize(box, options.longestSide);
  const PixelView view{options.longestSide / std::max(box.Width(), box.Height()), box.minX, box.maxY, size.width,
                       size.height};
  const Rgb paper = PaperColour(options.paper);
  const std::uint32_t under =
      options.transparent ? 0u : 0xFF000000u | std::uint32_t{paper.r} << 16 | std::uint32_t{paper.g} << 8 | paper.b;
  Pixels pixels{size.width, size.height,
                std::vector<std::uint32_t>(static_cast<std::size_t>(size.width) * size.height, under)};
  const Glyphs glyphs(drawing);
  const unsigned threads = std::max(1u, options.threads);
  if (threads == 1 || drawing.Size() < kThreadedDrawing) {
    RasterCanvas canvas(pixels, view, glyphs, 0, view.height);
    Paint(drawing, canvas, options.paper);
  } else {
    PaintBands(drawing, view, glyphs, options.paper, threads, pixels);
  }
  EncodePng(pixels, options.transparent, sink);
}

}  // namespace quernel::draw

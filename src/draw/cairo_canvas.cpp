#include "draw/cairo_canvas.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "draw/on_threads.h"
#include "draw/visible_parts.h"

namespace quernel::draw {

namespace {

constexpr double kPointsPerMillimetre = 72.0 / 25.4;
constexpr double kA0Long = 1189.0;
constexpr double kA0Short = 841.0;

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;

// The sink behind Cairo's C callbacks: an exception must not pass through
// Cairo, so it waits here until Cairo has returned.
struct StreamTarget {
  const PictureSink& sink;
  std::exception_ptr failure;

  static cairo_status_t Write(void* closure, const unsigned char* data, unsigned int length) {
    auto* self = static_cast<StreamTarget*>(closure);
    if (self->failure) return CAIRO_STATUS_WRITE_ERROR;
    try {
      self->sink(std::string_view(reinterpret_cast<const char*>(data), length));
    } catch (...) {
      self->failure = std::current_exception();
      return CAIRO_STATUS_WRITE_ERROR;
    }
    return CAIRO_STATUS_SUCCESS;
  }

  void Check(cairo_status_t status) const {
    if (failure) std::rethrow_exception(failure);
    if (status != CAIRO_STATUS_SUCCESS) throw std::runtime_error(cairo_status_to_string(status));
  }
};

// The face texts are drawn in, made for one picture. Read straight from the
// file of DejaVu Sans or Liberation Sans where Debian installs them: asking
// Fontconfig takes longer than painting a small drawing. Elsewhere
// Fontconfig finds the face by its name.
constexpr const char* kFaceFiles[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
};

// Made when the first text asks for it; where canvases paint on several
// threads, under the lock that their texts take.
class TextFace {
 public:
  TextFace() = default;
  ~TextFace() {
    if (face_) cairo_font_face_destroy(face_);
  }
  TextFace(const TextFace&) = delete;
  TextFace& operator=(const TextFace&) = delete;

  cairo_font_face_t* Get() const {
    if (!face_) face_ = Open();
    return face_;
  }

 private:
  struct Owned {
    FT_Library library;
    FT_Face file;
    static void Release(void* data) {
      auto* owned = static_cast<Owned*>(data);
      FT_Done_Face(owned->file);
      FT_Done_FreeType(owned->library);
      delete owned;
    }
  };
  static inline const cairo_user_data_key_t kOwnedKey{};

  static cairo_font_face_t* Open() {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) == 0) {
      for (const char* path : kFaceFiles) {
        FT_Face file = nullptr;
        if (FT_New_Face(library, path, 0, &file) != 0) continue;
        // Unhinted, as Debian's own settings draw DejaVu at small sizes; and
        // a face shared by texts of many sizes is not hinted anew for each.
        cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(file, FT_LOAD_NO_HINTING);
        // Cairo may keep the face past this picture: the file and its library
        // go only when Cairo lets go of it.
        auto* owned = new Owned{library, file};
        if (cairo_font_face_set_user_data(face, &kOwnedKey, owned, &Owned::Release) == CAIRO_STATUS_SUCCESS) {
          return face;
        }
        delete owned;
        cairo_font_face_destroy(face);
        FT_Done_Face(file);
      }
      FT_Done_FreeType(library);
    }
    return cairo_toy_font_face_create("DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  }

  mutable cairo_font_face_t* face_ = nullptr;
};

class CairoCanvas final : public Canvas {
 public:
  // hairline: the thinnest line's width in millimetres, 0 for the device's own.
  // fonts: held while the canvas works with fonts, where canvases paint on
  // several threads at once. Cairo's font caches can deadlock when two
  // threads make and drop fonts together.
  CairoCanvas(cairo_t* cr, double hairline, const TextFace& face, std::mutex* fonts = nullptr)
      : cr_(cr), hairline_(hairline), face_(face), fonts_(fonts) {
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
  }

  void Fill(std::span<const std::span<const Point>> rings, Rgb colour) override {
    cairo_new_path(cr_);
    for (const auto& ring : rings) Points(ring, true);
    Colour(colour);
    cairo_fill(cr_);
  }

  void Hairline(std::span<const Point> points, bool closed, Rgb colour) override {
    cairo_new_path(cr_);
    Points(points, closed);
    if (points.size() == 1) cairo_rel_line_to(cr_, 0.0, 0.0);
    Colour(colour);
    cairo_set_line_width(cr_, hairline_);
    cairo_stroke(cr_);
  }

  void DrawText(const Text& text, Rgb colour) override {
    if (!(text.height > 0.0) || !std::isfinite(text.height)) return;
    std::unique_lock<std::mutex> lock;
    if (fonts_) lock = std::unique_lock(*fonts_);
    cairo_save(cr_);
    cairo_set_font_face(cr_, face_.Get());
    cairo_translate(cr_, text.at.x, text.at.y);
    cairo_rotate(cr_, text.rotation * std::numbers::pi / 180.0);
    // y points up in the drawing, down in a face's letters.
    cairo_scale(cr_, text.widthFactor, -1.0);
    cairo_set_font_size(cr_, text.height / kCapitalHeight);
    cairo_move_to(cr_, 0.0, 0.0);
    Colour(colour);
    cairo_show_text(cr_, text.characters.c_str());
    cairo_restore(cr_);
    // The font goes while the lock is held, not when the context does.
    if (fonts_) cairo_set_font_face(cr_, nullptr);
  }

 private:
  void Points(std::span<const Point> points, bool closed) {
    bool first = true;
    for (const Point& p : points) {
      if (first) {
        cairo_move_to(cr_, p.x, p.y);
      } else {
        cairo_line_to(cr_, p.x, p.y);
      }
      first = false;
    }
    if (closed) cairo_close_path(cr_);
  }

  void Colour(Rgb c) { cairo_set_source_rgb(cr_, c.r / 255.0, c.g / 255.0, c.b / 255.0); }

  cairo_t* cr_;
  double hairline_;
  const TextFace& face_;
  std::mutex* fonts_;
};

// Millimetres of the view to the device: scale units per millimetre, y
// down, the device's origin at (originX, originY) of the view's.
void SetView(cairo_t* cr, const Box& view, double scale, double originX = 0.0, double originY = 0.0) {
  cairo_matrix_t m;
  cairo_matrix_init(&m, scale, 0.0, 0.0, -scale, -view.minX * scale - originX, view.maxY * scale - originY);
  cairo_set_matrix(cr, &m);
}

// Below this size (points and text bytes) a drawing is painted whole: it is
// done before tiles and threads would have started.
constexpr std::size_t kTiledDrawing = 100000;

// Pixels a tile's side: larger tiles paint a long track in fewer pieces,
// smaller ones give the threads more to share.
constexpr int kTileSize = 64;

// The tiles' visible parts, painted tile by tile into the surface's pixels,
// each tile through a surface of its own over them.
void PaintTiles(const Drawing& drawing, const Box& view, double scale, const PngOptions& options,
                cairo_surface_t* picture) {
  const PixelView pixels{scale, view.minX, view.maxY, cairo_image_surface_get_width(picture),
                         cairo_image_surface_get_height(picture)};
  const TileGrid grid = TilesOf(pixels, 128);
  std::vector<std::vector<ShapePart>> parts(static_cast<std::size_t>(grid.columns) * grid.rows);
  // Bands of tile rows, each found on its own; more bands than threads even out their loads.
  const unsigned threads = std::max(1u, options.threads);
  const int bands = std::clamp(static_cast<int>(threads) * 2, 1, grid.rows);
  ForEachOnThreads(static_cast<std::size_t>(bands), threads, [&](std::size_t band) {
    const int first = grid.rows * static_cast<int>(band) / bands;
    const int end = grid.rows * (static_cast<int>(band) + 1) / bands;
    std::vector<std::vector<ShapePart>> found = FindVisibleParts(drawing, pixels, grid, first, end);
    std::move(found.begin(), found.end(), parts.begin() + static_cast<std::ptrdiff_t>(first) * grid.columns);
  });

  // Cairo smooths the pixels along a surface's left and right edges a little
  // differently: each tile is painted wider, with the paper under it, and
  // only its own pixels are kept.
  constexpr int kSide = 2;
  cairo_surface_flush(picture);
  unsigned char* const data = cairo_image_surface_get_data(picture);
  const int stride = cairo_image_surface_get_stride(picture);
  const Rgb paper = PaperColour(options.paper);
  std::mutex fonts;
  const TextFace face;
  const std::uint32_t under = options.transparent ? 0u : 0xFF000000u | paper.r << 16 | paper.g << 8 | paper.b;
  ForEachOnThreads(parts.size(), threads, [&](std::size_t tile) {
    if (parts[tile].empty()) return;
    const int x0 = static_cast<int>(tile % static_cast<std::size_t>(grid.columns)) * grid.size;
    const int y0 = static_cast<int>(tile / static_cast<std::size_t>(grid.columns)) * grid.size;
    const int width = std::min(grid.size, pixels.width - x0);
    const int height = std::min(grid.size, pixels.height - y0);
    const int wide = width + 2 * kSide;
    std::vector<std::uint32_t> scratch(static_cast<std::size_t>(wide) * height, under);
    {
      Surface surface(cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(scratch.data()),
                                                          CAIRO_FORMAT_ARGB32, wide, height, wide * 4));
      Context cr(cairo_create(surface.get()));
      cairo_set_antialias(cr.get(), CAIRO_ANTIALIAS_FAST);
      SetView(cr.get(), view, scale, x0 - kSide, y0);
      CairoCanvas canvas(cr.get(), 1.0 / scale, face, &fonts);
      PaintParts(drawing, parts[tile], canvas, options.paper);
      cairo_surface_flush(surface.get());
      if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) {
        throw std::runtime_error(cairo_status_to_string(cairo_status(cr.get())));
      }
    }
    for (int y = 0; y < height; ++y) {
      std::memcpy(data + static_cast<std::ptrdiff_t>(y0 + y) * stride + x0 * 4,
                  scratch.data() + static_cast<std::size_t>(y) * wide + kSide, static_cast<std::size_t>(width) * 4);
    }
  });
  cairo_surface_mark_dirty(picture);
}

void PaintPaper(cairo_t* cr, Paper paper) {
  Rgb c = PaperColour(paper);
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0);
  cairo_paint(cr);
  cairo_restore(cr);
}

// The painted pixels as a PNG: RGB where the paper is opaque, else RGBA
// with the colours no longer multiplied by their alpha, as PNG keeps them.
// Packed for speed rather than the last byte: a drawing's runs of paper
// shrink well at zlib's fastest level.
struct PngWriter {
  StreamTarget& target;
  png_structp png = nullptr;
  png_infop info = nullptr;

  static void Write(png_structp png, png_bytep data, png_size_t length) {
    auto* self = static_cast<PngWriter*>(png_get_io_ptr(png));
    if (self->target.Write(&self->target, data, static_cast<unsigned int>(length)) != CAIRO_STATUS_SUCCESS) {
      png_error(png, "the picture could not be written");
    }
  }
  static void Flush(png_structp) {}
  [[noreturn]] static void Fail(png_structp png, png_const_charp message) {
    auto* self = static_cast<PngWriter*>(png_get_error_ptr(png));
    self->message = message;
    png_longjmp(png, 1);
  }
  static void Warn(png_structp, png_const_charp) {}

  std::string message;
};

// Kept apart from anything with a destructor: libpng leaves by longjmp.
bool EncodeRows(PngWriter& w, const unsigned char* data, int width, int height, int stride, bool alpha,
                unsigned char* row) {
  if (setjmp(png_jmpbuf(w.png))) return false;
  png_set_write_fn(w.png, &w, &PngWriter::Write, &PngWriter::Flush);
  png_set_IHDR(w.png, w.info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(w.png, 1);
  png_set_filter(w.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  png_write_info(w.png, w.info);
  for (int y = 0; y < height; ++y) {
    const auto* pixels = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    unsigned char* out = row;
    for (int x = 0; x < width; ++x) {
      std::uint32_t p = pixels[x];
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

void EncodePng(cairo_surface_t* picture, bool alpha, StreamTarget& target) {
  cairo_surface_flush(picture);
  const int width = cairo_image_surface_get_width(picture);
  const int height = cairo_image_surface_get_height(picture);
  std::vector<unsigned char> row(static_cast<std::size_t>(width) * 4);
  PngWriter w{target, nullptr, nullptr, {}};
  w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &w, &PngWriter::Fail, &PngWriter::Warn);
  if (w.png) w.info = png_create_info_struct(w.png);
  if (!w.info) {
    png_destroy_write_struct(&w.png, nullptr);
    throw std::bad_alloc();
  }
  const bool written = EncodeRows(w, cairo_image_surface_get_data(picture), width, height,
                                  cairo_image_surface_get_stride(picture), alpha, row.data());
  png_destroy_write_struct(&w.png, &w.info);
  if (!written) {
    target.Check(CAIRO_STATUS_WRITE_ERROR);  // the sink's own exception first
    throw std::runtime_error("the PNG could not be made: " + w.message);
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

void WritePng(const Drawing& drawing, const PngOptions& options, const PictureSink& sink) {
  if (options.longestSide < 1 || options.longestSide > kLargestPng) {
    throw std::invalid_argument("the picture's size must be from 1 to " + std::to_string(kLargestPng) +
                                " pixels");
  }
  const Box view = ViewBox(drawing);
  const PixelSize size = PngSize(view, options.longestSide);
  const double scale = options.longestSide / std::max(view.Width(), view.Height());
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.width, size.height));
  StreamTarget target{sink, nullptr};
  target.Check(cairo_surface_status(surface.get()));
  {
    Context cr(cairo_create(surface.get()));
    if (!options.transparent) PaintPaper(cr.get(), options.paper);
    // Edges on a 4 x 4 grid rather than Cairo's finer one: no eye sees the
    // difference at a pixel's size, and a dense drawing fills in a third of the time.
    cairo_set_antialias(cr.get(), CAIRO_ANTIALIAS_FAST);
    SetView(cr.get(), view, scale);
    const bool tiles = options.painting == PngOptions::Painting::VisibleTiles ||
                       (options.painting == PngOptions::Painting::Auto && drawing.Size() >= kTiledDrawing);
    if (tiles) {
      target.Check(cairo_status(cr.get()));
      PaintTiles(drawing, view, scale, options, surface.get());
    } else {
      const TextFace face;
      CairoCanvas canvas(cr.get(), 1.0 / scale, face);  // a pixel
      Paint(drawing, canvas, options.paper);
    }
    target.Check(cairo_status(cr.get()));
  }
  EncodePng(surface.get(), options.transparent, target);
}

double PdfScale(const Box& view) {
  double longer = std::max(view.Width(), view.Height());
  double shorter = std::min(view.Width(), view.Height());
  return std::min({1.0, kA0Long / longer, kA0Short / shorter});
}

void WritePdf(const Drawing& drawing, const PdfOptions& options, const PictureSink& sink) {
  const Box view = ViewBox(drawing);
  const double scale = PdfScale(view);
  const double perMillimetre = kPointsPerMillimetre * scale;
  StreamTarget target{sink, nullptr};
  Surface surface(cairo_pdf_surface_create_for_stream(
      &StreamTarget::Write, &target, view.Width() * perMillimetre, view.Height() * perMillimetre));
  target.Check(cairo_surface_status(surface.get()));
  // The scale as a reader says it: 1:1, or 1:2.5 for a drawing twice A0's size and more.
  char ratio[64];
  std::snprintf(ratio, sizeof ratio, "Scale 1:%g (millimetres)", std::round(1000.0 / scale) / 1000.0);
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_SUBJECT, ratio);
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "Quernel");
  if (!options.title.empty()) {
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, options.title.c_str());
  }
  {
    Context cr(cairo_create(surface.get()));
    PaintPaper(cr.get(), options.paper);
    SetView(cr.get(), view, perMillimetre);
    const TextFace face;
    CairoCanvas canvas(cr.get(), 0.0, face);  // the device's thinnest line
    Paint(drawing, canvas, options.paper);
    cairo_show_page(cr.get());
    target.Check(cairo_status(cr.get()));
  }
  cairo_surface_finish(surface.get());
  target.Check(cairo_surface_status(surface.get()));
}

}  // namespace quernel::draw

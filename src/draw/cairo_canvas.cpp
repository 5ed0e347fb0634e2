#include "draw/cairo_canvas.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>
#include <utility>

#include "draw/utf8_text.h"
#include "dxf/number_text.h"

namespace quernel::draw {

namespace {

constexpr double kPointsPerMillimetre = 72.0 / 25.4;
constexpr double kA0Long = 1189.0;
constexpr double kA0Short = 841.0;
constexpr double kHairline = 0.1;  // millimetres on the page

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

// The face texts are drawn in, made for one picture, read straight from
// its file where Debian installs it: asking Fontconfig takes longer than
// painting a small drawing. Elsewhere Fontconfig finds the face by its name.
// Made when the first text asks for it.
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
  // hairline: the thinnest line's width in the drawing's millimetres.
  CairoCanvas(cairo_t* cr, double hairline, const TextFace& face)
      : cr_(cr), hairline_(hairline), face_(face) {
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
    cairo_save(cr_);
    cairo_set_font_face(cr_, face_.Get());
    cairo_translate(cr_, text.at.x, text.at.y);
    cairo_rotate(cr_, text.rotation * std::numbers::pi / 180.0);
    // y points up in the drawing, down in a face's letters.
    cairo_scale(cr_, text.widthFactor, -1.0);
    cairo_set_font_size(cr_, text.height / kCapitalHeight);
    cairo_move_to(cr_, 0.0, 0.0);
    Colour(colour);
    // Cairo takes whole characters only: a text may hold any bytes, or have been cut short.
    if (IsWellFormedUtf8(text.characters)) {
      cairo_show_text(cr_, text.characters.c_str());
    } else {
      cairo_show_text(cr_, WellFormedUtf8(text.characters).c_str());
    }
    cairo_restore(cr_);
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
};

// Millimetres of the view to the device: scale units per millimetre, y
// down, the device's origin at (originX, originY) of the view's.
void SetView(cairo_t* cr, const Box& view, double scale, double originX = 0.0, double originY = 0.0) {
  cairo_matrix_t m;
  cairo_matrix_init(&m, scale, 0.0, 0.0, -scale, -view.minX * scale - originX, view.maxY * scale - originY);
  cairo_set_matrix(cr, &m);
}

void PaintPaper(cairo_t* cr, Paper paper) {
  Rgb c = PaperColour(paper);
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0);
  cairo_paint(cr);
  cairo_restore(cr);
}

}  // namespace

double PdfScale(const Box& view) {
  double longer = std::max(view.Width(), view.Height());
  double shorter = std::min(view.Width(), view.Height());
  return std::min({1.0, kA0Long / longer, kA0Short / shorter});
}

struct PdfWriter::Page {
  Page(const Box& view, const PdfOptions& options, PictureSink pictureSink)
      : sink(std::move(pictureSink)), target{sink, nullptr}, paper(options.paper) {
    const double scale = PdfScale(view);
    const double perMillimetre = kPointsPerMillimetre * scale;
    surface.reset(cairo_pdf_surface_create_for_stream(&StreamTarget::Write, &target, view.Width() * perMillimetre,
                                                      view.Height() * perMillimetre));
    target.Check(cairo_surface_status(surface.get()));
    // The scale as a reader says it: 1:1, or 1:2.5 for a drawing twice A0's size and more.
    const std::string ratio = "Scale 1:" + NumberText(std::round(1000.0 / scale) / 1000.0) + " (millimetres)";
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_SUBJECT, ratio.c_str());
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "Quernel");
    if (!options.title.empty()) {
      // Cairo refuses a title that is not UTF-8; the face gives it escaped,
      // and what it still holds of no character stands as U+FFFD.
      cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE,
                                     WellFormedUtf8(options.title).c_str());
    }
    cr.reset(cairo_create(surface.get()));
    PaintPaper(cr.get(), options.paper);
    SetView(cr.get(), view, perMillimetre);
    // Cairo draws nothing for a line of no width: a hairline is a tenth of a
    // millimetre on the page, at whatever scale the page has.
    canvas = std::make_unique<CairoCanvas>(cr.get(), kHairline / scale, face);
  }

  PictureSink sink;
  StreamTarget target;
  Paper paper;
  Surface surface;
  Context cr;
  const TextFace face;
  std::unique_ptr<CairoCanvas> canvas;
};

PdfWriter::PdfWriter(const Box& view, const PdfOptions& options, PictureSink sink)
    : page_(std::make_unique<Page>(view, options, std::move(sink))) {}

PdfWriter::~PdfWriter() = default;

void PdfWriter::Paint(const Drawing& part) { draw::Paint(part, *page_->canvas, page_->paper); }

void PdfWriter::Finish() {
  cairo_show_page(page_->cr.get());
  page_->target.Check(cairo_status(page_->cr.get()));
  page_->canvas.reset();
  page_->cr.reset();
  cairo_surface_finish(page_->surface.get());
  page_->target.Check(cairo_surface_status(page_->surface.get()));
}

void WritePdf(const Drawing& drawing, const PdfOptions& options, const PictureSink& sink) {
  PdfWriter pdf(ViewBox(drawing), options, sink);
  pdf.Paint(drawing);
  pdf.Finish();
}

}  // namespace quernel::draw

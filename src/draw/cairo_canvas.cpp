#include "draw/cairo_canvas.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <numbers>
#include <stdexcept>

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

class CairoCanvas final : public Canvas {
 public:
  // hairline: the thinnest line's width in millimetres, 0 for the device's own.
  CairoCanvas(cairo_t* cr, double hairline) : cr_(cr), hairline_(hairline) {
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
    cairo_set_line_join(cr_, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
    cairo_select_font_face(cr_, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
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
    cairo_translate(cr_, text.at.x, text.at.y);
    cairo_rotate(cr_, text.rotation * std::numbers::pi / 180.0);
    // y points up in the drawing, down in a face's letters.
    cairo_scale(cr_, text.widthFactor, -1.0);
    cairo_set_font_size(cr_, text.height / kCapitalHeight);
    cairo_move_to(cr_, 0.0, 0.0);
    Colour(colour);
    cairo_show_text(cr_, text.characters.c_str());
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
};

// Millimetres of the view to the device: scale units per millimetre, y down.
void SetView(cairo_t* cr, const Box& view, double scale) {
  cairo_matrix_t m;
  cairo_matrix_init(&m, scale, 0.0, 0.0, -scale, -view.minX * scale, view.maxY * scale);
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
    CairoCanvas canvas(cr.get(), 1.0 / scale);  // a pixel
    Paint(drawing, canvas, options.paper);
    target.Check(cairo_status(cr.get()));
  }
  target.Check(cairo_surface_write_to_png_stream(surface.get(), &StreamTarget::Write, &target));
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
    CairoCanvas canvas(cr.get(), 0.0);  // the device's thinnest line
    Paint(drawing, canvas, options.paper);
    cairo_show_page(cr.get());
    target.Check(cairo_status(cr.get()));
  }
  cairo_surface_finish(surface.get());
  target.Check(cairo_surface_status(surface.get()));
}

}  // namespace quernel::draw

// The PNG painter for a caller that may open no file and must end in time
// (the thumbnailer): letters from a face file's bytes, and a deadline.
#include <cairo.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "draw/png_picture.h"
#include "draw/raster_canvas.h"

namespace quernel::draw {
namespace {

// A text over a wide track and a solid: letters, outlines and a fill.
Drawing Sample() {
  Drawing drawing;
  const Vertex track[] = {{{0, 0}, 2, 2, 0}, {{40, 10}, 2, 2, 0.5}, {{80, 0}, 2, 2, 0}};
  drawing.AddPolyline(track, false, 1);
  // The corners run in the DXF SOLID order, row by row, not round the outline: joined as listed,
  // 1-2-3-4, they would cross.
  const Point corners[4] = {{10, 20}, {30, 20}, {10, 30}, {30, 30}};
  drawing.AddSolid(corners, 5);
  drawing.AddText({{5, 5}, 6, 0, 1, "Плата R1"}, 7);
  return drawing;
}

// With null bounds the PNG comes from the overload without bounds, which gives the tests their
// reference bytes; whole is then left untouched.
std::string Png(const Drawing& drawing, const PaintBounds* bounds, bool* whole = nullptr) {
  std::string png;
  const auto sink = [&png](std::string_view bytes) { png += bytes; };
  const PngOptions options{200, Paper::White, false, 1};
  if (!bounds) {
    WritePng(drawing, options, sink);
  } else {
    const bool painted = WritePng(drawing, options, *bounds, sink);
    if (whole) *whole = painted;
  }
  return png;
}

// Whether every pixel of the PNG is the white paper.
bool Blank(const std::string& png) {
  // The PNG and the offset of the next byte to read, the state that the callback carries from call
  // to call.
  std::pair<const std::string*, std::size_t> source{&png, 0};
  auto read = [](void* closure, unsigned char* data, unsigned int length) {
    auto* self = static_cast<std::pair<const std::string*, std::size_t>*>(closure);
    // Cairo wants exactly length bytes each time, so a PNG cut short ends as an error on the
    // surface.
    if (self->second + length > self->first->size()) return CAIRO_STATUS_READ_ERROR;
    std::copy_n(self->first->data() + self->second, length, data);
    self->second += length;
    return CAIRO_STATUS_SUCCESS;
  };
  cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(read, &source);
  // A PNG that can't be decoded counts as not blank, so an empty or broken one can't pass for
  // white paper; the loops below are then skipped.
  bool blank = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  const unsigned char* data = cairo_image_surface_get_data(surface);
  for (int y = 0; blank && y < cairo_image_surface_get_height(surface); ++y) {
    // The stride is in bytes, so the row is found before the cast to 32-bit pixels.
    const auto* row =
        reinterpret_cast<const std::uint32_t*>(data + y * cairo_image_surface_get_stride(surface));
    for (int x = 0; x < cairo_image_surface_get_width(surface); ++x)
      blank = blank && (row[x] & 0xFFFFFF) == 0xFFFFFF;
  }
  cairo_surface_destroy(surface);
  return blank;
}

TEST(PaintBounds, LettersFromTheFaceBytesAreThoseFromItsFile) {
  const std::string face = TextFaceFile();
  ASSERT_FALSE(face.empty()) << "no text face installed";
  const Drawing drawing = Sample();
  const PaintBounds bounds{face, std::nullopt};
  bool whole = false;
  EXPECT_EQ(Png(drawing, &bounds, &whole), Png(drawing, nullptr));
  EXPECT_TRUE(whole);
  // A text and nothing else, so that any mark on the paper must be a letter.
  Drawing text;
  text.AddText({{0, 0}, 5, 0, 1, "Ж"}, 7);
  const PaintBounds noFace{"not a face file", std::nullopt};
  EXPECT_TRUE(Blank(Png(text, &noFace))) << "bytes that are no face draw no letters";
  EXPECT_FALSE(Blank(Png(text, &bounds)));
}

TEST(PaintBounds, PastTheDeadlineTheShapesNotLaidAreLeftOut) {
  const Drawing drawing = Sample();
  const std::string face = TextFaceFile();
  // The deadline is already reached when painting starts, so even the first shape is left out.
  const PaintBounds late{face, std::chrono::steady_clock::now()};
  // Starts as true, so that the false expected below can only come from the painter.
  bool whole = true;
  EXPECT_TRUE(Blank(Png(drawing, &late, &whole)));
  EXPECT_FALSE(whole);
  const PaintBounds ample{face, std::chrono::steady_clock::now() + std::chrono::hours(1)};
  EXPECT_EQ(Png(drawing, &ample, &whole), Png(drawing, nullptr));
  EXPECT_TRUE(whole);
}

}  // namespace
}  // namespace quernel::draw

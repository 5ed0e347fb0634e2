#include "draw/raster_canvas.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quernel::draw {

namespace {

// How far a curve's chords may stray from it, in pixels.
constexpr double kFlatness = 0.2;

struct Library {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  Library() {
    if (FT_Init_FreeType(&library) != 0) {
      library = nullptr;
      return;
    }
    for (const char* path : kFaceFiles) {
      if (FT_New_Face(library, path, 0, &face) == 0) {
        if (FT_IS_SCALABLE(face)) return;
        FT_Done_Face(face);
      }
      face = nullptr;
    }
  }
  ~Library() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
};

Point FromFt(const FT_Vector* v) { return {static_cast<double>(v->x), static_cast<double>(v->y)}; }

int ToOutline(const FT_Vector* to, void* user, Glyphs::Segment::Kind kind, const FT_Vector* a = nullptr,
              const FT_Vector* b = nullptr) {
  auto* outline = static_cast<std::vector<Glyphs::Segment>*>(user);
  outline->push_back({kind, a ? FromFt(a) : Point{}, b ? FromFt(b) : Point{}, FromFt(to)});
  return 0;
}

const FT_Outline_Funcs kOutlineFuncs = {
    [](const FT_Vector* to, void* user) { return ToOutline(to, user, Glyphs::Segment::Move); },
    [](const FT_Vector* to, void* user) { return ToOutline(to, user, Glyphs::Segment::Line); },
    [](const FT_Vector* c, const FT_Vector* to, void* user) {
      return ToOutline(to, user, Glyphs::Segment::Conic, c);
    },
    [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
      return ToOutline(to, user, Glyphs::Segment::Cubic, c1, c2);
    },
    0,
    0,
};

bool LoadGlyph(FT_Face face, char32_t letter, Glyphs::Glyph& glyph) {
  const FT_UInt index = FT_Get_Char_Index(face, letter);
  if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return false;
  const FT_GlyphSlot slot = face->glyph;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;
  glyph.advance = static_cast<double>(slot->advance.x);
  if (FT_Outline_Decompose(&slot->outline, &kOutlineFuncs, &glyph.outline) != 0) glyph.outline.clear();
  FT_BBox box;
  FT_Outline_Get_CBox(&slot->outline, &box);
  glyph.box = {static_cast<double>(box.xMin), static_cast<double>(box.yMin), static_cast<double>(box.xMax),
               static_cast<double>(box.yMax)};
  return true;
}

// x * y / 255, rounded, for bytes.
inline std::uint32_t Times(std::uint32_t x, std::uint32_t y) {
  std::uint32_t t = x * y + 128;
  return (t + (t >> 8)) >> 8;
}

}  // namespace

std::vector<char32_t> Letters(std::string_view text) {
  std::vector<char32_t> letters;
  letters.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    char32_t letter = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    bool whole = length > 0 && i + static_cast<std::size_t>(length) <= text.size();
    for (int k = 1; whole && k < length; ++k) {
      const unsigned char next = byte(i + static_cast<std::size_t>(k));
      whole = (next & 0xC0) == 0x80;
      letter = letter << 6 | (next & 0x3F);
    }
    if (!whole || letter > 0x10FFFF) {
      letters.push_back(0xFFFD);
      ++i;
      continue;
    }
    letters.push_back(letter);
    i += static_cast<std::size_t>(length);
  }
  return letters;
}

Glyphs::Glyphs(const Drawing& drawing) {
  std::vector<char32_t> wanted;
  for (const Drawing::Shape& shape : drawing.Shapes()) {
    if (shape.kind != Drawing::Kind::Text) continue;
    const std::vector<char32_t> letters = Letters(drawing.TextAt(shape.first).characters);
    wanted.insert(wanted.end(), letters.begin(), letters.end());
    if (wanted.size() > 4096) {
      std::sort(wanted.begin(), wanted.end());
      wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    }
  }
  if (wanted.empty()) return;
  std::sort(wanted.begin(), wanted.end());
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  const Library library;
  if (!library.face) return;
  unitsPerEm_ = library.face->units_per_EM;
  for (char32_t letter : wanted) {
    Glyph glyph;
    if (LoadGlyph(library.face, letter, glyph)) glyphs_.emplace(letter, std::move(glyph));
  }
}

const Glyphs::Glyph* Glyphs::Find(char32_t letter) const {
  auto found = glyphs_.find(letter);
  return found == glyphs_.end() ? nullptr : &found->second;
}

RasterCanvas::RasterCanvas(Pixels& pixels, const PixelView& view, const Glyphs& glyphs, int top, int bottom)
    : pixels_(pixels), view_(view), glyphs_(glyphs), top_(top), bottom_(bottom) {
  coverage_.Reset(pixels_.width, top_, bottom_);
}

void RasterCanvas::Ring(std::span<const Point> ring) {
  if (ring.size() < 2) return;
  Point previous = view_.ToPixel(ring.back());
  for (const Point& p : ring) {
    const Point here = view_.ToPixel(p);
    coverage_.Edge(previous.x, previous.y, here.x, here.y);
    previous = here;
  }
}

void RasterCanvas::Fill(std::span<const std::span<const Point>> rings, Rgb colour) {
  for (const auto& ring : rings) Ring(ring);
  Lay(colour);
}

// A pixel-wide band along the segment, half a pixel past each end: every
// band runs the same way round, so where two meet they add up, not cancel.
void RasterCanvas::Stroke(Point a, Point b) {
  double dx = b.x - a.x;
  double dy = b.y - a.y;
  const double length = std::sqrt(dx * dx + dy * dy);
  if (length > 1e-9) {
    dx *= 0.5 / length;
    dy *= 0.5 / length;
  } else {
    dx = 0.5;
    dy = 0.0;
  }
  const Point corners[4] = {{a.x - dx - dy, a.y - dy + dx},
                            {b.x + dx - dy, b.y + dy + dx},
                            {b.x + dx + dy, b.y + dy - dx},
                            {a.x - dx + dy, a.y - dy - dx}};
  for (int k = 0; k < 4; ++k) {
    const Point& p = corners[k];
    const Point& q = corners[(k + 1) % 4];
    coverage_.Edge(p.x, p.y, q.x, q.y);
  }
}

void RasterCanvas::Hairline(std::span<const Point> points, bool closed, Rgb colour) {
  if (points.empty()) return;
  bool drawn = false;
  Point previous = view_.ToPixel(points.front());
  for (std::size_t i = 1; i < points.size(); ++i) {
    const Point here = view_.ToPixel(points[i]);
    if (here == previous) continue;
    // Far from the band, a segment has nothing to add.
    if (!(std::max(previous.y, here.y) < top_ - 1.0 || std::min(previous.y, here.y) > bottom_ + 1.0)) {
      Stroke(previous, here);
    }
    previous = here;
    drawn = true;
  }
  if (closed && drawn) {
    const Point first = view_.ToPixel(points.front());
    if (!(first == previous)) Stroke(previous, first);
  }
  if (!drawn) Stroke(previous, previous);  // a point: a dot of a pixel
  Lay(colour);
}

void RasterCanvas::DrawText(const Text& text, Rgb colour) {
  if (!glyphs_.Loaded() || !(text.height > 0.0) || !std::isfinite(text.height)) return;
  // The face's units to pixels: its size, the style's width, the rotation,
  // then the view.
  const double unit = text.height / kCapitalHeight / glyphs_.UnitsPerEm() * view_.scale;
  const double angle = text.rotation * std::numbers::pi / 180.0;
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  const double ux = text.widthFactor * unit * c, uy = -text.widthFactor * unit * s;  // along the baseline
  const double vx = -unit * s, vy = -unit * c;                                       // up the letters
  const Point origin = view_.ToPixel(text.at);
  if (!std::isfinite(ux + uy + vx + vy + origin.x + origin.y)) return;

  double pen = 0.0;
  for (const char32_t letter : Letters(text.characters)) {
    const Glyphs::Glyph* glyph = glyphs_.Find(letter);
    if (!glyph) continue;
    const auto at = [&](Point p) {
      const double u = pen + p.x;
      return Point{origin.x + u * ux + p.y * vx, origin.y + u * uy + p.y * vy};
    };
    // The letter's box in pixels: one wholly outside the band is not drawn.
    double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
    for (const Point corner : {Point{glyph->box.minX, glyph->box.minY}, Point{glyph->box.maxX, glyph->box.minY},
                               Point{glyph->box.minX, glyph->box.maxY}, Point{glyph->box.maxX, glyph->box.maxY}}) {
      const Point p = at(corner);
      minX = std::min(minX, p.x);
      maxX = std::max(maxX, p.x);
      minY = std::min(minY, p.y);
      maxY = std::max(maxY, p.y);
    }
    const bool shows = maxY >= top_ && minY < bottom_ && maxX >= 0.0 && minX < pixels_.width;
    if (shows) {
      Point start, last;
      for (const Glyphs::Segment& segment : glyph->outline) {
        const Point to = at(segment.to);
        int pieces = 1;
        Point a, b;
        if (segment.kind == Glyphs::Segment::Move) {
          if (!(last == start)) coverage_.Edge(last.x, last.y, start.x, start.y);
          start = last = to;
          continue;
        }
        if (segment.kind == Glyphs::Segment::Conic) {
          a = at(segment.a);
          const double stray = std::hypot(last.x - 2 * a.x + to.x, last.y - 2 * a.y + to.y) / 4.0;
          pieces = std::clamp(static_cast<int>(std::ceil(std::sqrt(stray / kFlatness))), 1, 64);
        } else if (segment.kind == Glyphs::Segment::Cubic) {
          a = at(segment.a);
          b = at(segment.b);
          const double stray = 0.75 * std::max(std::hypot(last.x - 2 * a.x + b.x, last.y - 2 * a.y + b.y),
                                               std::hypot(a.x - 2 * b.x + to.x, a.y - 2 * b.y + to.y));
          pieces = std::clamp(static_cast<int>(std::ceil(std::sqrt(stray / kFlatness))), 1, 64);
        }
        const Point from = last;
        for (int k = 1; k <= pieces; ++k) {
          const double t = static_cast<double>(k) / pieces, r = 1.0 - t;
          Point p = to;
          if (k < pieces && segment.kind == Glyphs::Segment::Conic) {
            p = {r * r * from.x + 2 * r * t * a.x + t * t * to.x, r * r * from.y + 2 * r * t * a.y + t * t * to.y};
          } else if (k < pieces && segment.kind == Glyphs::Segment::Cubic) {
            p = {r * r * r * from.x + 3 * r * r * t * a.x + 3 * r * t * t * b.x + t * t * t * to.x,
                 r * r * r * from.y + 3 * r * r * t * a.y + 3 * r * t * t * b.y + t * t * t * to.y};
          }
          coverage_.Edge(last.x, last.y, p.x, p.y);
          last = p;
        }
      }
      if (!(last == start)) coverage_.Edge(last.x, last.y, start.x, start.y);
    }
    pen += glyph->advance;
  }
  Lay(colour);
}

// The covered pixels, the colour laid over what they show.
void RasterCanvas::Lay(Rgb colour) {
  if (coverage_.Empty()) return;
  const std::uint32_t ink = 0xFF000000u | std::uint32_t{colour.r} << 16 | std::uint32_t{colour.g} << 8 | colour.b;
  coverage_.Sweep([&](int y, int x, int count, int alpha) {
    std::uint32_t* p = pixels_.Row(y) + x;
    if (alpha == 255) {
      std::fill(p, p + count, ink);
      return;
    }
    const auto a = static_cast<std::uint32_t>(alpha);
    const std::uint32_t under = 255 - a;
    const std::uint32_t r = colour.r * a, g = colour.g * a, b = colour.b * a;
    for (int k = 0; k < count; ++k) {
      const std::uint32_t d = p[k];
      // Over, in bytes: the ink times its cover, plus what shows through.
      const std::uint32_t na = a + Times(d >> 24, under);
      const std::uint32_t nr = (r + ((d >> 16) & 0xFF) * under + 127) / 255;
      const std::uint32_t ng = (g + ((d >> 8) & 0xFF) * under + 127) / 255;
      const std::uint32_t nb = (b + (d & 0xFF) * under + 127) / 255;
      p[k] = na << 24 | nr << 16 | ng << 8 | nb;
    }
  });
}

}  // namespace quernel::draw

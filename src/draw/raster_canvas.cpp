#include "draw/raster_canvas.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
// Without Fontconfig the face is looked for only where Debian installs it.
#ifdef QUERNEL_RASTER_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif
// The page and plt2dxf.exe carry the face inside: they look for a file only
// where there is no memory to unpack it.
#ifdef QUERNEL_BUILT_IN_FACE
#include "draw/built_in_face.h"
#endif

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <string>

namespace quernel::draw {

namespace {

// Outlines of at most this many points are measured row by row whole.
constexpr std::size_t kFewPoints = 8;

// How far a curve's chords may stray from it, in pixels.
constexpr double kFlatness = 0.2;
// Below this many pixels to the face's unit (letters of some 20 pixels and
// less), a letter's contours may lie within one pixel.
constexpr double kSmallLetter = 0.01;

// The file of the face Fontconfig gives for the faces asked for; empty
// where it gives none.
std::string FaceFileByName() {
  std::string file;
#ifdef QUERNEL_RASTER_FONTCONFIG
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(kTextFaces));
  if (!pattern) return file;
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
    FcChar8* path = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path) {
      file = reinterpret_cast<const char*>(path);
    }
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
#endif
  return file;
}

#ifndef QUERNEL_BUILT_IN_FACE
// The face read from the file where Debian installs it: asking Fontconfig
// takes longer than painting a small drawing. Only where neither file is
// does Fontconfig find it by name.
std::string FaceFilePath() {
  for (const char* path : kFaceFiles) {
    if (std::ifstream(path, std::ios::binary)) return path;
  }
  return FaceFileByName();
}
#endif

// The face from its file, or from the bytes of one (which must outlive it).
struct Library {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
#ifdef QUERNEL_BUILT_IN_FACE
  std::string builtIn;  // the face the program carries, unpacked: FreeType reads it in place
#endif
  explicit Library(std::string_view bytes) {
    if (FT_Init_FreeType(&library) != 0) {
      library = nullptr;
      return;
    }
#ifdef QUERNEL_BUILT_IN_FACE
    if (bytes.empty()) {
      builtIn = BuiltInFace();
      bytes = builtIn;
    }
#endif
    if (!bytes.empty()) {
      Keep(FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.data()),
                              static_cast<FT_Long>(bytes.size()), 0, &face));
      return;
    }
    for (const char* path : kFaceFiles) {
      if (Keep(FT_New_Face(library, path, 0, &face))) return;
    }
    const std::string found = FaceFileByName();
    if (!found.empty()) Keep(FT_New_Face(library, found.c_str(), 0, &face));
  }
  bool Keep(FT_Error error) {
    if (error == 0) {
      if (FT_IS_SCALABLE(face)) return true;
      FT_Done_Face(face);
    }
    face = nullptr;
    return false;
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
  if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
    return false;
  const FT_GlyphSlot slot = face->glyph;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return false;
  glyph.index = index;
  glyph.advance = static_cast<double>(slot->advance.x);
  if (FT_Outline_Decompose(&slot->outline, &kOutlineFuncs, &glyph.outline) != 0) glyph.outline.clear();
  FT_BBox box;
  FT_Outline_Get_CBox(&slot->outline, &box);
  glyph.box = {static_cast<double>(box.xMin), static_cast<double>(box.yMin), static_cast<double>(box.xMax),
               static_cast<double>(box.yMax)};
  return true;
}

}  // namespace

char32_t NextLetter(std::string_view text, std::size_t& at) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(at);
  const int length = lead < 0x80           ? 1
                     : (lead >> 5) == 0x6  ? 2
                     : (lead >> 4) == 0xE  ? 3
                     : (lead >> 3) == 0x1E ? 4
                                           : 0;
  char32_t letter = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
  bool whole = length > 0 && at + static_cast<std::size_t>(length) <= text.size();
  for (int k = 1; whole && k < length; ++k) {
    const unsigned char next = byte(at + static_cast<std::size_t>(k));
    whole = (next & 0xC0) == 0x80;
    letter = letter << 6 | (next & 0x3F);
  }
  if (!whole || letter > 0x10FFFF) {
    ++at;
    return 0xFFFD;
  }
  at += static_cast<std::size_t>(length);
  return letter;
}

Glyphs::Glyphs(const Drawing& drawing, std::string_view face) : face_(face) { Include(drawing); }

bool Glyphs::Wants(const Drawing& drawing) const {
  if (faceMissing_) return false;
  for (const Drawing::Shape& shape : drawing.Shapes()) {
    if (shape.kind != Drawing::Kind::Text) continue;
    const std::string_view text = drawing.TextAt(shape.first).characters;
    for (std::size_t at = 0; at < text.size();) {
      const char32_t letter = NextLetter(text, at);
      if (letter < kTable ? table_.empty() || table_[letter] == -2 : !others_.contains(letter)) return true;
    }
  }
  return false;
}

void Glyphs::Include(const Drawing& drawing) {
  if (faceMissing_) return;
  // The letters the texts use that were not looked for yet.
  std::vector<char32_t> wanted;
  for (const Drawing::Shape& shape : drawing.Shapes()) {
    if (shape.kind != Drawing::Kind::Text) continue;
    const std::string_view text = drawing.TextAt(shape.first).characters;
    for (std::size_t at = 0; at < text.size();) {
      const char32_t letter = NextLetter(text, at);
      if (letter < kTable) {
        if (table_.empty()) table_.assign(kTable, -2);
        if (table_[letter] != -2) continue;
        table_[letter] = -1;
      } else if (!others_.emplace(letter, kNone).second) {
        continue;
      }
      wanted.push_back(letter);
    }
  }
  if (wanted.empty()) return;
  std::sort(wanted.begin(), wanted.end());
  const Library library(face_);
  if (!library.face) {
    faceMissing_ = true;
    return;
  }
  unitsPerEm_ = library.face->units_per_EM;
  for (const char32_t letter : wanted) {
    Glyph glyph;
    if (!LoadGlyph(library.face, letter, glyph)) continue;
    if (letter < kTable) {
      table_[letter] = static_cast<std::int32_t>(glyphs_.size());
    } else {
      others_[letter] = glyphs_.size();
    }
    if (!glyph.outline.empty()) {
      if (!hasReach_) reach_ = glyph.box;
      reach_ = {std::min(reach_.minX, glyph.box.minX), std::min(reach_.minY, glyph.box.minY),
                std::max(reach_.maxX, glyph.box.maxX), std::max(reach_.maxY, glyph.box.maxY)};
      hasReach_ = true;
    }
    forward_ = forward_ && glyph.advance >= 0.0;
    glyphs_.push_back(std::move(glyph));
  }
}

std::string TextFaceFile() {
#ifdef QUERNEL_BUILT_IN_FACE
  return BuiltInFace();
#else
  const std::string path = FaceFilePath();
  if (path.empty()) return {};
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::string bytes(static_cast<std::size_t>(std::max<std::streamoff>(0, in.tellg())), '\0');
  in.seekg(0);
  if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) bytes.clear();
  return bytes;
#endif
}

const Glyphs::Glyph* Glyphs::Find(char32_t letter) const {
  if (letter < kTable) {
    const std::int32_t at = letter < table_.size() ? table_[letter] : -1;
    return at < 0 ? nullptr : &glyphs_[static_cast<std::size_t>(at)];
  }
  auto found = others_.find(letter);
  return found == others_.end() || found->second == kNone ? nullptr : &glyphs_[found->second];
}

bool ReadFaceBounds(std::string_view face, FaceBounds& bounds) {
  const Library library(face);
  if (!library.face) return false;
  const FT_BBox& box = library.face->bbox;
  bounds = {static_cast<double>(library.face->units_per_EM),
            {static_cast<double>(box.xMin), static_cast<double>(box.yMin), static_cast<double>(box.xMax),
             static_cast<double>(box.yMax)},
            static_cast<double>(library.face->max_advance_width)};
  return bounds.unitsPerEm > 0.0;
}

OpenBlocks::OpenBlocks(int width, int height)
    : rows_((std::max(0, height) + RasterCanvas::kBlockSide - 1) / RasterCanvas::kBlockSide),
      columns_((std::max(0, width) + RasterCanvas::kBlockSide - 1) / RasterCanvas::kBlockSide),
      words_((columns_ + 63) / 64),
      bits_(std::make_unique<std::atomic<std::uint64_t>[]>(static_cast<std::size_t>(rows_) * words_)) {
  for (int r = 0; r < rows_; ++r) {
    for (int w = 0; w < words_; ++w) {
      const int inWord = std::min(64, columns_ - w * 64);
      bits_[static_cast<std::size_t>(r) * words_ + w].store(
          inWord == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << inWord) - 1, std::memory_order_relaxed);
    }
  }
}

bool OpenBlocks::Open(int firstRow, int lastRow, int left, int right) const {
  for (int r = firstRow; r <= lastRow; ++r) {
    const std::atomic<std::uint64_t>* bits = bits_.get() + static_cast<std::size_t>(r) * words_;
    for (int w = left / 64; w <= right / 64; ++w) {
      std::uint64_t mask = ~std::uint64_t{0};
      if (w == left / 64) mask &= ~std::uint64_t{0} << (left % 64);
      if (w == right / 64 && right % 64 != 63) mask &= (std::uint64_t{1} << (right % 64 + 1)) - 1;
      if (bits[w].load(std::memory_order_relaxed) & mask) return true;
    }
  }
  return false;
}

void OpenBlocks::ClosedSums(std::vector<std::uint32_t>& sums) const {
  const std::size_t stride = static_cast<std::size_t>(columns_) + 1;
  sums.assign(stride * (static_cast<std::size_t>(rows_) + 1), 0);
  for (int r = 0; r < rows_; ++r) {
    const std::atomic<std::uint64_t>* bits = bits_.get() + static_cast<std::size_t>(r) * words_;
    std::uint32_t* above = sums.data() + static_cast<std::size_t>(r) * stride;
    std::uint32_t* here = above + stride;
    std::uint32_t inRow = 0;
    for (int w = 0; w < words_; ++w) {
      const std::uint64_t word = bits[w].load(std::memory_order_relaxed);
      for (int c = w * 64; c < std::min(columns_, (w + 1) * 64); ++c) {
        inRow += (word >> (c % 64) & 1) == 0;
        here[c + 1] = above[c + 1] + inRow;
      }
    }
  }
}

void OpenBlocks::CloseOpaque(const Pixels& pixels) {
  constexpr int kSide = RasterCanvas::kBlockSide;
  for (int r = 0; r < rows_; ++r) {
    for (int c = 0; c < columns_; ++c) {
      bool opaque = true;
      for (int y = r * kSide; opaque && y < std::min(pixels.height, (r + 1) * kSide); ++y) {
        const std::uint32_t* row = pixels.Row(y);
        for (int x = c * kSide; opaque && x < std::min(pixels.width, (c + 1) * kSide); ++x)
          opaque = row[x] >> 24 == 255;
      }
      if (opaque) Close(r, c);
    }
  }
}

RasterCanvas::RasterCanvas(Pixels& pixels, const PixelView& view, const Glyphs& glyphs, int top, int bottom,
                           OpenBlocks* shared)
    : pixels_(pixels), view_(view), glyphs_(glyphs), top_(top), bottom_(bottom), shared_(shared) {
  coverage_.Reset(pixels_.width, top_, bottom_);
  columns_ = (pixels_.width + kBlockSide - 1) / kBlockSide;
  const int rows = std::max(0, (bottom_ - top_ + kBlockSide - 1) / kBlockSide);
  words_ = (columns_ + 63) / 64;
  open_.assign(static_cast<std::size_t>(columns_) * rows, 0);
  reached_.resize(static_cast<std::size_t>(rows));
  openBits_.assign(static_cast<std::size_t>(words_) * rows, 0);
  // What is painted already counts: a canvas may go on where another left off.
  for (int y = top_; y < bottom_; ++y) {
    const std::uint32_t* row = pixels_.Row(y);
    std::uint8_t* open = open_.data() + static_cast<std::size_t>((y - top_) / kBlockSide) * columns_;
    for (int x = 0; x < pixels_.width; ++x) open[x / kBlockSide] += row[x] >> 24 != 255;
  }
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns_; ++c) {
      if (open_[static_cast<std::size_t>(r) * columns_ + c] > 0)
        openBits_[static_cast<std::size_t>(r) * words_ + c / 64] |= std::uint64_t{1} << (c % 64);
    }
  }
}

namespace {

// The extent [left, right] grown by the edge from p to q within the slab
// ya..yb: its end q where q lies in the slab, and where it crosses the
// slab's top and bottom.
void WidenToEdge(Point p, Point q, double ya, double yb, double& left, double& right) {
  if (q.y >= ya && q.y <= yb) {
    left = std::min(left, q.x);
    right = std::max(right, q.x);
  }
  for (const double y : {ya, yb}) {
    if ((p.y < y) != (q.y < y)) {
      const double x = p.x + (q.x - p.x) * ((y - p.y) / (q.y - p.y));
      left = std::min(left, x);
      right = std::max(right, x);
    }
  }
}

}  // namespace

bool RasterCanvas::Reaches(std::span<const Point> outline, bool rows) {
  double low = INFINITY, high = -INFINITY;
  for (const Point& p : outline) {
    low = std::min(low, p.y);
    high = std::max(high, p.y);
  }
  // A pixel more each way: an edge smooths into the next pixel.
  low = std::max(low - 1.0, static_cast<double>(top_));
  high = std::min(high + 1.0, bottom_ - 0.5);
  if (!(low <= high)) return false;  // outside the band, or not finite
  const int firstRow = static_cast<int>(low - top_) / kBlockSide;
  const int lastRow = static_cast<int>(high - top_) / kBlockSide;
  bool any = false;
  reachedFirst_ = firstRow;
  reachedLast_ = lastRow;
  if (outline.size() <= kFewPoints) {
    // A few points (a face, a letter's box): each row takes them all.
    for (int r = firstRow; r <= lastRow; ++r) {
      // The outline's extent through the row of blocks, a pixel taller each
      // way: its points inside, and where its edges cross the row's edges.
      const double ya = top_ + r * kBlockSide - 1.0, yb = ya + kBlockSide + 2.0;
      double left = INFINITY, right = -INFINITY;
      Point p = outline.back();
      for (const Point& q : outline) {
        WidenToEdge(p, q, ya, yb, left, right);
        p = q;
      }
      const bool reaches = RowReaches(r, left, right);
      if (!rows && reaches) return true;
      reached_[static_cast<std::size_t>(r)] = reaches;
      any = any || reaches;
    }
    return any;
  }
  // Many: the same extents, each edge visiting only the rows it meets.
  const std::size_t count = static_cast<std::size_t>(lastRow - firstRow + 1);
  rowLeft_.assign(count, INFINITY);
  rowRight_.assign(count, -INFINITY);
  const auto slab = [&](int r) { return top_ + r * kBlockSide - 1.0; };  // its top; its bottom kBlockSide + 2 below
  Point p = outline.back();
  for (const Point& q : outline) {
    const double lo = std::min(p.y, q.y), hi = std::max(p.y, q.y);
    // A row more each way than it meets, for the rounding; within the band's rows.
    const auto row = [&](double y) {
      return static_cast<int>(std::clamp(std::floor(y / kBlockSide), firstRow - 1.0, lastRow + 1.0));
    };
    const int r0 = std::max(firstRow, row(lo - top_ - kBlockSide - 1.0));
    const int r1 = std::min(lastRow, row(hi - top_ + 1.0) + 1);
    for (int r = r0; r <= r1; ++r) {
      const double ya = slab(r), yb = ya + kBlockSide + 2.0;
      WidenToEdge(p, q, ya, yb, rowLeft_[static_cast<std::size_t>(r - firstRow)],
                  rowRight_[static_cast<std::size_t>(r - firstRow)]);
    }
    p = q;
  }
  for (int r = firstRow; r <= lastRow; ++r) {
    const bool reaches = RowReaches(r, rowLeft_[static_cast<std::size_t>(r - firstRow)],
                                    rowRight_[static_cast<std::size_t>(r - firstRow)]);
    if (!rows && reaches) return true;
    reached_[static_cast<std::size_t>(r)] = reaches;
    any = any || reaches;
  }
  return any;
}

// Any open block in row r of blocks between left and right, a pixel wider each way.
bool RasterCanvas::RowReaches(int r, double left, double right) const {
  if (!(right >= -1.0 && left < pixels_.width + 1.0)) return false;
  const int c0 = left < 1.0 ? 0 : std::min(columns_ - 1, static_cast<int>(left - 1.0) / kBlockSide);
  const int c1 =
      right + 1.0 >= pixels_.width ? columns_ - 1 : static_cast<int>(std::max(0.0, right + 1.0)) / kBlockSide;
  return Open(r, r, c0, c1);
}

bool RasterCanvas::Open(int firstRow, int lastRow, int left, int right) const {
  for (int r = firstRow; r <= lastRow; ++r) {
    const std::uint64_t* bits = openBits_.data() + static_cast<std::size_t>(r) * words_;
    for (int w = left / 64; w <= right / 64; ++w) {
      std::uint64_t mask = ~std::uint64_t{0};
      if (w == left / 64) mask &= ~std::uint64_t{0} << (left % 64);
      if (w == right / 64 && right % 64 != 63) mask &= (std::uint64_t{1} << (right % 64 + 1)) - 1;
      if (bits[w] & mask) return true;
    }
  }
  return false;
}

void RasterCanvas::Opaque(int x, int y) {
  const int r = (y - top_) / kBlockSide, c = x / kBlockSide;
  if (--open_[static_cast<std::size_t>(r) * columns_ + c] == 0) {
    openBits_[static_cast<std::size_t>(r) * words_ + c / 64] &= ~(std::uint64_t{1} << (c % 64));
    if (shared_) shared_->Close(top_ / kBlockSide + r, c);
  }
}

// Lays a ring of pixels into the cover, if it may reach a pixel still open;
// a ring with a point that is not finite is left out whole, as its edges
// would no longer close.
bool RasterCanvas::InOnePixel(std::span<const Point> points) {
  const double x = std::floor(points.front().x), y = std::floor(points.front().y);
  for (const Point& p : points) {
    if (std::floor(p.x) != x || std::floor(p.y) != y) return false;
  }
  return true;
}

void RasterCanvas::Outline(std::span<const Point> ring) {
  for (const Point& p : ring) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
  }
  // A ring within one pixel adds nothing there but its area, and nothing
  // elsewhere: the sum of what its edges would add, found at once. In a
  // small picture most rings are such.
  if (InOnePixel(ring)) {
    const double x = std::floor(ring.front().x), y = std::floor(ring.front().y);
    if (!(x >= 0.0 && x < pixels_.width && y >= top_ && y < bottom_)) return;
    const auto px = static_cast<int>(x), py = static_cast<int>(y);
    if (pixels_.Row(py)[px] >> 24 == 255) return;
    double twice = 0.0;
    Point previous = ring.back();
    for (const Point& here : ring) {
      twice += (here.y - previous.y) * (previous.x + here.x);
      previous = here;
    }
    coverage_.Area(px, py, -0.5 * twice);
    return;
  }
  if (!Reaches(ring)) return;
  // Only the rows of blocks it reaches: in a row of pixels a closed ring
  // covers nothing beyond its own extent there, so in rows where that is
  // all opaque it may be left out.
  for (int r = reachedFirst_; r <= reachedLast_;) {
    if (!reached_[static_cast<std::size_t>(r)]) {
      ++r;
      continue;
    }
    const int first = r;
    while (r <= reachedLast_ && reached_[static_cast<std::size_t>(r)]) ++r;
    const bool whole = first == reachedFirst_ && r > reachedLast_;
    const int low = whole ? top_ : top_ + first * kBlockSide;
    const int high = whole ? bottom_ : top_ + r * kBlockSide;
    Point previous = ring.back();
    for (const Point& here : ring) {
      coverage_.Edge(previous.x, previous.y, here.x, here.y, low, high);
      previous = here;
    }
  }
}

void RasterCanvas::Ring(std::span<const Point> ring) {
  if (ring.size() < 2) return;
  points_.clear();
  for (const Point& p : ring) points_.push_back(view_.ToPixel(p));
  Outline(points_);
}

void RasterCanvas::Fill(std::span<const std::span<const Point>> rings, Rgb colour) {
  for (const auto& ring : rings) Ring(ring);
  Lay(colour);
}

namespace {

struct Direction {
  double x, y;  // a unit vector
};

Direction Along(Point a, Point b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double length = std::sqrt(dx * dx + dy * dy);
  return {dx / length, dy / length};
}

// Half a pixel to the left of a direction.
Point Left(Direction d) { return {-d.y * 0.5, d.x * 0.5}; }

// Where the sides of two bands half a pixel wide meet at a joint: half a
// pixel to the left of both directions; false where the turn is so sharp
// that the point would lie far out.
bool Miter(Direction before, Direction after, Point& offset) {
  const double cosine = before.x * after.x + before.y * after.y;  // of the turn
  if (1.0 + cosine < 0.5) return false;
  const double scale = 0.5 / (1.0 + cosine);
  offset = {(-before.y - after.y) * scale, (before.x + after.x) * scale};
  return true;
}

}  // namespace

// A line a pixel wide: a band along each segment, the bands mitered where
// they meet so that they neither overlap nor leave a gap, and half a pixel
// past the line's two ends.
void RasterCanvas::Hairline(std::span<const Point> points, bool closed, Rgb colour) {
  line_.clear();
  for (const Point& p : points) {
    const Point q = view_.ToPixel(p);
    if (line_.empty() || !(q == line_.back())) line_.push_back(q);
  }
  if (closed && line_.size() > 1 && line_.front() == line_.back()) line_.pop_back();
  if (line_.empty()) return;
  if (line_.size() == 1) {  // a point: a dot of a pixel
    const Point& p = line_.front();
    const Point dot[4] = {
        {p.x - 0.5, p.y - 0.5}, {p.x + 0.5, p.y - 0.5}, {p.x + 0.5, p.y + 0.5}, {p.x - 0.5, p.y + 0.5}};
    Outline(dot);
    Lay(colour);
    return;
  }
  closed = closed && line_.size() > 2;
  const std::size_t n = line_.size();
  const std::size_t segments = closed ? n : n - 1;
  const auto at = [&](std::size_t i) { return line_[i % n]; };
  for (std::size_t k = 0; k < segments; ++k) {
    const Point a = at(k), b = at(k + 1);
    const Direction d = Along(a, b);
    const Point side = Left(d);
    Point start = side, end = side;
    Point from = a, to = b;
    if (closed || k > 0) {
      Miter(Along(at(k + n - 1), a), d, start);
    } else {
      from = {a.x - d.x * 0.5, a.y - d.y * 0.5};
    }
    if (closed || k + 1 < segments) {
      Miter(d, Along(b, at(k + 2)), end);
    } else {
      to = {b.x + d.x * 0.5, b.y + d.y * 0.5};
    }
    const Point band[4] = {{from.x + start.x, from.y + start.y},
                           {to.x + end.x, to.y + end.y},
                           {to.x - end.x, to.y - end.y},
                           {from.x - start.x, from.y - start.y}};
    Outline(band);
  }
  Lay(colour);
}

namespace {

// The face's units of a text's letters to pixels: its size, the style's
// width, the rotation, then the view. False where there is nothing to draw.
struct Placement {
  double ux, uy;  // a unit along the baseline
  double vx, vy;  // a unit up the letters
  Point origin;
  Point At(double u, double v) const { return {origin.x + u * ux + v * vx, origin.y + u * uy + v * vy}; }
};

bool Place(const Text& text, const PixelView& view, const Glyphs& glyphs, Placement& placement) {
  if (!glyphs.Loaded() || !(text.height > 0.0) || !std::isfinite(text.height)) return false;
  const double unit = text.height / kCapitalHeight / glyphs.UnitsPerEm() * view.scale;
  const double angle = text.rotation * std::numbers::pi / 180.0;
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  placement = {text.widthFactor * unit * c, -text.widthFactor * unit * s, -unit * s, -unit * c,
               view.ToPixel(text.at)};
  return std::isfinite(placement.ux + placement.uy + placement.vx + placement.vy + placement.origin.x +
                       placement.origin.y);
}

}  // namespace

bool TextBox(const Text& text, const PixelView& view, const Glyphs& glyphs, Box& box) {
  Placement place;
  if (!Place(text, view, glyphs, place)) return false;
  // The letters' boxes, each from its pen, in the face's units.
  double pen = 0.0, left = INFINITY, right = -INFINITY, low = INFINITY, high = -INFINITY;
  for (std::size_t at = 0; at < text.characters.size();) {
    const Glyphs::Glyph* glyph = glyphs.Find(NextLetter(text.characters, at));
    if (!glyph) continue;
    if (!glyph->outline.empty()) {
      left = std::min(left, pen + glyph->box.minX);
      right = std::max(right, pen + glyph->box.maxX);
      low = std::min(low, glyph->box.minY);
      high = std::max(high, glyph->box.maxY);
    }
    pen += glyph->advance;
  }
  if (!(left <= right)) return false;
  box = {INFINITY, INFINITY, -INFINITY, -INFINITY};
  for (const Point corner :
       {place.At(left, low), place.At(right, low), place.At(left, high), place.At(right, high)}) {
    box.minX = std::min(box.minX, corner.x);
    box.maxX = std::max(box.maxX, corner.x);
    box.minY = std::min(box.minY, corner.y);
    box.maxY = std::max(box.maxY, corner.y);
  }
  return true;
}

bool TextReach(const Text& text, std::size_t letters, const PixelView& view, const FaceBounds& face, Box& box) {
  if (!(face.unitsPerEm > 0.0) || !(text.height > 0.0) || !std::isfinite(text.height)) return false;
  // As Place() sets it up, for that face.
  const double unit = text.height / kCapitalHeight / face.unitsPerEm * view.scale;
  const double angle = text.rotation * std::numbers::pi / 180.0;
  const double c = std::cos(angle), s = std::sin(angle);
  const Placement place{text.widthFactor * unit * c, -text.widthFactor * unit * s, -unit * s, -unit * c,
                        view.ToPixel(text.at)};
  if (!std::isfinite(place.ux + place.uy + place.vx + place.vy + place.origin.x + place.origin.y)) return false;
  // Each letter's pen lies within the widest advance of the one before.
  const double left = std::min(0.0, face.box.minX);
  const double right = static_cast<double>(letters) * std::max(0.0, face.advance) + std::max(0.0, face.box.maxX);
  box = {INFINITY, INFINITY, -INFINITY, -INFINITY};
  for (const Point corner : {place.At(left, face.box.minY), place.At(right, face.box.minY),
                             place.At(left, face.box.maxY), place.At(right, face.box.maxY)}) {
    box.minX = std::min(box.minX, corner.x);
    box.maxX = std::max(box.maxX, corner.x);
    box.minY = std::min(box.minY, corner.y);
    box.maxY = std::max(box.maxY, corner.y);
  }
  return std::isfinite(box.minX) && std::isfinite(box.maxX) && std::isfinite(box.minY) && std::isfinite(box.maxY);
}

void RasterCanvas::DrawText(const Text& text, Rgb colour) {
  Placement place;
  if (!Place(text, view_, glyphs_, place)) return;
  // Pixels to the face's unit, along the longer of the letters' two ways.
  const double unit = std::max(std::sqrt(place.ux * place.ux + place.uy * place.uy),
                               std::sqrt(place.vx * place.vx + place.vy * place.vy));
  const int size = FlatSize(unit);
  // Where any letter's outline reaches from its pen, in pixels: once the pen
  // has passed the band's edge that far, the rest of the text lies beyond it.
  Box from{INFINITY, INFINITY, -INFINITY, -INFINITY};
  if (const Box* reach = glyphs_.Reach()) {
    for (const Point corner : {Point{reach->minX, reach->minY}, Point{reach->maxX, reach->minY},
                               Point{reach->minX, reach->maxY}, Point{reach->maxX, reach->maxY}}) {
      const double x = corner.x * place.ux + corner.y * place.vx, y = corner.x * place.uy + corner.y * place.vy;
      from = {std::min(from.minX, x), std::min(from.minY, y), std::max(from.maxX, x), std::max(from.maxY, y)};
    }
  }
  const auto beyond = [&](double pen) {
    const double x = place.origin.x + pen * place.ux, y = place.origin.y + pen * place.uy;
    return (place.ux > 0.0 && x + from.minX > pixels_.width + 1.0) || (place.ux < 0.0 && x + from.maxX < -1.0) ||
           (place.uy > 0.0 && y + from.minY > bottom_ + 1.0) || (place.uy < 0.0 && y + from.maxY < top_ - 1.0);
  };
  double pen = 0.0;
  for (std::size_t next = 0; next < text.characters.size();) {
    if (glyphs_.Forward() && beyond(pen)) break;
    const Glyphs::Glyph* glyph = glyphs_.Find(NextLetter(text.characters, next));
    if (!glyph) continue;
    const auto at = [&](Point p) { return place.At(pen + p.x, p.y); };
    // A letter whose box reaches nothing open is not drawn.
    const Point corners[4] = {at({glyph->box.minX, glyph->box.minY}), at({glyph->box.maxX, glyph->box.minY}),
                              at({glyph->box.maxX, glyph->box.maxY}), at({glyph->box.minX, glyph->box.maxY})};
    if (!glyph->outline.empty() && InOnePixel(corners)) {
      // A letter within one pixel: its area there, as its contours' edges
      // would add it.
      const double x = std::floor(corners[0].x), y = std::floor(corners[0].y);
      if (x >= 0.0 && x < pixels_.width && y >= top_ && y < bottom_ &&
          pixels_.Row(static_cast<int>(y))[static_cast<int>(x)] >> 24 != 255) {
        const FlatLetter& letter = Flat(*glyph, size);
        // Areas in the face's units times what the placement makes of a unit square.
        const double scale = place.ux * place.vy - place.uy * place.vx;
        coverage_.Area(static_cast<int>(x), static_cast<int>(y), -0.5 * letter.twiceArea * scale);
      }
    } else if (!glyph->outline.empty() && Reaches(corners, false)) {
      const FlatLetter& letter = Flat(*glyph, size);
      std::uint32_t from = 0;
      for (const std::uint32_t end : letter.ends) {
        if (unit < kSmallLetter && Speck(letter, from, end, at)) {
          from = end;
          continue;
        }
        Point last = at(letter.points[end - 1]);
        for (std::uint32_t k = from; k < end; ++k) {
          const Point p = at(letter.points[k]);
          coverage_.Edge(last.x, last.y, p.x, p.y);
          last = p;
        }
        from = end;
      }
    }
    pen += glyph->advance;
  }
  Lay(colour);
}

// A contour within one pixel adds nothing there but its area: the sum of
// what its edges would add, found at once.
template <class Place>
bool RasterCanvas::Speck(const FlatLetter& letter, std::uint32_t from, std::uint32_t end, const Place& at) {
  const Point first = at(letter.points[from]);
  const double x = std::floor(first.x), y = std::floor(first.y);
  if (!(x >= 0.0 && x < pixels_.width && y >= top_ && y < bottom_)) return false;
  double twice = 0.0;
  Point previous = at(letter.points[end - 1]);
  for (std::uint32_t k = from; k < end; ++k) {
    const Point here = at(letter.points[k]);
    if (std::floor(here.x) != x || std::floor(here.y) != y) return false;
    twice += (here.y - previous.y) * (previous.x + here.x);
    previous = here;
  }
  coverage_.Area(static_cast<int>(x), static_cast<int>(y), -0.5 * twice);
  return true;
}

int RasterCanvas::FlatSize(double unit) {
  return std::clamp(static_cast<int>(std::ceil(std::log2(unit))), -200, 200);
}

const RasterCanvas::FlatLetter& RasterCanvas::Flat(const Glyphs::Glyph& glyph, int size) {
  // A text's letters are all of one size, and most repeat a few letters.
  for (const RecentLetter& recent : recent_) {
    if (recent.glyph == &glyph && recent.size == size && recent.letter) return *recent.letter;
  }
  const FlatLetter& letter = MakeFlat(glyph, size);
  recent_[nextRecent_] = {&glyph, size, &letter};
  nextRecent_ = (nextRecent_ + 1) % recent_.size();
  return letter;
}

const RasterCanvas::FlatLetter& RasterCanvas::MakeFlat(const Glyphs::Glyph& glyph, int size) {
  auto [found, made] = flat_.try_emplace(FlatKey{&glyph, size});
  FlatLetter& letter = found->second;
  if (!made) return letter;
  // The flatness in the face's units, for the largest size of the power of two.
  const double tolerance = kFlatness / std::ldexp(1.0, size);
  const auto pieces = [&](double dx, double dy, double factor) {
    const double stray = factor * std::sqrt(dx * dx + dy * dy);
    return std::clamp(static_cast<int>(std::ceil(std::sqrt(stray / tolerance))), 1, 64);
  };
  std::size_t contour = 0;
  const auto close = [&] {
    if (letter.points.size() > contour && letter.points.back() == letter.points[contour]) letter.points.pop_back();
    if (letter.points.size() - contour < 3) {
      letter.points.resize(contour);  // covers nothing
    } else {
      letter.ends.push_back(static_cast<std::uint32_t>(letter.points.size()));
    }
    contour = letter.points.size();
  };
  Point last;
  bool open = false;
  for (const Glyphs::Segment& segment : glyph.outline) {
    const Point to = segment.to;
    if (segment.kind == Glyphs::Segment::Move) {
      if (open) close();
      letter.points.push_back(to);
      last = to;
      open = true;
      continue;
    }
    const Point from = last, a = segment.a, b = segment.b;
    int n = 1;
    if (segment.kind == Glyphs::Segment::Conic) {
      n = pieces(from.x - 2 * a.x + to.x, from.y - 2 * a.y + to.y, 0.25);
    } else if (segment.kind == Glyphs::Segment::Cubic) {
      const double d1x = from.x - 2 * a.x + b.x, d1y = from.y - 2 * a.y + b.y;
      const double d2x = a.x - 2 * b.x + to.x, d2y = a.y - 2 * b.y + to.y;
      n = d1x * d1x + d1y * d1y > d2x * d2x + d2y * d2y ? pieces(d1x, d1y, 0.75) : pieces(d2x, d2y, 0.75);
    }
    for (int k = 1; k <= n; ++k) {
      const double t = static_cast<double>(k) / n, r = 1.0 - t;
      Point p = to;
      if (k < n && segment.kind == Glyphs::Segment::Conic) {
        p = {r * r * from.x + 2 * r * t * a.x + t * t * to.x, r * r * from.y + 2 * r * t * a.y + t * t * to.y};
      } else if (k < n && segment.kind == Glyphs::Segment::Cubic) {
        p = {r * r * r * from.x + 3 * r * r * t * a.x + 3 * r * t * t * b.x + t * t * t * to.x,
             r * r * r * from.y + 3 * r * r * t * a.y + 3 * r * t * t * b.y + t * t * t * to.y};
      }
      letter.points.push_back(p);
    }
    last = to;
  }
  if (open) close();
  std::uint32_t from = 0;
  for (const std::uint32_t end : letter.ends) {
    Point previous = letter.points[end - 1];
    for (std::uint32_t k = from; k < end; ++k) {
      const Point here = letter.points[k];
      letter.twiceArea += (here.y - previous.y) * (previous.x + here.x);
      previous = here;
    }
    from = end;
  }
  return letter;
}

// The covered pixels, the colour laid under what they show.
void RasterCanvas::Lay(Rgb colour) {
  if (coverage_.Empty()) return;
  coverage_.Sweep([&](int y, int x, int count, int alpha) {
    std::uint32_t* p = pixels_.Row(y) + x;
    for (int k = 0; k < count; ++k) {
      const std::uint32_t d = p[k];
      const std::uint32_t a = d >> 24;
      if (a == 255) continue;
      // Under, in bytes: what still shows through takes the ink times its cover.
      const std::uint32_t through = Times(255 - a, static_cast<std::uint32_t>(alpha));
      const std::uint32_t na = a + through;
      const std::uint32_t r = ((d >> 16) & 0xFF) + Times(colour.r, through);
      const std::uint32_t g = ((d >> 8) & 0xFF) + Times(colour.g, through);
      const std::uint32_t b = (d & 0xFF) + Times(colour.b, through);
      p[k] = na << 24 | r << 16 | g << 8 | b;
      if (na == 255) Opaque(x + k, y);
    }
  });
}

}  // namespace quernel::draw

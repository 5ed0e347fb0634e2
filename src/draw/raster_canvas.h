// A canvas that paints pixels itself: each shape's outline through the scan
// converter (coverage.h), laid under what is painted already (see
// RasterCanvas). Letters are the outlines of DejaVu Sans (or Liberation
// Sans), read by FreeType.
//
// A canvas paints one band of a picture's rows: bands of one picture can be
// painted on threads of their own, each with its own canvas.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "draw/coverage.h"
#include "draw/drawing.h"

namespace quernel::draw {

// The drawing's millimetres on a picture's pixels: x to the right, y down.
struct PixelView {
  double scale = 1.0;  // pixels per millimetre
  double minX = 0.0;   // the left edge of the view, millimetres
  double maxY = 0.0;   // its top edge
  int width = 0;       // pixels
  int height = 0;

  Point ToPixel(Point p) const { return {(p.x - minX) * scale, (maxY - p.y) * scale}; }
};

// Pixels as 0xAARRGGBB, the colours multiplied by their alpha.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> data;
  std::uint32_t* Row(int y) { return data.data() + static_cast<std::size_t>(y) * width; }
  const std::uint32_t* Row(int y) const { return data.data() + static_cast<std::size_t>(y) * width; }
};

// The letters of a drawing's texts, read once from the face's file for all
// canvases. Without a face file, texts are not drawn.
class Glyphs {
 public:
  // The outline of one letter in the face's units, y up, from the pen.
  struct Segment {
    enum Kind : std::uint8_t { Move, Line, Conic, Cubic } kind;
    Point a, b, to;  // the controls of a curve, and where the segment ends
  };
  struct Glyph {
    std::uint32_t index = 0;  // in the face: 0 is the glyph of letters it has none of
    double advance = 0.0;
    Box box;  // of the outline
    std::vector<Segment> outline;
  };

  // The letters of every text of the drawing, from the bytes of a face file
  // where face holds them (which must outlive this), else from the face's file.
  explicit Glyphs(const Drawing& drawing, std::string_view face = {});
  // None yet: the letters come with the drawings Include() is given.
  explicit Glyphs(std::string_view face = {}) : face_(face) {}
  // The letters of the drawing's texts that were not looked for before: a
  // picture painted drawing by drawing reads each letter once.
  void Include(const Drawing& drawing);
  // Whether the drawing's texts hold a letter not looked for yet.
  bool Wants(const Drawing& drawing) const;
  bool Loaded() const { return unitsPerEm_ > 0.0; }
  double UnitsPerEm() const { return unitsPerEm_; }
  // A letter of the drawing's texts; nullptr where the face has none. Its
  // address stays while this lasts.
  const Glyph* Find(char32_t letter) const;
  // The box that the outline of every letter read lies in, from its pen;
  // nullptr before any. And whether no letter's advance is backwards.
  const Box* Reach() const { return hasReach_ ? &reach_ : nullptr; }
  bool Forward() const { return forward_; }

 private:
  static constexpr char32_t kTable = 0x10000;
  static constexpr std::size_t kNone = ~std::size_t{0};
  std::string_view face_;
  bool faceMissing_ = false;  // looked for once, and not found
  double unitsPerEm_ = 0.0;
  std::deque<Glyph> glyphs_;
  std::vector<std::int32_t>
      table_;  // of the first kTable letters: the glyph's place, -1 none, -2 not looked for
  std::unordered_map<char32_t, std::size_t> others_;  // kNone: looked for, not in the face
  Box reach_;
  bool hasReach_ = false;
  bool forward_ = true;
};

// The bytes of the face file that Glyphs reads; empty where there is none.
std::string TextFaceFile();

// The letter of UTF-8 text that starts at byte `at`, moving `at` past it;
// a byte that starts no letter stands for U+FFFD.
char32_t NextLetter(std::string_view text, std::size_t& at);

// The box in pixels that a text's letters stay in; false for a text that is
// not drawn.
bool TextBox(const Text& text, const PixelView& view, const Glyphs& glyphs, Box& box);

// The bounds of every letter of a face, in its units: the box that all its
// outlines lie in and the widest advance. False where there is no face.
struct FaceBounds {
  double unitsPerEm = 0.0;
  Box box;
  double advance = 0.0;
};
bool ReadFaceBounds(std::string_view face, FaceBounds& bounds);

// The box in pixels that a text of that many letters stays in, whichever
// letters they are; false for a text that is not drawn.
bool TextReach(const Text& text, std::size_t letters, const PixelView& view, const FaceBounds& face, Box& box);

// Which blocks of a picture's pixels (RasterCanvas::kBlockSide a side) still
// hold a pixel that is not opaque: shared by the canvases that paint the
// picture's bands, which close them, and read on other threads meanwhile. A
// block once closed stays closed.
class OpenBlocks {
 public:
  OpenBlocks(int width, int height);
  int Rows() const { return rows_; }
  int Columns() const { return columns_; }
  void Close(int row, int column) {
    bits_[static_cast<std::size_t>(row) * words_ + column / 64].fetch_and(~(std::uint64_t{1} << (column % 64)),
                                                                          std::memory_order_relaxed);
    closes_.fetch_add(1, std::memory_order_relaxed);
  }
  // How often a block was closed: what was read of them is out of date
  // once this has changed.
  std::uint64_t Closes() const { return closes_.load(std::memory_order_relaxed); }
  // The closed blocks counted from the top left: sums[r * (Columns() + 1) + c]
  // holds those of rows [0, r) and columns [0, c).
  void ClosedSums(std::vector<std::uint32_t>& sums) const;
  // Whether any block in rows [firstRow, lastRow] and columns [left, right] is open.
  bool Open(int firstRow, int lastRow, int left, int right) const;
  // Closes the blocks whose pixels are all opaque: for pixels laid on
  // without a canvas.
  void CloseOpaque(const Pixels& pixels);

 private:
  int rows_ = 0;
  int columns_ = 0;
  int words_ = 0;
  std::unique_ptr<std::atomic<std::uint64_t>[]> bits_;
  std::atomic<std::uint64_t> closes_{0};
};

// A canvas takes the shapes last first, each laid under what it has painted
// already: a pixel that is opaque takes nothing more, and an outline that
// reaches no pixel still open is not drawn at all. A plot of many wide
// tracks covers each pixel many times over, and only the last few show.
// The picture is that of painting the shapes in order, each over the last.
class RasterCanvas final : public Canvas {
 public:
  // Paints rows [top, bottom) of the picture, under what its pixels hold
  // already: top a multiple of kBlockSide, so that the bands of a picture
  // share its blocks.
  // Blocks it makes opaque are closed in shared too, where given.
  RasterCanvas(Pixels& pixels, const PixelView& view, const Glyphs& glyphs, int top, int bottom,
               OpenBlocks* shared = nullptr);

  void Fill(std::span<const std::span<const Point>> rings, Rgb colour) override;
  void Hairline(std::span<const Point> points, bool closed, Rgb colour) override;
  void DrawText(const Text& text, Rgb colour) override;

  // The pixels' side of a block: what is still open is kept block by block.
  static constexpr int kBlockSide = 8;
  // Whether any block in rows [firstRow, lastRow] of the band's blocks and
  // columns [left, right] still has a pixel that is not opaque.
  bool Open(int firstRow, int lastRow, int left, int right) const;

 private:
  void Ring(std::span<const Point> ring);
  void Outline(std::span<const Point> ring);
  // A letter's outline flattened for unit pixels to the face's unit: its
  // chords stray from the curves by at most kFlatness pixels, so that a
  // small letter costs few edges. Made once for each letter and size, to
  // the next power of two of the size.
  struct FlatLetter {
    std::vector<Point> points;  // in the face's units
    std::vector<std::uint32_t> ends;  // of each contour in points
    double twiceArea = 0.0;           // of all contours, signed as Speck sums it
  };
  // Whether the points all lie within one pixel.
  static bool InOnePixel(std::span<const Point> points);
  // The power of two of a size (pixels to the face's unit), and the letter
  // flattened for it.
  static int FlatSize(double unit);
  const FlatLetter& Flat(const Glyphs::Glyph& glyph, int size);
  const FlatLetter& MakeFlat(const Glyphs::Glyph& glyph, int size);
  // A contour [from, end) of a letter that lies within one pixel, placed by
  // at(), as its area alone; false where it is not within one pixel.
  template <class Place>
  bool Speck(const FlatLetter& letter, std::uint32_t from, std::uint32_t end, const Place& at);
  void Lay(Rgb colour);
  // Whether the outline through these pixels (its edge smoothed a pixel
  // further) may reach a block that is still open; which rows of blocks it
  // reaches are left in reached_.
  bool Reaches(std::span<const Point> outline, bool rows = true);
  bool RowReaches(int row, double left, double right) const;
  void Opaque(int x, int y);

  Pixels& pixels_;
  PixelView view_;
  const Glyphs& glyphs_;
  int top_;
  int bottom_;
  OpenBlocks* shared_;
  Coverage coverage_;
  // Per block of the band: its pixels not yet opaque; per row of blocks,
  // one bit per block that still has some.
  int columns_ = 0;
  std::vector<std::uint8_t> open_;
  std::vector<std::uint64_t> openBits_;
  int words_ = 0;
  std::vector<Point> points_;
  std::vector<Point> line_;
  // The rows of blocks an outline reaches, [reachedFirst_, reachedLast_], of the band's.
  std::vector<std::uint8_t> reached_;
  std::vector<double> rowLeft_, rowRight_;  // an outline's extent through each row of blocks it spans
  int reachedFirst_ = 0;
  int reachedLast_ = -1;
  struct FlatKey {
    const Glyphs::Glyph* glyph;
    int size;  // the power of two of the pixels to the face's unit
    friend bool operator==(const FlatKey&, const FlatKey&) = default;
  };
  struct FlatHash {
    std::size_t operator()(const FlatKey& k) const {
      return std::hash<const void*>()(k.glyph) ^ static_cast<std::size_t>(k.size) * 0x9E3779B97F4A7C15u;
    }
  };
  std::unordered_map<FlatKey, FlatLetter, FlatHash> flat_;  // its letters stay where they are
  struct RecentLetter {
    const Glyphs::Glyph* glyph = nullptr;
    int size = 0;
    const FlatLetter* letter = nullptr;
  };
  std::array<RecentLetter, 4> recent_{};
  std::size_t nextRecent_ = 0;
};

// x * y / 255, rounded, for bytes.
inline std::uint32_t Times(std::uint32_t x, std::uint32_t y) {
  const std::uint32_t t = x * y + 128;
  return (t + (t >> 8)) >> 8;
}

// A painted pixel with the paper under it, where it is not opaque.
inline std::uint32_t OnPaper(std::uint32_t pixel, Rgb paper) {
  const std::uint32_t through = 255 - (pixel >> 24);
  if (through == 0) return pixel;
  const std::uint32_t r = ((pixel >> 16) & 0xFF) + Times(paper.r, through);
  const std::uint32_t g = ((pixel >> 8) & 0xFF) + Times(paper.g, through);
  const std::uint32_t b = (pixel & 0xFF) + Times(paper.b, through);
  return 0xFF000000u | r << 16 | g << 8 | b;
}

}  // namespace quernel::draw

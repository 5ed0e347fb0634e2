// A small builder of plot file images for inline test fixtures.
//
// Every call appends bytes at the end and returns the builder, so a fixture
// reads as the file does:
//
//   std::string plot = PlotBuilder()
//                          .Header(0, 0, 1000, 800, kUnitsInch, kEditorCards)
//                          .LayerEntry("TOP   ", 1)
//                          .CloseLayerTable()
//                          .LayerSelect(1)
//                          .Line(2, 0, 0, 100, 100)
//                          .Bytes();
//
// Coordinates are plot words given as int: 0..65535 as they stand, negative
// values as the word that stands for them (-1 gives FF FF, -5536 gives
// 30001 = 31 75). Words are written low byte first. Nothing is checked: a
// fixture may hold any bytes, tags inside data and truncated records included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace quernel::test {

inline constexpr std::uint8_t kUnitsInch = 0;
inline constexpr std::uint8_t kUnitsMillimetre = 3;
inline constexpr std::uint8_t kEditorCards = 1;  // PC-CARDS
inline constexpr std::uint8_t kEditorCaps = 0;   // PC-CAPS

struct Vertex {
  int x;
  int y;
};

class PlotBuilder {
 public:
  // --- raw material -------------------------------------------------------

  PlotBuilder& Byte(std::uint8_t b) {
    bytes_.push_back(static_cast<char>(b));
    return *this;
  }
  PlotBuilder& Raw(std::initializer_list<std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) Byte(b);
    return *this;
  }
  PlotBuilder& Raw(std::string_view bytes) {
    bytes_.append(bytes);
    return *this;
  }
  PlotBuilder& Zeros(std::size_t count) {
    bytes_.append(count, '\0');
    return *this;
  }
  // Pads with zero bytes up to the given length (nothing if already there).
  PlotBuilder& PadTo(std::size_t length) {
    if (bytes_.size() < length) Zeros(length - bytes_.size());
    return *this;
  }
  // A plot word (or any 16-bit word), low byte first; see the file comment.
  PlotBuilder& Word(int value) {
    const auto u = static_cast<std::uint16_t>(value & 0xFFFF);
    Byte(static_cast<std::uint8_t>(u & 0xFF));
    return Byte(static_cast<std::uint8_t>(u >> 8));
  }
  // A record tag: the kind byte and 80.
  PlotBuilder& Tag(std::uint8_t kind) { return Raw({kind, 0x80}); }

  // --- header and layer table ---------------------------------------------

  // The 20 header bytes: 4 unread, the four extents, units code, 1 unread,
  // editor code, 5 unread (unread bytes are zero).
  PlotBuilder& Header(int xmin, int ymin, int xmax, int ymax, std::uint8_t units, std::uint8_t editor) {
    Zeros(4).Word(xmin).Word(ymin).Word(xmax).Word(ymax);
    Byte(units).Byte(0).Byte(editor);
    return Zeros(5);
  }
  // One layer table entry of 8 bytes: the name's first six bytes (padded with
  // zero bytes when shorter), the layer number, 1 unread byte.
  PlotBuilder& LayerEntry(std::string_view name, std::uint8_t number) {
    std::string six(name.substr(0, 6));
    six.resize(6, '\0');
    Raw(six);
    return Byte(number).Byte(0);
  }
  // Closes the layer table: the 8 bytes of the entry that is not read, then
  // the tag A9 80. The table rule finds the tag 8 bytes after the last entry.
  // The converters see this A9 80 as a layer select record, whose offset 3 is
  // then the second byte of whatever is appended next.
  PlotBuilder& CloseLayerTable() { return Zeros(8).Tag(0xA9); }

  // --- drawing records ----------------------------------------------------

  // A9 80, 1 unread byte, layer number.
  PlotBuilder& LayerSelect(std::uint8_t layer) { return Tag(0xA9).Byte(0).Byte(layer); }

  // A8 80, unread, width, x1, y1, x2, y2.
  PlotBuilder& Line(std::uint8_t width, int x1, int y1, int x2, int y2) {
    return Tag(0xA8).Byte(0).Byte(width).Word(x1).Word(y1).Word(x2).Word(y2);
  }
  // A5 80 (or the second circle tag 7F 80), unread, width, cx, cy, r.
  PlotBuilder& Circle(std::uint8_t width, int cx, int cy, int r, std::uint8_t kind = 0xA5) {
    return Tag(kind).Byte(0).Byte(width).Word(cx).Word(cy).Word(r);
  }
  // 7A 80, unread, width, cx, cy, x1, y1, x2, y2.
  PlotBuilder& Arc(std::uint8_t width, int cx, int cy, int x1, int y1, int x2, int y2) {
    return Tag(0x7A).Byte(0).Byte(width).Word(cx).Word(cy).Word(x1).Word(y1).Word(x2).Word(y2);
  }
  // A7 80, unread, width, x1, y1, x2, y2.
  PlotBuilder& Rectangle(std::uint8_t width, int x1, int y1, int x2, int y2) {
    return Tag(0xA7).Byte(0).Byte(width).Word(x1).Word(y1).Word(x2).Word(y2);
  }
  // A6 80, unread, width, x1, y1, x2, y2.
  PlotBuilder& FilledRectangle(std::uint8_t width, int x1, int y1, int x2, int y2) {
    return Tag(0xA6).Byte(0).Byte(width).Word(x1).Word(y1).Word(x2).Word(y2);
  }
  // 95 80 and 10 more bytes: point records are counted, never converted.
  PlotBuilder& Point(int x, int y) { return Tag(0x95).Zeros(2).Word(x).Word(y).Zeros(4); }
  // A2 80, 2 unread, X, Y, rotation code, height word (unsigned), justification
  // code, the characters as they stand, and the ending zero byte unless
  // terminate is false.
  PlotBuilder& Text(int x, int y, std::uint8_t rotation, std::uint16_t height, std::uint8_t justification,
                    std::string_view chars, bool terminate = true) {
    Tag(0xA2).Zeros(2).Word(x).Word(y).Byte(rotation).Word(height).Byte(justification);
    Raw(chars);
    if (terminate) Byte(0);
    return *this;
  }
  // A3 80, unread, width, the first vertex, the listed vertices, then the
  // end mark endKind 80 (7E, 7F or 80), or no end mark when endKind is 0.
  PlotBuilder& Polygon(std::uint8_t width, Vertex first, std::initializer_list<Vertex> listed,
                       std::uint8_t endKind = 0x80) {
    return VertexRecord(0xA3, width, first, listed, endKind);
  }
  // 7E 80 and the layout of Polygon.
  PlotBuilder& Polyline(std::uint8_t width, Vertex first, std::initializer_list<Vertex> listed,
                        std::uint8_t endKind = 0x80) {
    return VertexRecord(0x7E, width, first, listed, endKind);
  }
  PlotBuilder& VertexRecord(std::uint8_t kind, std::uint8_t width, Vertex first,
                            std::initializer_list<Vertex> listed, std::uint8_t endKind) {
    Tag(kind).Byte(0).Byte(width).Word(first.x).Word(first.y);
    for (const Vertex& v : listed) Word(v.x).Word(v.y);
    if (endKind != 0) Tag(endKind);
    return *this;
  }

  // --- result -------------------------------------------------------------

  std::size_t size() const { return bytes_.size(); }
  const std::string& Bytes() const& { return bytes_; }
  std::string Bytes() && { return std::move(bytes_); }
  operator std::string() const& { return bytes_; }

 private:
  std::string bytes_;
};

}  // namespace quernel::test

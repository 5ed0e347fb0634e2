// The drawing made from DXF text: one entity per case with the outline it
// must give, the document read in pieces that end anywhere, and the SVG.
#include "draw/drawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "draw/dxf_reader.h"
#include "draw/svg_canvas.h"
#include "draw/trigonometry.h"

namespace quernel::draw {
namespace {

// Group pairs from "code value" lines, CR LF as the save path writes them.
std::string Groups(std::initializer_list<std::pair<int, std::string>> groups) {
  std::string out;
  for (const auto& [code, value] : groups) out += std::to_string(code) + "\r\n" + value + "\r\n";
  return out;
}

// A document with the layer table and the one style the save path writes
// (width factor as given), and the entities.
std::string Document(const std::string& entities, const std::string& widthFactor = "1.0") {
  return Groups({{0, "SECTION"}, {2, "TABLES"}, {0, "TABLE"},   {2, "LAYER"},      {70, "8"},
                 {0, "LAYER"},   {2, "TOP"},    {70, "0"},      {62, "90"},        {6, "CONTINUOUS"},
                 {0, "LAYER"},   {2, "Text"},   {70, "0"},      {62, "7"},         {6, "CONTINUOUS"},
                 {0, "ENDTAB"},  {0, "TABLE"},  {2, "STYLE"},   {70, "15"},        {0, "STYLE"},
                 {2, "ANT08"},   {70, "0"},     {40, "0.0"},    {41, widthFactor}, {50, "0.0"},
                 {0, "ENDTAB"},  {0, "ENDSEC"}, {0, "SECTION"}, {2, "ENTITIES"}}) +
         entities + Groups({{0, "ENDSEC"}, {0, "EOF"}});
}

Drawing Read(const std::string& document, std::size_t pieceSize = 0, bool utf8 = false) {
  Drawing drawing;
  DxfReader sink(drawing, utf8);
  if (pieceSize == 0) pieceSize = document.size();
  for (std::size_t at = 0; at < document.size(); at += pieceSize)
    sink.Take(std::string_view(document).substr(at, pieceSize));
  sink.Finish();
  return drawing;
}

std::string Polyline(const std::string& layer, const std::string& width,
                     std::initializer_list<std::pair<double, double>> points, const std::string& extra = "") {
  std::string out = Groups({{0, "POLYLINE"}, {8, layer}, {66, "1"}, {40, width}, {41, width}}) + extra;
  for (auto [x, y] : points)
    out += Groups({{0, "VERTEX"}, {8, layer}, {10, std::to_string(x)}, {20, std::to_string(y)}});
  return out + Groups({{0, "SEQEND"}});
}

using Ring = std::vector<Point>;

// The same ring, whichever point it starts at.
bool SameRing(std::span<const Point> got, const Ring& want) {
  if (got.size() != want.size()) return false;
  for (std::size_t start = 0; start < got.size(); ++start) {
    bool all = true;
    for (std::size_t k = 0; k < got.size() && all; ++k) {
      const Point& a = got[(start + k) % got.size()];
      all = std::abs(a.x - want[k].x) < 1e-9 && std::abs(a.y - want[k].y) < 1e-9;
    }
    if (all) return true;
  }
  return false;
}

bool AllAtRadius(std::span<const Point> ring, Point c, double low, double high) {
  for (const Point& p : ring) {
    double r = std::hypot(p.x - c.x, p.y - c.y);
    if (r < low - 1e-9 || r > high + 1e-9) return false;
  }
  return true;
}

// What a canvas that draws no arcs of its own is handed: each hairline's
// points, as the base canvas flattens circles and arcs.
class Flattening final : public Canvas {
 public:
  struct Line {
    std::vector<Point> points;
    bool closed;
  };
  std::vector<Line> lines;
  void Fill(std::span<const std::span<const Point>>, Rgb) override {}
  void Hairline(std::span<const Point> points, bool closed, Rgb) override {
    lines.push_back({{points.begin(), points.end()}, closed});
  }
  void DrawText(const Text&, Rgb) override {}
};

// The points of the drawing's one hairline, flattened.
std::vector<Point> Flattened(const Drawing& drawing) {
  Flattening canvas;
  Paint(drawing, canvas, Paper::White);
  return canvas.lines.size() == 1 ? canvas.lines[0].points : std::vector<Point>{};
}

struct GeometryCase {
  const char* name;
  std::string entities;
  Drawing::Kind kind;
  int colour;
  std::vector<Ring> rings;  // the exact outline, or empty where check says
  std::function<bool(const Drawing&)> check;
};

class Geometry : public testing::TestWithParam<GeometryCase> {};

TEST_P(Geometry, OneEntityGivesItsOutline) {
  const GeometryCase& c = GetParam();
  Drawing drawing = Read(Document(c.entities));
  ASSERT_EQ(drawing.Shapes().size(), 1u);
  const Drawing::Shape& shape = drawing.Shapes()[0];
  EXPECT_EQ(shape.kind, c.kind);
  EXPECT_EQ(shape.colour, c.colour);
  if (!c.rings.empty()) {
    ASSERT_EQ(shape.count, c.rings.size());
    for (std::size_t k = 0; k < c.rings.size(); ++k) {
      EXPECT_TRUE(SameRing(drawing.Ring(shape.first + k), c.rings[k])) << "ring " << k;
    }
  }
  if (c.check) {
    EXPECT_TRUE(c.check(drawing));
  }
}

const GeometryCase kGeometryCases[] = {
    {"WideLineIsItsRectangle",
     Polyline("TOP", "0.2", {{0, 0}, {10, 0}}),
     Drawing::Kind::Fill,
     90,
     {{{0, -0.1}, {10, -0.1}, {10, 0.1}, {0, 0.1}}},
     nullptr},
    {"WidthRunsFromStartToEnd",
     Groups({{0, "POLYLINE"},
             {8, "TOP"},
             {66, "1"},
             {40, "0.2"},
             {41, "0.2"},
             {0, "VERTEX"},
             {8, "TOP"},
             {10, "0"},
             {20, "0"},
             {40, "0.2"},
             {41, "0.6"},
             {0, "VERTEX"},
             {8, "TOP"},
             {10, "10"},
             {20, "0"},
             {0, "SEQEND"}}),
     Drawing::Kind::Fill,
     90,
     {{{0, -0.1}, {10, -0.3}, {10, 0.3}, {0, 0.1}}},
     nullptr},
    {"ZeroWidthIsAHairline",
     Polyline("TOP", "0", {{0, 0}, {10, 0}, {10, 5}}),
     Drawing::Kind::Hairline,
     90,
     {{{0, 0}, {10, 0}, {10, 5}}},
     nullptr},
    {"ClosedFlagClosesTheHairline",
     Polyline("TOP", "0", {{0, 0}, {10, 0}, {10, 5}}, Groups({{70, "1"}})),
     Drawing::Kind::ClosedHairline,
     90,
     {{{0, 0}, {10, 0}, {10, 5}, {0, 0}}},
     nullptr},
    // A square returning to its first vertex: every corner mitered, the
    // first one too, so the frame has no notch.
    {"ClosedSquareIsMiteredAllRound",
     Polyline("TOP", "2", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}),
     Drawing::Kind::Fill,
     90,
     {{{1, 1}, {-1, -1}, {11, -1}, {9, 1}},
      {{9, 1}, {11, -1}, {11, 11}, {9, 9}},
      {{9, 9}, {11, 11}, {-1, 11}, {1, 9}},
      {{1, 9}, {-1, 11}, {-1, -1}, {1, 1}}},
     nullptr},
    {"OpenCornerIsMiteredEndsAreSquare",
     Polyline("TOP", "2", {{0, 0}, {10, 0}, {10, 10}}),
     Drawing::Kind::Fill,
     90,
     {{{0, 1}, {0, -1}, {11, -1}, {9, 1}}, {{9, 1}, {11, -1}, {11, 10}, {9, 10}}},
     nullptr},
    {"BulgeIsAHalfCircleBelow",
     Groups({{0, "POLYLINE"},
             {8, "TOP"},
             {66, "1"},
             {40, "0"},
             {41, "0"},
             {0, "VERTEX"},
             {8, "TOP"},
             {10, "0"},
             {20, "0"},
             {42, "1.0"},
             {0, "VERTEX"},
             {8, "TOP"},
             {10, "10"},
             {20, "0"},
             {0, "SEQEND"}}),
     Drawing::Kind::ArcHairline,
     90,
     {},
     [](const Drawing& d) {
       std::vector<PathVertex> path;
       d.PathOf(d.Shapes()[0], path);
       if (path != std::vector<PathVertex>{{{0, 0}, 1.0}, {{10, 0}, 0.0}}) return false;
       const std::vector<Point> ring = Flattened(d);
       bool below = true;
       for (const Point& p : ring) below = below && p.y <= 1e-9;
       return ring.size() > 8 && ring.front() == Point{0, 0} && ring.back() == Point{10, 0} && below &&
              AllAtRadius(ring, {5, 0}, 5, 5) && std::abs(d.Extents().minY + 5) < 1e-9;
     }},
    {"WideBulgeIsABand",
     Groups({{0, "POLYLINE"},
             {8, "TOP"},
             {66, "1"},
             {40, "1"},
             {41, "1"},
             {0, "VERTEX"},
             {8, "TOP"},
             {10, "0"},
             {20, "0"},
             {42, "-1.0"},
             {0, "VERTEX"},
             {8, "TOP"},
             {10, "10"},
             {20, "0"},
             {0, "SEQEND"}}),
     Drawing::Kind::Fill,
     90,
     {},
     [](const Drawing& d) {
       auto ring = d.Ring(0);
       bool above = true;
       for (const Point& p : ring) above = above && p.y >= -1e-9;
       return d.Shapes()[0].count == 1 && above && AllAtRadius(ring, {5, 0}, 4.5, 5.5) &&
              std::abs(d.Extents().maxY - 5.5) < 0.01;
     }},
    {"CircleIsAHairlineCircle",
     Groups({{0, "CIRCLE"}, {8, "TOP"}, {62, "7"}, {10, "3"}, {20, "4"}, {40, "2"}}),
     Drawing::Kind::Circle,
     7,
     {},
     [](const Drawing& d) {
       const Box& e = d.Extents();
       const Drawing::CircleShape circle = d.CircleOf(d.Shapes()[0]);
       const std::vector<Point> ring = Flattened(d);
       return circle.centre == Point{3, 4} && circle.radius == 2 && ring.size() >= 8 &&
              AllAtRadius(ring, {3, 4}, 2, 2) && std::abs(e.minX - 1) < 1e-9 && std::abs(e.maxX - 5) < 1e-9 &&
              std::abs(e.minY - 2) < 1e-9 && std::abs(e.maxY - 6) < 1e-9;
     }},
    {"SolidIsFilledInCornerOrder1243",
     Groups({{0, "SOLID"},
             {8, "TOP"},
             {10, "0"},
             {20, "0"},
             {11, "4"},
             {21, "0"},
             {12, "0"},
             {22, "2"},
             {13, "4"},
             {23, "2"}}),
     Drawing::Kind::Fill,
     90,
     {{{0, 0}, {4, 0}, {4, 2}, {0, 2}}},
     nullptr},
    {"EntityColourOverLayerColour",
     Polyline("TOP", "0", {{0, 0}, {1, 1}}, Groups({{62, "3"}})),
     Drawing::Kind::Hairline,
     3,
     {{{0, 0}, {1, 1}}},
     nullptr},
    {"UnknownLayerIsColour7",
     Polyline("NONE", "0", {{0, 0}, {1, 1}}),
     Drawing::Kind::Hairline,
     7,
     {{{0, 0}, {1, 1}}},
     nullptr},
    {"TextKeepsPlaceHeightRotationAndLetters",
     Groups({{0, "TEXT"},
             {8, "Text"},
             {10, "5"},
             {20, "6"},
             {30, "0"},
             {40, "2.5"},
             {1, "\xCF\xEB\xE0\xF2\xE0 A&B"},
             {50, "90"},
             {7, "ANT08"}}),
     Drawing::Kind::Text,
     7,
     {},
     [](const Drawing& d) {
       const Text& t = d.TextAt(0);
       return t.at == Point{5, 6} && t.height == 2.5 && t.rotation == 90 && t.widthFactor == 1.0 &&
              t.characters == "Плата A&B";
     }},
};

INSTANTIATE_TEST_SUITE_P(Entities, Geometry, testing::ValuesIn(kGeometryCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Geometry, TextWidthFactorComesFromTheStyle) {
  Drawing drawing = Read(Document(
      Groups({{0, "TEXT"}, {8, "Text"}, {10, "0"}, {20, "0"}, {40, "1"}, {1, "x"}, {50, "0"}, {7, "ANT08"}}),
      "0.8"));
  ASSERT_EQ(drawing.Shapes().size(), 1u);
  EXPECT_DOUBLE_EQ(drawing.TextAt(0).widthFactor, 0.8);
}

std::string Board() {
  return Polyline("TOP", "0.2", {{0, 0}, {60, 0}, {60, 40}, {0, 40}, {0, 0}}) +
         Groups({{0, "CIRCLE"}, {8, "TOP"}, {62, "7"}, {10, "30"}, {20, "20"}, {40, "3"}}) +
         Groups({{0, "SOLID"},
                 {8, "TOP"},
                 {10, "1"},
                 {20, "1"},
                 {11, "2"},
                 {21, "1"},
                 {12, "1"},
                 {22, "2"},
                 {13, "2"},
                 {23, "2"}}) +
         Groups({{0, "TEXT"},
                 {8, "Text"},
                 {10, "5"},
                 {20, "30"},
                 {30, "0"},
                 {40, "2.5"},
                 {1, "<\xCF\xEB\xE0\xF2\xE0>"},
                 {50, "0"},
                 {7, "ANT08"}}) +
         Groups({{0, "POLYLINE"},
                 {8, "TOP"},
                 {66, "1"},
                 {40, "0.5"},
                 {41, "0.5"},
                 {0, "VERTEX"},
                 {8, "TOP"},
                 {10, "10"},
                 {20, "10"},
                 {42, "0.4142135623731"},
                 {0, "VERTEX"},
                 {8, "TOP"},
                 {10, "20"},
                 {20, "10"},
                 {0, "SEQEND"}});
}

TEST(DxfReader, PiecesThatEndAnywhereGiveTheSameDrawing) {
  const std::string document = Document(Board());
  const std::string whole = SvgPicture(Read(document));
  for (std::size_t size : {1u, 2u, 3u, 7u, 64u}) {
    EXPECT_EQ(SvgPicture(Read(document, size)), whole) << "pieces of " << size;
  }
}

// Numbers and colours as a DXF reader reads them: the document's own plain
// form, the longest of it, and what it never writes but a reader takes.
TEST(DxfReader, NumbersAndColoursReadAsReadersDo) {
  struct NumberCase {
    const char* text;
    double value;
  };
  const NumberCase numbers[] = {
      {"77.06", 77.06},
      {"-165.99", -165.99},
      {"529.845010418836", 529.845010418836},
      {"0.000000000000001", 1e-15},
      {"1234567.1234567891", 1234567.1234567891},
      {"1e3", 1000.0},
      {"2.5E-1", 0.25},
      {".5", 0.5},
      {"7.", 7.0},
      {"  +2.5", 2.5},
      {"12abc", 12.0},
      {"abc", 0.0},
      {"-", 0.0},
  };
  for (const NumberCase& c : numbers) {
    Drawing drawing = Read(Document(Groups({{0, "CIRCLE"}, {8, "TOP"}, {10, c.text}, {20, "0"}, {40, "0"}})));
    EXPECT_EQ(drawing.Extents().minX, c.value) << c.text;
  }

  struct ColourCase {
    const char* text;
    int colour;  // 90 is the layer's
  };
  const ColourCase colours[] = {{"5", 5}, {"  255", 255}, {"12x", 12}, {"0256", 90}, {"-3", 90}, {"0", 90}};
  for (const ColourCase& c : colours) {
    Drawing drawing = Read(Document(Groups({{0, "CIRCLE"}, {8, "TOP"}, {62, c.text}, {40, "1"}})));
    ASSERT_EQ(drawing.Shapes().size(), 1u) << c.text;
    EXPECT_EQ(drawing.Shapes()[0].colour, c.colour) << c.text;
  }
}

TEST(DxfReader, Utf8DocumentKeepsItsLetters) {
  Drawing drawing = Read(Document(Groups({{0, "TEXT"},
                                          {8, "Text"},
                                          {10, "0"},
                                          {20, "0"},
                                          {40, "1"},
                                          {1, "Плата"},
                                          {50, "0"},
                                          {7, "ANT08"}})),
                         0, true);
  ASSERT_EQ(drawing.Shapes().size(), 1u);
  EXPECT_EQ(drawing.TextAt(0).characters, "Плата");
}

// Each shape keeps the layer its entity names: the LAYER table's layers
// first, in its order and with its colours, then those only entities name;
// a polyline is on its own layer, whatever its vertices say.
TEST(DxfReader, ShapesKeepTheirLayers) {
  const std::string entities =
      Polyline("TOP", "0.5", {{0, 0}, {1, 0}}) +
      Groups({{0, "CIRCLE"}, {8, "BOTTOM"}, {10, "0"}, {20, "0"}, {40, "1"}}) +
      Groups({{0, "TEXT"}, {8, "Text"}, {10, "0"}, {20, "0"}, {40, "1"}, {1, "A"}, {7, "ANT08"}}) +
      Groups({{0, "POLYLINE"},
              {8, "BOTTOM"},
              {66, "1"},
              {0, "VERTEX"},
              {8, "TOP"},
              {10, "0"},
              {20, "0"},
              {0, "VERTEX"},
              {8, "TOP"},
              {10, "1"},
              {20, "1"},
              {0, "SEQEND"}}) +
      Groups({{0, "SOLID"},
              {8, "TOP"},
              {10, "0"},
              {20, "0"},
              {11, "1"},
              {21, "0"},
              {12, "0"},
              {22, "1"},
              {13, "1"},
              {23, "1"}});
  for (std::size_t piece : {std::size_t{0}, std::size_t{7}}) {
    const Drawing drawing = Read(Document(entities), piece);
    const std::vector<Drawing::Layer>& layers = drawing.Layers();
    ASSERT_EQ(layers.size(), 4u);
    EXPECT_EQ(layers[1].name, "TOP");
    EXPECT_EQ(layers[1].colour, 90);
    EXPECT_EQ(layers[2].name, "Text");
    EXPECT_EQ(layers[2].colour, 7);
    EXPECT_EQ(layers[3].name, "BOTTOM");
    EXPECT_EQ(layers[3].colour, 7);
    std::vector<std::string> shapeLayers;
    for (const Drawing::Shape& shape : drawing.Shapes()) shapeLayers.push_back(layers[shape.layer].name);
    EXPECT_EQ(shapeLayers, (std::vector<std::string>{"TOP", "BOTTOM", "Text", "BOTTOM", "TOP"}));
  }
}

// Joined drawings: the other's layers found again by name, new ones added.
TEST(Geometry, AppendKeepsLayersByName) {
  Drawing head;
  head.DeclareLayer("A", 1);
  head.DeclareLayer("B", 2);
  head.SetLayer("B");
  head.AddCircle({0, 0}, 1, 3);
  Drawing part;
  part.SetLayer("C");
  part.AddCircle({0, 0}, 1, 3);
  part.SetLayer("A");
  part.AddCircle({0, 0}, 1, 3);
  head.Append(std::move(part));
  ASSERT_EQ(head.Layers().size(), 4u);
  std::vector<std::string> names;
  for (const Drawing::Shape& shape : head.Shapes()) names.push_back(head.Layers()[shape.layer].name);
  EXPECT_EQ(names, (std::vector<std::string>{"B", "C", "A"}));
  EXPECT_EQ(head.Layers()[1].colour, 1);
  EXPECT_EQ(head.Layers()[3].colour, 7);
}

// What each shape was made from: a polyline's vertices as given, a
// circle's as two half circles; a solid and a text have none. Joined
// drawings keep them with their shapes. A drawing not asked to keep them
// holds none.
TEST(Geometry, ShapesKeepTheirSources) {
  Drawing plain;
  plain.AddCircle({10, 20}, 1.6, 4);
  EXPECT_EQ(plain.SourceOf(0).of, Drawing::Source::Of::None);
  Drawing drawing;
  drawing.KeepSources();
  const Vertex track[] = {{{0, 0}, 0.4, 0.4, 0.0}, {{5, 0}, 0.4, 0.4, 0.5}, {{5, 5}, 0.4, 0.4, 0.0}};
  drawing.AddPolyline(track, false, 1);
  drawing.AddSolid({{0, 0}, {1, 0}, {0, 1}, {1, 1}}, 2);
  drawing.AddText({{1, 1}, 2.0, 0.0, 1.0, "A"}, 3);
  Drawing other;
  other.KeepSources();
  other.AddCircle({10, 20}, 1.6, 4);
  drawing.Append(std::move(other));
  ASSERT_EQ(drawing.Shapes().size(), 4u);
  const Drawing::Source& line = drawing.SourceOf(0);
  EXPECT_EQ(line.of, Drawing::Source::Of::Polyline);
  EXPECT_FALSE(line.closed);
  const auto vertices = drawing.SourceVertices(line);
  ASSERT_EQ(vertices.size(), 3u);
  EXPECT_EQ(vertices[1].at, (Point{5, 0}));
  EXPECT_EQ(vertices[1].bulge, 0.5);
  EXPECT_EQ(drawing.SourceOf(1).of, Drawing::Source::Of::None);
  EXPECT_EQ(drawing.SourceOf(2).of, Drawing::Source::Of::None);
  const Drawing::Source& circle = drawing.SourceOf(3);
  EXPECT_EQ(circle.of, Drawing::Source::Of::Circle);
  EXPECT_TRUE(circle.closed);
  const auto halves = drawing.SourceVertices(circle);
  ASSERT_EQ(halves.size(), 2u);
  EXPECT_EQ(halves[0].at, (Point{8.4, 20}));
  EXPECT_EQ(halves[1].at, (Point{11.6, 20}));
  EXPECT_EQ(halves[0].bulge, 1.0);
}

// A finer tolerance flattens arcs into more segments, none of whose middles
// strays from the circle by more than it; the circle made again from its
// source is the same circle.
TEST(Geometry, ArcToleranceSetsTheFlattening) {
  for (const double tolerance : {kArcTolerance, 0.001, 0.0001, 1e-6}) {
    Drawing drawing;
    drawing.KeepSources();
    drawing.SetArcTolerance(tolerance);
    drawing.AddCircle({0, 0}, 1.6, 1);
    const std::vector<Point> ring = Flattened(drawing);
    ASSERT_FALSE(ring.empty());
    EXPECT_EQ(drawing.Size(), ring.size()) << "a circle costs the points it is painted with";
    double worst = 0.0;
    for (std::size_t k = 0; k < ring.size(); ++k) {
      const Point a = ring[k], b = ring[(k + 1) % ring.size()];
      worst = std::max(worst, 1.6 - std::hypot((a.x + b.x) / 2, (a.y + b.y) / 2));
    }
    // Up to the cap on points, which the finest tolerance reaches.
    if (tolerance >= 0.0001) {
      EXPECT_LE(worst, tolerance * 1.0001) << tolerance;
    }
    Drawing again;
    again.SetArcTolerance(tolerance);
    again.AddPolyline(drawing.SourceVertices(drawing.SourceOf(0)), true, 1);
    ASSERT_EQ(again.Shapes().size(), 1u);
    EXPECT_EQ(again.Shapes()[0].kind, Drawing::Kind::ClosedArcHairline);
    const std::vector<Point> halves = Flattened(again);
    EXPECT_GT(halves.size(), ring.size() / 2);
    EXPECT_EQ(again.Size(), halves.size());
    for (const Point& p : halves) EXPECT_NEAR(std::hypot(p.x, p.y), 1.6, 1e-9);
  }
  Drawing coarse;
  coarse.AddCircle({0, 0}, 1.6, 1);
  EXPECT_EQ(Flattened(coarse).size(), 40u);  // the facets of a 3.2 mm hole at the default
}

// Hairlines keep their arcs as bulges where every corner is finite, and a
// closed one its way back to the first corner; the box of the drawing is
// that of the points a canvas flattens them into, as it always was, and
// the shape's own box holds the whole arc.
TEST(Geometry, HairlinesKeepTheirArcs) {
  struct Case {
    const char* name;
    std::vector<Vertex> vertices;
    bool closed;
    Drawing::Kind kind;
    std::vector<PathVertex> path;  // where the arcs are kept
    Box box;                       // of the true curve
  };
  const double quarter = std::tan(std::numbers::pi / 8);
  const double threeQuarters = std::tan(3 * std::numbers::pi / 8);
  const Case cases[] = {
      {"half circle",
       {{{0, 0}, 0, 0, 1.0}, {{10, 0}}},
       false,
       Drawing::Kind::ArcHairline,
       {{{0, 0}, 1.0}, {{10, 0}, 0.0}},
       {0, -5, 10, 0}},
      {"half circle clockwise",
       {{{0, 0}, 0, 0, -1.0}, {{10, 0}}},
       false,
       Drawing::Kind::ArcHairline,
       {{{0, 0}, -1.0}, {{10, 0}, 0.0}},
       {0, 0, 10, 5}},
      {"quarter",
       {{{1, 0}, 0, 0, quarter}, {{0, 1}}},
       false,
       Drawing::Kind::ArcHairline,
       {{{1, 0}, quarter}, {{0, 1}, 0.0}},
       {0, 0, 1, 1}},
      {"three quarters clockwise",
       {{{1, 0}, 0, 0, -threeQuarters}, {{0, 1}}},
       false,
       Drawing::Kind::ArcHairline,
       {{{1, 0}, -threeQuarters}, {{0, 1}, 0.0}},
       {-1, -1, 1, 1}},
      {"straight, then an arc, then straight",
       {{{-5, 0}}, {{0, 0}, 0, 0, 1.0}, {{10, 0}}, {{10, 3}}},
       false,
       Drawing::Kind::ArcHairline,
       {{{-5, 0}, 0.0}, {{0, 0}, 1.0}, {{10, 0}, 0.0}, {{10, 3}, 0.0}},
       {-5, -5, 10, 3}},
      {"closed, back over an arc",
       {{{0, 0}}, {{10, 0}, 0, 0, 1.0}},
       true,
       Drawing::Kind::ClosedArcHairline,
       {{{0, 0}, 0.0}, {{10, 0}, 1.0}, {{0, 0}, 0.0}},
       {0, 0, 10, 5}},
      {"a bulge where the segment has no length",
       {{{0, 0}, 0, 0, 1.0}, {{0, 0}}, {{1, 1}}},
       false,
       Drawing::Kind::Hairline,
       {},
       {0, 0, 1, 1}},
      {"an infinite corner flattens as before",
       {{{0, 0}, 0, 0, 1.0}, {{10, 0}}, {{INFINITY, 0}}},
       false,
       Drawing::Kind::Hairline,
       {},
       {}},
  };
  for (const Case& c : cases) {
    Drawing drawing;
    drawing.AddPolyline(c.vertices, c.closed, 1);
    ASSERT_EQ(drawing.Shapes().size(), 1u) << c.name;
    const Drawing::Shape& shape = drawing.Shapes()[0];
    EXPECT_EQ(shape.kind, c.kind) << c.name;
    const std::vector<Point> flattened = Flattened(drawing);
    EXPECT_EQ(drawing.Size(), flattened.size()) << c.name;
    if (c.kind == Drawing::Kind::Hairline) {
      const auto ring = drawing.Ring(0);
      EXPECT_EQ(flattened, std::vector<Point>(ring.begin(), ring.end())) << c.name;
      continue;
    }
    std::vector<PathVertex> path;
    drawing.PathOf(shape, path);
    EXPECT_EQ(path, c.path) << c.name;
    Box flat{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (const Point& p : flattened) {
      flat = {std::min(flat.minX, p.x), std::min(flat.minY, p.y), std::max(flat.maxX, p.x),
              std::max(flat.maxY, p.y)};
    }
    const Box& extents = drawing.Extents();
    EXPECT_EQ(std::vector<double>({extents.minX, extents.minY, extents.maxX, extents.maxY}),
              std::vector<double>({flat.minX, flat.minY, flat.maxX, flat.maxY}))
        << c.name;
    const Box box = drawing.BoxOf(shape);
    EXPECT_NEAR(box.minX, c.box.minX, 1e-12) << c.name;
    EXPECT_NEAR(box.minY, c.box.minY, 1e-12) << c.name;
    EXPECT_NEAR(box.maxX, c.box.maxX, 1e-12) << c.name;
    EXPECT_NEAR(box.maxY, c.box.maxY, 1e-12) << c.name;
  }
}

TEST(Geometry, CircleKeepsCentreAndRadiusAndItsBox) {
  Drawing drawing;
  drawing.AddCircle({3, -4}, -2, 5);  // a radius is its size
  ASSERT_EQ(drawing.Shapes().size(), 1u);
  const Drawing::CircleShape circle = drawing.CircleOf(drawing.Shapes()[0]);
  EXPECT_EQ(circle.centre, (Point{3, -4}));
  EXPECT_EQ(circle.radius, 2.0);
  const Box box = drawing.BoxOf(drawing.Shapes()[0]);
  EXPECT_EQ(std::vector<double>({box.minX, box.minY, box.maxX, box.maxY}),
            std::vector<double>({1, -6, 5, -2}));
  for (const Point& p : Flattened(drawing)) {
    EXPECT_TRUE(p.x >= box.minX && p.x <= box.maxX && p.y >= box.minY && p.y <= box.maxY);
  }
}

// Circles and hairline paths traced as a PDF path would take them: the
// operations in order, each curve on the circle it follows, and every
// corner reached exactly, not by the angles' rounding.
TEST(Geometry, CurvesAreTracedAsCubicPieces) {
  class Record final : public CubicPath {
   public:
    std::string ops;
    std::vector<Point> ends;
    std::vector<std::array<Point, 4>> curves;  // from, two controls, to
    void MoveTo(Point to) override { Take('m', to); }
    void LineTo(Point to) override { Take('l', to); }
    void CurveTo(Point c1, Point c2, Point to) override {
      curves.push_back({ends.back(), c1, c2, to});
      Take('c', to);
    }
    void Close() override { ops += 'h'; }

   private:
    void Take(char op, Point to) {
      ops += op;
      ends.push_back(to);
    }
  };
  struct Case {
    const char* name;
    std::function<void(CubicPath&)> trace;
    std::string ops;
    std::vector<std::pair<std::size_t, Point>> corners;  // which end is which corner, exactly
    Point centre;
    double radius;
  };
  const double third = std::tan(std::numbers::pi / 12);  // a bulge of 60 degrees
  const Case cases[] = {
      {"circle",
       [](CubicPath& p) {
         TraceCircle({2, -1}, 0.7, p);
       },
       "mcccch",
       {{0, {2.7, -1}}, {4, {2.7, -1}}},
       {2, -1},
       0.7},
      {"half circle, a line, closed",
       [](CubicPath& p) {
         const PathVertex corners[] = {{{0, 0}, 1.0}, {{10, 0}, 0.0}, {{10, 5}, 0.0}};
         TracePath(corners, true, p);
       },
       "mcclh",
       {{0, {0, 0}}, {2, {10, 0}}, {3, {10, 5}}},
       {5, 0},
       5},
      {"a sixth of a turn clockwise, between lines",
       [third](CubicPath& p) {
         const PathVertex corners[] = {{{-1, 0}, 0.0}, {{0, 0}, -third}, {{0.1, 0.3}, 0.0}, {{3, 3}, 0.0}};
         TracePath(corners, false, p);
       },
       "mlcl",
       {{0, {-1, 0}}, {1, {0, 0}}, {2, {0.1, 0.3}}, {3, {3, 3}}},
       {},
       0},
  };
  for (const Case& c : cases) {
    Record record;
    c.trace(record);
    EXPECT_EQ(record.ops, c.ops) << c.name;
    for (const auto& [index, corner] : c.corners) {
      ASSERT_LT(index, record.ends.size()) << c.name;
      EXPECT_EQ(record.ends[index], corner) << c.name << " end " << index;
    }
    if (c.radius == 0) continue;
    for (const auto& [from, c1, c2, to] : record.curves) {
      for (double u = 0.125; u < 1; u += 0.125) {
        const double v = 1 - u;
        const double x = v * v * v * from.x + 3 * v * v * u * c1.x + 3 * v * u * u * c2.x + u * u * u * to.x;
        const double y = v * v * v * from.y + 3 * v * v * u * c1.y + 3 * v * u * u * c2.y + u * u * u * to.y;
        EXPECT_NEAR(std::hypot(x - c.centre.x, y - c.centre.y), c.radius, 3e-4 * c.radius) << c.name;
      }
    }
  }
}

// Wide arcs keep the bands their rings are flattened from: a ring's points
// run along the band's forward side from its start, then back along the
// other, so that a band drawn true fills what its ring fills. The bands of
// a wide circle are one ring; a band whose width tapers keeps none.
TEST(Geometry, WideArcsKeepTheBandsOfTheirRings) {
  struct Kept {
    std::size_t first, count;  // the fill's rings it stands for
    Band band;                 // a sweep of 0: the band of vertex's arc
    std::size_t vertex = 0;
  };
  struct Case {
    const char* name;
    std::vector<Vertex> vertices;
    bool closed;
    std::vector<Kept> kept;
  };
  const double turn = 2 * std::numbers::pi;
  const auto arc = [](std::size_t ring, std::size_t vertex = 0) { return Kept{ring, 1, {}, vertex}; };
  const auto ring = [](std::size_t rings, Band band) { return Kept{0, rings, band}; };
  const Case cases[] = {
      {"half turn", {{{0, 0}, 1, 1, 1.0}, {{10, 0}}}, false, {arc(0)}},
      {"half turn clockwise", {{{0, 0}, 1, 1, -1.0}, {{10, 0}}}, false, {arc(0)}},
      {"three quarters and more", {{{0, 0}, 1, 1, 2.0}, {{10, 0}}}, false, {arc(0)}},
      {"nearly a whole turn, clockwise", {{{0, 0}, 0.4, 0.4, -50.0}, {{10, 0}}}, false, {arc(0)}},
      {"tiny", {{{0, 0}, 0.2, 0.2, 0.001}, {{10, 0}}}, false, {arc(0)}},
      {"wider than its circle", {{{0, 0}, 12, 12, 1.0}, {{10, 0}}}, false, {arc(0)}},
      {"after a straight run",
       {{{-5, 0}, 1, 1, 0.0}, {{0, 0}, 1, 1, std::tan(std::numbers::pi / 8)}, {{5, 5}}},
       false,
       {arc(0, 1)}},
      {"ring of two halves", {{{0, 0}, 2, 2, 1.0}, {{10, 0}, 2, 2, 1.0}}, true, {ring(2, {{5, 0}, 0, turn, 6, 4})}},
      {"ring as circles are converted",
       {{{0, 0}, 2, 2, 1.0}, {{10, 0}, 2, 2, 1.0}, {{0, 0}, 2, 2, -1.0}, {{10, 0}, 2, 2, -1.0}},
       false,
       {ring(3, {{5, 0}, 0, turn, 6, 4})}},
      {"ring as wide as its diameter is a disc",
       {{{0, 0}, 10, 10, 1.0}, {{10, 0}, 10, 10, 1.0}},
       true,
       {ring(2, {{5, 0}, 0, turn, 10, 0})}},
      // Each band then lays a part beyond the centre the other way round.
      {"ring wider than its diameter keeps its bands",
       {{{0, 0}, 12, 12, 1.0}, {{10, 0}, 12, 12, 1.0}},
       true,
       {arc(0, 0), arc(1, 1)}},
      {"half a ring is no ring",
       {{{10, 0}, 2, 2, std::tan(std::numbers::pi / 8)}, {{5, 5}, 2, 2, std::tan(std::numbers::pi / 8)}, {{0, 0}}},
       false,
       {arc(0, 0), arc(1, 1)}},
      {"tapering", {{{0, 0}, 1, 2, 1.0}, {{10, 0}}}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Drawing drawing;
    drawing.AddPolyline(c.vertices, c.closed, 1);
    ASSERT_EQ(drawing.Shapes().size(), 1u);
    const Drawing::Shape& shape = drawing.Shapes()[0];
    const std::span<const BandRings> bands = drawing.BandsOf(shape);
    ASSERT_EQ(bands.size(), c.kept.size());
    for (std::size_t k = 0; k < bands.size(); ++k) {
      const BandRings& got = bands[k];
      EXPECT_EQ(got.first - shape.first, c.kept[k].first);
      EXPECT_EQ(got.count, c.kept[k].count);
      Band want = c.kept[k].band;
      if (want.sweep == 0) {
        // Forward is the side the ring runs along first, turned counterclockwise:
        // the outer one of a counterclockwise arc, the inner one of a clockwise one.
        const Vertex& v = c.vertices[c.kept[k].vertex];
        const Vertex& next = c.vertices[(c.kept[k].vertex + 1) % c.vertices.size()];
        Arc a;
        ASSERT_TRUE(ArcOfBulge(v.at.x, v.at.y, next.at.x, next.at.y, v.bulge, a));
        const double outwards = (a.sweep > 0 ? 0.5 : -0.5) * v.startWidth;
        want = {{a.cx, a.cy}, a.start, a.sweep, a.radius + outwards, a.radius - outwards};
      }
      EXPECT_NEAR(got.band.centre.x, want.centre.x, 1e-9);
      EXPECT_NEAR(got.band.centre.y, want.centre.y, 1e-9);
      EXPECT_NEAR(got.band.start, want.start, 1e-12);
      EXPECT_NEAR(got.band.sweep, want.sweep, 1e-12);
      EXPECT_NEAR(got.band.forward, want.forward, 1e-9);
      EXPECT_NEAR(got.band.back, want.back, 1e-9);
      const Band& b = got.band;
      if (b.WholeTurn()) {
        for (std::size_t r = got.first; r < got.first + got.count; ++r) {
          EXPECT_TRUE(AllAtRadius(drawing.Ring(r), b.centre, b.back, b.forward)) << "ring " << r;
        }
        continue;
      }
      // The ring, point by point, on the band's sides in its order.
      const std::span<const Point> points = drawing.Ring(got.first);
      const std::size_t side = points.size() / 2;
      const auto on = [&](double radius, double angle) {
        return Point{b.centre.x + radius * std::cos(angle), b.centre.y + radius * std::sin(angle)};
      };
      const auto near = [](Point p, Point q) { return std::hypot(p.x - q.x, p.y - q.y) < 1e-9; };
      EXPECT_TRUE(near(points[0], on(b.forward, b.start)));
      EXPECT_TRUE(near(points[side - 1], on(b.forward, b.start + b.sweep)));
      EXPECT_TRUE(near(points[side], on(b.back, b.start + b.sweep)));
      EXPECT_TRUE(near(points.back(), on(b.back, b.start)));
      EXPECT_TRUE(AllAtRadius(points.first(side), b.centre, std::abs(b.forward), std::abs(b.forward)));
      EXPECT_TRUE(AllAtRadius(points.last(side), b.centre, std::abs(b.back), std::abs(b.back)));
    }
  }
}

// A canvas is handed the bands with the fill's rings, counted among them; one
// that draws no arcs of its own fills the very rings, as before; and bands
// keep to their rings when drawings are joined.
TEST(Geometry, BandsReachTheCanvasWithTheirRings) {
  class Fills final : public Canvas {
   public:
    std::vector<std::vector<const Point*>> fills;  // each fill's rings, by where their points are
    std::vector<std::vector<BandRings>> bands;
    bool drawsArcs = false;
    void Fill(std::span<const std::span<const Point>> rings, Rgb) override {
      fills.emplace_back();
      for (const auto& ring : rings) fills.back().push_back(ring.data());
    }
    void FillBands(std::span<const std::span<const Point>> rings, std::span<const BandRings> b,
                   Rgb colour) override {
      if (!drawsArcs) return Canvas::FillBands(rings, b, colour);
      bands.emplace_back(b.begin(), b.end());
    }
    void Hairline(std::span<const Point>, bool, Rgb) override {}
    void DrawText(const Text&, Rgb) override {}
  };
  Drawing drawing;
  const Point square[4] = {{10, 10}, {20, 10}, {20, 20}, {10, 20}};
  drawing.AddSolid(square, 1);
  Drawing more;
  const Vertex track[] = {
      {{-5, 0}, 1, 1, 0.0}, {{0, 0}, 1, 1, 0.5}, {{5, 5}, 1, 1, 0.0}, {{9, 5}, 1, 1, 0.0}, {{9, 9}}};
  more.AddPolyline(track, false, 1);
  drawing.Append(std::move(more));
  ASSERT_EQ(drawing.Shapes().size(), 2u);
  const Drawing::Shape& fill = drawing.Shapes()[1];
  ASSERT_EQ(fill.count, 4u);  // the band, then the straight runs' three faces
  const std::span<const BandRings> kept = drawing.BandsOf(fill);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].first, fill.first);
  EXPECT_TRUE(drawing.BandsOf(drawing.Shapes()[0]).empty());

  Fills plain;
  Paint(drawing, plain, Paper::White);
  ASSERT_EQ(plain.fills.size(), 2u);
  ASSERT_EQ(plain.fills[1].size(), fill.count);
  for (std::size_t k = 0; k < fill.count; ++k) EXPECT_EQ(plain.fills[1][k], drawing.Ring(fill.first + k).data());

  Fills arcs;
  arcs.drawsArcs = true;
  Paint(drawing, arcs, Paper::White);
  EXPECT_EQ(arcs.fills.size(), 1u);  // the square
  ASSERT_EQ(arcs.bands.size(), 1u);
  ASSERT_EQ(arcs.bands[0].size(), 1u);
  EXPECT_EQ(arcs.bands[0][0].first, 0u);
  EXPECT_EQ(arcs.bands[0][0].band.forward, kept[0].band.forward);
}

TEST(DxfReader, PolylineWithoutSeqEndIsStillDrawn) {
  std::string entities = Polyline("TOP", "0", {{0, 0}, {1, 0}});
  entities.resize(entities.size() - std::string("0\r\nSEQEND\r\n").size());
  Drawing drawing =
      Read(Document(entities + Groups({{0, "CIRCLE"}, {8, "TOP"}, {10, "0"}, {20, "0"}, {40, "1"}})));
  ASSERT_EQ(drawing.Shapes().size(), 2u);
  EXPECT_EQ(drawing.Shapes()[0].kind, Drawing::Kind::Hairline);
  EXPECT_EQ(drawing.Shapes()[1].kind, Drawing::Kind::Circle);
}

// A large drawing keeps its points in blocks, and a joined one takes the
// other's blocks: every ring must still be its own circle, across the
// blocks' seams too.
TEST(Geometry, RingsKeepTheirPointsInALargeDrawingAndAJoinedOne) {
  // Each a closed hairline through 100 points of a circle, and back.
  const auto circles = [](Drawing& drawing, int from, int to) {
    std::vector<Vertex> corners;
    for (int k = from; k < to; ++k) {
      corners.clear();
      for (int i = 0; i < 100; ++i) {
        const double a = 2.0 * std::numbers::pi * i / 100;
        corners.push_back({{k + 10.0 * std::cos(a), 10.0 * std::sin(a)}});
      }
      drawing.AddPolyline(corners, true, 1);
    }
  };
  Drawing drawing;
  circles(drawing, 0, 22000);
  Drawing more;
  circles(more, 22000, 23000);
  drawing.Append(std::move(more));
  EXPECT_TRUE(more.Empty());
  circles(drawing, 23000, 24000);
  ASSERT_EQ(drawing.Shapes().size(), 24000u);
  const std::size_t perCircle = drawing.Ring(0).size();
  ASSERT_GT(24000 * perCircle, std::size_t{2} << 20);
  EXPECT_EQ(drawing.Size(), 24000 * perCircle);
  for (std::size_t k = 0; k < drawing.Shapes().size(); ++k) {
    const Drawing::Shape& shape = drawing.Shapes()[k];
    ASSERT_EQ(shape.count, 1u);
    const auto ring = drawing.Ring(shape.first);
    ASSERT_EQ(ring.size(), perCircle) << k;
    ASSERT_TRUE(AllAtRadius(ring, {double(k), 0.0}, 10.0, 10.0)) << k;
  }
  EXPECT_EQ(drawing.Extents().minX, -10.0);
  EXPECT_EQ(drawing.Extents().maxX, 23999.0 + 10.0);
}

TEST(DxfReader, BudgetStopsTheDrawing) {
  Drawing drawing;
  DxfReader sink(drawing, false, 100);
  std::string entities;
  for (int k = 0; k < 100; ++k) entities += Polyline("TOP", "0", {{0, 0}, {1, k}});
  EXPECT_THROW(sink.Take(Document(entities)), DrawingFull);
  EXPECT_LE(drawing.Size(), 100u);
  EXPECT_GT(drawing.Size(), 90u);
}

TEST(Svg, SizeIsTheViewAndTextsStayText) {
  Drawing drawing = Read(Document(Board()));
  const std::string svg = SvgPicture(drawing);
  // 60 x 40 and the outline's half width on each side, 2 % margin around.
  const double w = 60.2 * 1.04;
  const double h = 40.2 + 60.2 * 0.04;
  char size[128];
  std::snprintf(size, sizeof size, "width=\"%.3fmm\" height=\"%.3fmm\"", w, h);
  EXPECT_NE(svg.find(size), std::string::npos) << svg.substr(0, 300);
  EXPECT_NE(svg.find(">&lt;Плата&gt;</text>"), std::string::npos);
  EXPECT_NE(svg.find("stroke=\"#000000\""), std::string::npos) << "colour 7 is black on white paper";
}

// Circles and arcs are true curves in the SVG: a circle element, and arcs
// in pieces of at most a quarter turn whose sweep flag is the direction
// they turn in the drawing's units, y upwards.
TEST(Svg, CirclesAndArcsAreTrueCurves) {
  struct Case {
    const char* name;
    std::function<void(Drawing&)> add;
    std::string geometry;  // what follows the hairline's stroke
  };
  const std::string stroke =
      "fill=\"none\" stroke=\"#ff0000\" stroke-width=\"1\" "
      "vector-effect=\"non-scaling-stroke\" stroke-linejoin=\"round\" "
      "stroke-linecap=\"round\"";
  const auto polyline = [](std::vector<Vertex> vertices, bool closed) {
    return [=](Drawing& d) { d.AddPolyline(vertices, closed, 1); };
  };
  const Case cases[] = {
      {"circle",
       [](Drawing& d) {
         d.AddCircle({3, 4.25}, 2, 1);
       },
       "<circle " + stroke + " cx=\"3\" cy=\"4.25\" r=\"2\"/>"},
      {"circle too small to write is a dot",
       [](Drawing& d) {
         d.AddCircle({3, 4}, 0.0004, 1);
       },
       "<path " + stroke + " d=\"M3 4h0\"/>"},
      {"half circle below", polyline({{{0, 0}, 0, 0, 1.0}, {{10, 0}}}, false),
       "<path " + stroke + " d=\"M0 0A5 5 0 0 1 5 -5A5 5 0 0 1 10 0\"/>"},
      {"half circle above, clockwise", polyline({{{0, 0}, 0, 0, -1.0}, {{10, 0}}}, false),
       "<path " + stroke + " d=\"M0 0A5 5 0 0 0 5 5A5 5 0 0 0 10 0\"/>"},
      {"straight and bent, closed",
       polyline({{{-5, 0}}, {{0, 0}, 0, 0, std::tan(std::numbers::pi / 8)}, {{5, 5}}}, true),
       "<path " + stroke + " d=\"M-5 0L0 0A5 5 0 0 1 5 5L-5 0Z\"/>"},
      // Nearly a whole turn about (0.0005, -0.25): four pieces, left, down,
      // right and up, none whose ends meet when written to a thousandth.
      {"nearly a circle", polyline({{{0, 0}, 0, 0, 1000.0}, {{0.001, 0}}}, false),
       "<path " + stroke +
           " d=\"M0 0A0.25 0.25 0 0 1 -0.25 -0.25A0.25 0.25 0 0 1 0 -0.5A0.25 0.25 0 0 1 0.251 -0.25"
           "A0.25 0.25 0 0 1 0.001 0\"/>"},
  };
  for (const Case& c : cases) {
    Drawing drawing;
    c.add(drawing);
    const std::string svg = SvgPicture(drawing);
    EXPECT_NE(svg.find(c.geometry), std::string::npos) << c.name << "\n" << svg;
  }
}

std::vector<std::vector<Point>> PathRings(std::string_view d);

// A wide arc's band is filled by its two sides' arcs and its straight
// ends, in the order its ring runs; a ring by its two circles, the inner
// one the other way round; a band that tapers stays its polygon.
TEST(Svg, WideArcsAreBandsOfTrueArcs) {
  struct Case {
    const char* name;
    std::vector<Vertex> vertices;
    bool closed;
    std::string d;  // the fill's path
  };
  const Case cases[] = {
      {"half turn below", {{{0, 0}, 2, 2, 1.0}, {{10, 0}}}, false,
       "M-1 0A6 6 0 0 1 5 -6A6 6 0 0 1 11 0L9 0A4 4 0 0 0 5 -4A4 4 0 0 0 1 0Z"},
      {"half turn above, clockwise", {{{0, 0}, 2, 2, -1.0}, {{10, 0}}}, false,
       "M1 0A4 4 0 0 0 5 4A4 4 0 0 0 9 0L11 0A6 6 0 0 1 5 6A6 6 0 0 1 -1 0Z"},
      // Its far side lies beyond the centre: a small half turn the other way.
      {"wider than its circle", {{{0, 0}, 12, 12, 1.0}, {{10, 0}}}, false,
       "M-6 0A11 11 0 0 1 5 -11A11 11 0 0 1 16 0L4 0A1 1 0 0 0 5 1A1 1 0 0 0 6 0Z"},
      {"ring", {{{0, 0}, 2, 2, 1.0}, {{10, 0}, 2, 2, 1.0}}, true,
       "M11 0A6 6 0 0 1 5 6A6 6 0 0 1 -1 0A6 6 0 0 1 5 -6A6 6 0 0 1 11 0Z"
       "M9 0A4 4 0 0 0 5 -4A4 4 0 0 0 1 0A4 4 0 0 0 5 4A4 4 0 0 0 9 0Z"},
      {"disc", {{{0, 0}, 10, 10, 1.0}, {{10, 0}, 10, 10, 1.0}}, true,
       "M15 0A10 10 0 0 1 5 10A10 10 0 0 1 -5 0A10 10 0 0 1 5 -10A10 10 0 0 1 15 0Z"},
      // Three quarters and more about (5, -3.75): three pieces a side.
      {"over a half turn", {{{0, 0}, 1, 1, 2.0}, {{10, 0}}}, false,
       "M-0.4 0.3A6.75 6.75 0 0 1 0.458 -8.743A6.75 6.75 0 0 1 9.542 -8.743A6.75 6.75 0 0 1 10.4 0.3"
       "L9.6 -0.3A5.75 5.75 0 0 0 8.869 -8.004A5.75 5.75 0 0 0 1.131 -8.004A5.75 5.75 0 0 0 0.4 -0.3Z"},
  };
  for (const Case& c : cases) {
    Drawing drawing;
    drawing.AddPolyline(c.vertices, c.closed, 1);
    const std::string svg = SvgPicture(drawing);
    EXPECT_NE(svg.find("<path fill=\"#ff0000\" d=\"" + c.d + "\"/>"), std::string::npos) << c.name << "\n" << svg;
  }
  Drawing tapering;
  const Vertex taper[] = {{{0, 0}, 1, 2, 1.0}, {{10, 0}}};
  tapering.AddPolyline(taper, false, 1);
  const std::string svg = SvgPicture(tapering);
  const std::size_t at = svg.find(" d=\"") + 4;
  const std::string_view d = std::string_view(svg).substr(at, svg.find('"', at) - at);
  EXPECT_EQ(d.find_first_of("Aa"), std::string::npos) << svg;
  const auto rings = PathRings(d);
  ASSERT_EQ(rings.size(), 1u) << svg;
  EXPECT_EQ(rings[0].size(), tapering.Ring(0).size()) << svg;
}

// The rings of an SVG path's data, read by the grammar of SVG paths: M, m,
// L, l and Z, a command repeated by further numbers, numbers apart by a
// space or by their own sign or second point ("1.5.5-2" is 1.5, .5, -2).
std::vector<std::vector<Point>> PathRings(std::string_view d) {
  std::vector<std::vector<Point>> rings;
  std::size_t at = 0;
  const auto number = [&]() {
    while (at < d.size() && d[at] == ' ') ++at;
    const std::size_t start = at;
    if (at < d.size() && d[at] == '-') ++at;
    while (at < d.size() && std::isdigit(static_cast<unsigned char>(d[at]))) ++at;
    if (at < d.size() && d[at] == '.') {
      ++at;
      while (at < d.size() && std::isdigit(static_cast<unsigned char>(d[at]))) ++at;
    }
    EXPECT_GT(at, start) << "a number at " << start << " of " << d;
    return std::stod(std::string(d.substr(start, at - start)));
  };
  Point pen, start;
  char command = 0;
  while (at < d.size()) {
    if (std::isalpha(static_cast<unsigned char>(d[at]))) {
      command = d[at++];
      if (command == 'Z') {
        pen = start;
        continue;
      }
      if (command == 'h') {  // "h0": a dot where the pen stands
        EXPECT_EQ(number(), 0.0);
        continue;
      }
    }
    const double x = number(), y = number();
    const bool relative = command == 'm' || command == 'l';
    pen = relative ? Point{pen.x + x, pen.y + y} : Point{x, y};
    if (command == 'M' || command == 'm') {
      rings.emplace_back();
      start = pen;
      command = command == 'M' ? 'L' : 'l';
    } else {
      EXPECT_TRUE(command == 'L' || command == 'l') << command << " in " << d;
    }
    rings.back().push_back(pen);
  }
  return rings;
}

// The d attribute of each path of the SVG whose attributes start with `fill`.
std::vector<std::string> PathData(const std::string& svg, const std::string& fill) {
  std::vector<std::string> found;
  for (std::size_t at = svg.find("<path " + fill); at != std::string::npos; at = svg.find("<path " + fill, at + 1)) {
    const std::size_t d = svg.find(" d=\"", at) + 4;
    found.push_back(svg.substr(d, svg.find('"', d) - d));
  }
  return found;
}

// Each point of a ring is written from the one before, to the micrometre:
// read back, the sums land on the drawing's points rounded, however many
// there are, with no separators where a sign or a second point parts two
// numbers, and points too far for micrometres still written where they are.
TEST(Svg, PathsReadBackAsTheDrawingsPointsToTheMicrometre) {
  struct Case {
    const char* name;
    std::function<void(Drawing&)> add;
  };
  const Case cases[] = {
      {"a solid about the origin, under a millimetre",
       [](Drawing& d) {
         const Point corners[4] = {{-0.5, -0.25}, {0.25, -0.5}, {-0.125, 0.375}, {0.0004, 0.0006}};
         d.AddSolid(corners, 1);
       }},
      {"whole millimetres, then a fraction of one",
       [](Drawing& d) {
         const Point corners[4] = {{-1, 0}, {2, 0.25}, {0, 0.5}, {1, 1.125}};
         d.AddSolid(corners, 1);
       }},
      {"a wide polyline: a ring a segment, each from the one before",
       [](Drawing& d) {
         std::vector<Vertex> v;
         for (int k = 0; k < 40; ++k) v.push_back({{k * 0.7071 - 3.3, (k % 3) * 0.1234 - 0.05}, 0.25, 0.25, 0.0});
         d.AddPolyline(v, false, 2);
       }},
      {"far from the origin, whole millimetres of many digits",
       [](Drawing& d) {
         const Point corners[4] = {
             {123456789.1234, -98765432.5}, {123456790, -98765432}, {-234567890.001, 1}, {-234567890, 1.5}};
         d.AddSolid(corners, 3);
       }},
      {"a hairline that turns back and forth", [](Drawing& d) {
         std::vector<Vertex> v;
         for (int k = 0; k < 25; ++k) v.push_back({{(k % 2) * 1.0001 - 0.5, k * -0.333}});
         d.AddPolyline(v, true, 4);
       }}};
  for (const Case& c : cases) {
    Drawing drawing;
    c.add(drawing);
    const std::string svg = SvgPicture(drawing);
    std::vector<std::vector<Point>> written;
    for (const std::string& d : PathData(svg, "fill=\"#")) {
      for (auto& ring : PathRings(d)) written.push_back(std::move(ring));
    }
    for (const std::string& d : PathData(svg, "fill=\"none\"")) {
      for (auto& ring : PathRings(d)) written.push_back(std::move(ring));
    }
    ASSERT_EQ(written.size(), drawing.RingCount()) << c.name << "\n" << svg;
    for (std::size_t r = 0; r < written.size(); ++r) {
      const std::span<const Point> ring = drawing.Ring(r);
      ASSERT_EQ(written[r].size(), ring.size()) << c.name << ", ring " << r;
      for (std::size_t k = 0; k < ring.size(); ++k) {
        // The error a sum of doubles makes, far below a micrometre's half.
        const double slack = 1e-9 * std::max(1.0, std::abs(ring[k].x) + std::abs(ring[k].y));
        EXPECT_NEAR(written[r][k].x, std::nearbyint(ring[k].x * 1000) / 1000, slack) << c.name << " " << r << ":" << k;
        EXPECT_NEAR(written[r][k].y, std::nearbyint(ring[k].y * 1000) / 1000, slack) << c.name << " " << r << ":" << k;
      }
    }
  }
}

// A point no micrometres can hold is written where it stands, and the path
// goes on from there.
TEST(Svg, PointsPastMicrometresAreWrittenWhereTheyStand) {
  Drawing drawing;
  drawing.AddPolyline(std::vector<Vertex>{{{0, 0}}, {{1e20, -2.5}}, {{1, 1}}}, false, 1);
  drawing.AddPolyline(std::vector<Vertex>{{{0.5, 0.5}}, {{-1.25, 2}}}, false, 1);
  const std::vector<std::string> paths = PathData(SvgPicture(drawing), "fill=\"none\"");
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[0], "M0 0L100000000000000000000 -2.5L1 1");
  EXPECT_EQ(paths[1], "M.5.5l-1.75 1.5");
}

// A text's bytes as XML takes them, wherever in the text the kind of byte
// changes: escapes, letters of two bytes and of three, bytes that start no
// letter, characters XML has no place for, a letter cut short at the end.
TEST(Svg, TextsAreWholeCharactersXmlTakes) {
  struct Case {
    std::string characters;
    std::string written;
  };
  const Case cases[] = {
      {"Плата <A&B> \"1\"", "Плата &lt;A&amp;B&gt; &quot;1&quot;"},
      {"№ 5, Ёж", "№ 5, Ёж"},
      {"Ёж № &", "Ёж № &amp;"},
      {"a\x01\x1F" "b", "a  b"},
      {"Ж\xFF" "ж\xC3", "Ж\xEF\xBF\xBDж"},
      {"я\xEF\xBF\xBE" "я", "я\xEF\xBF\xBDя"},
      {"\xD0", ""},
  };
  for (const Case& c : cases) {
    Drawing drawing;
    drawing.AddText({{0, 0}, 2.5, 0.0, 1.0, c.characters}, 7);
    const std::string svg = SvgPicture(drawing);
    const std::size_t start = svg.find(")\">", svg.find("<text")) + 3;
    EXPECT_EQ(svg.substr(start, svg.find("</text>") - start), c.written) << c.characters;
  }
}

TEST(Svg, BlackPaperDrawsColour7White) {
  const std::string svg = SvgPicture(Read(Document(Board())), {Paper::Black});
  EXPECT_NE(svg.find("<rect width=\"100%\" height=\"100%\" fill=\"#000000\"/>"), std::string::npos);
  EXPECT_NE(svg.find("stroke=\"#ffffff\""), std::string::npos);
}

// Polylines whose outlines reach past their vertices: a sharp joint's
// miter, a turn too sharp for one, widths that change, arcs of more than
// half a turn (one on the way back of a closed polyline), repeated vertices.
struct ReachCase {
  const char* name;
  std::vector<Vertex> vertices;
  bool closed;
};

std::vector<ReachCase> ReachCases() {
  const auto even = [](std::initializer_list<std::array<double, 3>> points, double width) {
    std::vector<Vertex> v;
    for (const auto& [x, y, bulge] : points) v.push_back({{x, y}, width, width, bulge});
    return v;
  };
  std::vector<Vertex> tapering = even({{0, 0, 0}, {10, 1, 0}, {20, 0, 0}, {12, 8, 0}}, 0.0);
  for (std::size_t k = 0; k < tapering.size(); ++k) tapering[k] = {tapering[k].at, 0.2 + k, 2.5 - 0.5 * k, 0.0};
  return {
      {"SharpJointMiter", even({{0, 0, 0}, {10, 40, 0}, {20, 0, 0}}, 3.0), false},
      {"TurnTooSharpForAMiter", even({{0, 0, 0}, {10, 60, 0}, {20, 0, 0}}, 3.0), false},
      {"GentleTurns", even({{0, 0, 0}, {10, 1, 0}, {20, 0, 0}, {30, 2, 0}}, 1.0), false},
      {"ChangingWidths", tapering, false},
      {"ArcBandPastHalfATurn", even({{0, 0, 3.0}, {10, 0, 0}, {10, 5, -2.0}, {0, 5, 0}}, 1.5), false},
      {"ClosedReturnsByAnArc", even({{0, 0, 0}, {10, 0, 0}, {10, 10, 1.7}}, 0.8), true},
      {"ClosedAroundMiters", even({{0, 0, 0}, {10, 0, 0}, {5, 3, 0}, {0, 0, 0}}, 1.2), false},
      {"RepeatedVertices", even({{0, 0, 0}, {0, 0, 0}, {8, 9, 0}, {8, 9, 0.5}, {16, 0, 0}}, 2.0), false},
      {"HairlineArcs", even({{0, 0, 2.5}, {4, 0, -0.3}, {9, 3, 0}}, 0.0), false},
      {"OneVertex", even({{3, 4, 0}}, 0.0), false},
  };
}

// The boxes of a polyline's pieces hold every point of the outline that is
// made of it, and the box of every hairline arc: a shape whose pieces are
// all hidden is hidden whole.
TEST(Geometry, PolylinePiecesHoldTheirWholeOutline) {
  // The boxes of every piece, as the test sees them: where refuseFirst, the
  // first box offered is refused, so that those of each joint's own reach
  // (closer than the ones tried first) are offered too.
  const auto piecesOf = [](const ReachCase& c, bool refuseFirst) {
    std::vector<Box> pieces;
    bool refused = false;
    EveryPolylinePiece(c.vertices, c.closed, [&](const Box& box) {
      if (refuseFirst && !refused) return !(refused = true);
      pieces.push_back(box);
      return true;
    });
    return pieces;
  };
  for (const ReachCase& c : ReachCases()) {
    Drawing drawing;
    drawing.AddPolyline(c.vertices, c.closed, 1);
    ASSERT_FALSE(drawing.Empty()) << c.name;
    for (const bool refuseFirst : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (refuseFirst ? ", closer" : ", first"));
      const std::vector<Box> pieces = piecesOf(c, refuseFirst);
      if (refuseFirst && pieces.empty()) continue;  // widths that change: none closer
      ASSERT_FALSE(pieces.empty());
      const auto inX = [&](double x) {
        return std::any_of(pieces.begin(), pieces.end(), [&](const Box& b) { return x >= b.minX && x <= b.maxX; });
      };
      const auto inY = [&](double y) {
        return std::any_of(pieces.begin(), pieces.end(), [&](const Box& b) { return y >= b.minY && y <= b.maxY; });
      };
      const auto within = [&](Point p) {
        return std::any_of(pieces.begin(), pieces.end(), [&](const Box& b) {
          return p.x >= b.minX && p.x <= b.maxX && p.y >= b.minY && p.y <= b.maxY;
        });
      };
      for (const Drawing::Shape& shape : drawing.Shapes()) {
        if (Drawing::KeepsArcs(shape.kind)) {
          // A hairline arc's true curve: within the pieces' reach both ways.
          const Box box = drawing.BoxOf(shape);
          EXPECT_TRUE(inX(box.minX) && inX(box.maxX) && inY(box.minY) && inY(box.maxY));
          continue;
        }
        for (std::size_t k = shape.first; k < shape.first + shape.count; ++k) {
          for (const Point& p : drawing.Ring(k)) EXPECT_TRUE(within(p)) << p.x << " " << p.y;
        }
      }
    }
  }
  // A vertex or a bulge that is not finite: no box can be trusted.
  const std::vector<Vertex> bad{{{0, 0}, 1, 1, std::numeric_limits<double>::infinity()}, {{1, 1}, 1, 1, 0}};
  EXPECT_FALSE(EveryPolylinePiece(bad, false, [](const Box&) { return true; }));
}

// A drawing that keeps its extents only counts the polylines that lie within
// them without making their outlines: the same extents and the same weight
// (the budget of a picture's limit) as the drawing made whole.
TEST(Geometry, ExtentsOnlyCountsWhatItDoesNotMake) {
  std::vector<ReachCase> cases = ReachCases();
  Drawing whole, measured;
  measured.KeepExtentsOnly();
  const auto add = [&](const std::vector<Vertex>& vertices, bool closed, double dx, double dy) {
    std::vector<Vertex> moved = vertices;
    for (Vertex& v : moved) v.at = {v.at.x + dx, v.at.y + dy};
    whole.AddPolyline(moved, closed, 1);
    measured.AddPolyline(moved, closed, 1);
  };
  // A frame first, then every case well inside it, then every case reaching past it.
  add({{{-100, -100}, 0, 0, 0}, {{100, 100}, 0, 0, 0}}, false, 0, 0);
  for (const ReachCase& c : cases) add(c.vertices, c.closed, 0, 0);
  for (const ReachCase& c : cases) add(c.vertices, c.closed, 95, -98);
  EXPECT_EQ(measured.Weighed(1), whole.Weighed(1));
  EXPECT_EQ(measured.Weighed(4), whole.Weighed(4));
  const Box a = measured.Extents(), b = whole.Extents();
  EXPECT_EQ(a.minX, b.minX);
  EXPECT_EQ(a.minY, b.minY);
  EXPECT_EQ(a.maxX, b.maxX);
  EXPECT_EQ(a.maxY, b.maxY);
  EXPECT_GT(b.maxX, 100.0);  // the cases past the frame moved it
}

TEST(Palette, StandardColours) {
  struct Case {
    int aci;
    Rgb rgb;
  };
  for (const Case& c :
       {Case{1, {255, 0, 0}}, Case{5, {0, 0, 255}}, Case{10, {255, 0, 0}}, Case{90, {0, 255, 0}},
        Case{255, {255, 255, 255}}, Case{0, {255, 255, 255}}, Case{256, {255, 255, 255}}}) {
    EXPECT_EQ(AciColour(c.aci), c.rgb) << c.aci;
  }
  EXPECT_EQ(InkColour(7, Paper::White), (Rgb{0, 0, 0}));
  EXPECT_EQ(InkColour(7, Paper::Black), (Rgb{255, 255, 255}));
}

}  // namespace
}  // namespace quernel::draw

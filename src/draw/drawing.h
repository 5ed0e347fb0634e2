// The drawing of a DXF document: its entities turned once into a few
// primitives (filled outlines, hairlines, texts) that every canvas only
// paints. Units are the document's, millimetres, with y upwards.
//
// Making a drawing: the entity sink (entity_sink.h) reads the document of
// the save path and calls the Add functions below, which hold the geometry
// rules. Painting it: Paint() hands each primitive, in document order and
// with its colour resolved for the paper, to a Canvas.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quernel::draw {

struct Point {
  double x = 0.0;
  double y = 0.0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct Box {
  double minX = 0.0;
  double minY = 0.0;
  double maxX = 0.0;
  double maxY = 0.0;
  double Width() const { return maxX - minX; }
  double Height() const { return maxY - minY; }
};

// The standard palette of DXF colour numbers (ACI). 1 to 255 are colours;
// 0 and anything else give the colour of 7.
Rgb AciColour(int aci);

// The paper a picture is painted on. Colour 7 is drawn in the paper's
// opposite, black on white and white on black, as CAD programs do.
enum class Paper { White, Black };
Rgb PaperColour(Paper paper);
Rgb InkColour(int aci, Paper paper);

struct Text {
  Point at;                  // the insertion point: the left end of the baseline
  double height = 0.0;       // of the capitals
  double rotation = 0.0;     // degrees, counterclockwise
  double widthFactor = 1.0;  // the style's: 1 is the face's own width
  std::string characters;    // UTF-8
};

// One vertex of a polyline: the segment that starts here runs from
// startWidth to endWidth and bends by bulge (the tangent of a quarter of
// its angle, positive counterclockwise) on its way to the next vertex.
struct Vertex {
  Point at;
  double startWidth = 0.0;
  double endWidth = 0.0;
  double bulge = 0.0;
};

// A corner of a hairline path: the segment that starts here bends by bulge
// (as a Vertex's) on its way to the next corner.
struct PathVertex {
  Point at;
  double bulge = 0.0;
  friend bool operator==(const PathVertex&, const PathVertex&) = default;
};

// A band of constant width along an arc, as a fill's ring was flattened
// from it: from the point at start on one side (forward, a radius with a
// sign: a band wider than its circle crosses the centre, and that side
// then lies on the far side of it) along that side through sweep, across
// the end to the other side (back), back along it, and across the start.
// A whole turn is a ring: the forward circle, and the back one the other
// way round (none where back is 0: a disc).
struct Band {
  Point centre;
  double start = 0.0;  // radians
  double sweep = 0.0;  // signed, counterclockwise positive
  double forward = 0.0;
  double back = 0.0;
  bool WholeTurn() const;
};
// The rings of a fill that one band stands for: count of them from first.
struct BandRings {
  std::size_t first = 0;
  std::size_t count = 1;
  Band band;
};

// How far a flattened arc may stray from the true one: well below a pixel
// of any picture of a board, and few points for the small pads that boards
// hold by the thousand.
inline constexpr double kArcTolerance = 0.005;

class Drawing {
 public:
  enum class Kind : std::uint8_t {
    Fill,            // rings filled together (nonzero): where they overlap it is one area
    Hairline,        // one open ring, a line of the thinnest width
    ClosedHairline,  // one ring, its last point joined to its first
    Text,
    // Hairlines that keep their arcs, so that a canvas may draw them true;
    // their one ring is no outline: read them by CircleOf and PathOf.
    Circle,            // its centre and radius
    ArcHairline,       // an open path whose segments may bend
    ClosedArcHairline  // the same, its last corner joined to its first
  };
  // The kinds whose ring is read by CircleOf and PathOf.
  static bool KeepsArcs(Kind kind) {
    return kind == Kind::Circle || kind == Kind::ArcHairline || kind == Kind::ClosedArcHairline;
  }
  struct Shape {
    Kind kind;
    std::uint8_t colour;  // ACI 1 to 255
    std::uint16_t layer;  // its place in Layers()
    std::size_t first;    // first ring, or for a text its index
    std::size_t count;    // rings
  };
  // A layer by the name that group 8 and the LAYER table carry, and the
  // colour the table gives it (7 where it has none).
  struct Layer {
    std::string name;
    int colour = 7;
  };

  const std::vector<Shape>& Shapes() const { return shapes_; }
  std::span<const Point> Ring(std::size_t ring) const;
  // A Circle's centre and radius.
  struct CircleShape {
    Point centre;
    double radius = 0.0;
  };
  CircleShape CircleOf(const Shape& shape) const;
  // The corners of an ArcHairline or ClosedArcHairline, into path.
  void PathOf(const Shape& shape, std::vector<PathVertex>& path) const;
  // The box of a shape other than a text: of its points, and for a circle
  // or an arc the box of the true curve, which holds its flattened points.
  Box BoxOf(const Shape& shape) const;
  std::size_t RingCount() const { return ringEnds_.size(); }
  // The bands a Fill's rings were flattened from, their first ring counted
  // in the drawing; rings of straight pieces, and of arcs whose width
  // tapers (their sides are no arcs), have none.
  std::span<const BandRings> BandsOf(const Shape& shape) const;
  const draw::Text& TextAt(std::size_t index) const { return texts_[index]; }
  // The layers of the LAYER table in its order, then those that only
  // entities name; shapes added after SetLayer are on that one. Layer 0,
  // unnamed, holds what was added before any.
  const std::vector<Layer>& Layers() const { return layers_; }
  void DeclareLayer(std::string_view name, int colour);
  void SetLayer(std::string_view name);

  // What a shape was made from, where a polyline or a circle made it: the
  // polyline's vertices, a circle's as two half circles. A measurement
  // takes its points from them (a wide line's middle, not its edges), and a
  // close view flattens their arcs again, finer.
  struct Source {
    enum class Of : std::uint8_t { None, Polyline, Circle } of = Of::None;
    bool closed = false;
    std::uint32_t count = 0;  // vertices
    std::size_t first = 0;
  };
  // Sources are kept only once asked for (the viewer): a picture needs none,
  // and they cost up to 40 bytes a vertex more. Without, every shape's is None.
  void KeepSources() { keepSources_ = true; }
  bool KeepsSources() const { return keepSources_; }
  const Source& SourceOf(std::size_t shape) const {
    static const Source kNone;
    return shape < sources_.size() ? sources_[shape] : kNone;
  }
  std::span<const Vertex> SourceVertices(const Source& source) const {
    return {sourceVertices_.data() + source.first, source.count};
  }
  // How far the arcs may stray from the true ones where they are flattened,
  // in millimetres (kArcTolerance unless set): the bands of wide lines added
  // from now on, and every hairline circle and arc where a canvas flattens it.
  // Set it before adding shapes.
  void SetArcTolerance(double tolerance);
  double ArcTolerance() const { return arcTolerance_; }

  // The box of everything drawn (a text by an estimate of its width); all
  // zero for an empty drawing.
  const Box& Extents() const { return extents_; }
  bool Empty() const { return shapes_.empty(); }
  // Points and text bytes, a hairline's arcs counted as the points they are
  // flattened into: what painting it costs, and at least what it holds.
  std::size_t Size() const { return flatPoints_ + textBytes_; }
  // The points held (a circle its two, an arc its mark), each counted
  // perPoint times, and the text bytes: no SVG of it writes less.
  std::size_t Weighed(std::size_t perPoint) const { return pointCount_ * perPoint + textBytes_; }

  // The geometry rules. A polyline with no width anywhere is a hairline
  // (closed where closed is set), else the union of its segments' outlines:
  // straight runs mitered at their joints (also where the last vertex
  // returns to the first), arcs as bands, each width running from start to
  // end along its segment.
  void AddPolyline(std::span<const Vertex> vertices, bool closed, int colour);
  // A hairline circle.
  void AddCircle(Point centre, double radius, int colour);
  // A filled quadrilateral through the corners in DXF order, drawn 1, 2, 4, 3.
  void AddSolid(const Point (&corners)[4], int colour);
  void AddText(draw::Text text, int colour);
  // What AddText measures and counts of a text of that many letters and
  // UTF-8 bytes, for a drawing that keeps its extents only.
  void AddTextExtents(const draw::Text& text, std::size_t letters, std::size_t bytes);
  bool ExtentsOnly() const { return extentsOnly_; }

  // The shapes of other after this drawing's, as though they had been added
  // here one by one; other is left empty.
  void Append(Drawing&& other);

  // Lets go of every shape, and keeps the extents of what was drawn: a
  // drawing painted part by part, as it is made.
  void Forget();
  // From here on the points of shapes are measured and counted but not
  // kept: a drawing made for its extents and its size alone, whose rings
  // are empty.
  void KeepExtentsOnly() { extentsOnly_ = true; }

 private:
  void AddPolylineShape(std::span<const Vertex> vertices, bool closed, int colour);
  // For a drawing that keeps its extents only: where nothing of the
  // polyline reaches past them, its points counted as AddPolylineShape
  // counts them, without its outline; false where it must be made.
  bool CountWithin(std::span<const Vertex> vertices, bool closed);
  void BeginShape(Kind kind, int colour);
  void NewBlock();
  void Add(Point p);
  // A point held but not drawn as it stands: a circle's, or a bulge's.
  void AddHeld(Point p);
  void EndRing();
  // A filled ring, turned counterclockwise; fewer than three points are none.
  // True where it was turned.
  bool AddRing(std::span<Point> ring);
  // The band the ring just added was flattened from: sides at forward and
  // back (the radii before the ring was turned) from start through sweep.
  void KeepBand(const Band& band, bool turned);
  // Where the bands of the shape just made go all the way round one circle
  // at one width (a wide circle), the ring they make, in their place.
  void KeepRingOfBands();
  void EndShape();
  void Include(Point p);
  void IncludeText(const draw::Text& text, std::size_t letters);
  void KeepSource(std::size_t shapesBefore, Source::Of of, std::span<const Vertex> vertices, bool closed);
  std::uint16_t LayerNamed(std::string_view name);

  // The points in blocks that no ring straddles, so that a drawing grows
  // without moving what it holds, and Append takes another's blocks whole.
  std::vector<std::vector<Point>> blocks_;
  std::vector<std::size_t> blockStarts_;  // the number of each block's first point
  std::size_t pointCount_ = 0;
  std::size_t flatPoints_ = 0;         // pointCount_, with arcs as flattened
  std::vector<std::size_t> ringEnds_;  // the number after each ring's last point
  std::vector<Shape> shapes_;
  std::vector<draw::Text> texts_;
  std::size_t textBytes_ = 0;
  bool keepSources_ = false;
  bool extentsOnly_ = false;
  std::vector<Source> sources_;  // by shape, where kept
  std::vector<Vertex> sourceVertices_;
  std::vector<BandRings> bands_;  // by their first ring
  double arcTolerance_ = kArcTolerance;
  std::vector<Layer> layers_{Layer{}};
  std::unordered_map<std::string, std::uint16_t> layerPlaces_;
  std::uint16_t layer_ = 0;
  Box extents_;
  bool hasExtents_ = false;

  // AddPolyline's working space, kept from one polyline to the next: the
  // stations of its straight runs, where each run starts, an arc's band and
  // the cosines and sines of its angles.
  std::vector<Vertex> stations_;
  std::vector<std::size_t> runStarts_;
  std::vector<Point> outline_;
  std::vector<double> halves_;
  // The cosines and sines of the last few arcs' angles, and of the last
  // circle's: a plot repeats its arcs and circles (pads, holes, a ring's four
  // halves), and tags packed inside other records repeat them endlessly.
  struct UnitAngles {
    int n = 0;
    double start = 0.0;
    double sweep = 0.0;
    bool hairline = false;
    std::vector<Point> points;
  };
  // The unit vectors at an arc's n + 1 angles from start through sweep, or a
  // circle's n from 0, each as its shape computed them.
  std::span<const Point> UnitArc(double start, double sweep, int n, bool hairline);
  std::span<const Point> UnitCircle(int n);
  std::array<UnitAngles, 8> unitArcs_;
  std::size_t nextUnitArc_ = 0;
  UnitAngles unitCircle_;
};

// Boxes that together hold every point of what AddPolyline makes of these
// vertices (outlines, mitered joints, bands and flattened arcs), found
// without making it, a segment's at a time: to tell that a polyline is
// hidden before its geometry is built. True where test holds for every one;
// false at the first where it does not, and where a vertex, a width or a
// bulge is not finite.
bool EveryPolylinePiece(std::span<const Vertex> vertices, bool closed,
                        const std::function<bool(const Box&)>& test);

// What a canvas paints; it knows nothing of DXF. Points are in millimetres,
// y upwards: each canvas sets up its own transformation from the view.
class Canvas {
 public:
  virtual ~Canvas() = default;
  virtual void Fill(std::span<const std::span<const Point>> rings, Rgb colour) = 0;
  virtual void Hairline(std::span<const Point> points, bool closed, Rgb colour) = 0;
  virtual void DrawText(const Text& text, Rgb colour) = 0;
  // A hairline circle, and a hairline path whose segments may be arcs
  // (closed: its last corner joined to its first). A canvas that draws no
  // arcs of its own leaves them to these, which flatten them into Hairline,
  // straying by at most tolerance (the drawing's).
  virtual void Circle(Point centre, double radius, double tolerance, Rgb colour);
  virtual void HairlinePath(std::span<const PathVertex> path, bool closed, double tolerance, Rgb colour);
  // A fill some of whose rings were flattened from bands, each band
  // standing for the rings it names (counted in rings). A canvas that draws
  // no arcs of its own leaves it to this, which fills the rings as they are.
  virtual void FillBands(std::span<const std::span<const Point>> rings, std::span<const BandRings> bands,
                         Rgb colour);

 private:
  std::vector<Point> flattened_;
};

// A circle or a hairline path as the moves, lines and cubic Bezier pieces
// (at most a quarter turn each) that PDF and PostScript paths are made of:
// for a canvas whose device draws curves as cubics.
class CubicPath {
 public:
  virtual ~CubicPath() = default;
  virtual void MoveTo(Point to) = 0;
  virtual void LineTo(Point to) = 0;
  virtual void CurveTo(Point control1, Point control2, Point to) = 0;
  virtual void Close() = 0;
};
// A circle: from its rightmost point, four quarter turns counterclockwise,
// closed.
void TraceCircle(Point centre, double radius, CubicPath& path);
// A path: each arc ends on the next corner itself, to the bit.
void TracePath(std::span<const PathVertex> corners, bool closed, CubicPath& path);
// A band's outline, closed; a whole turn its two circles, each closed.
void TraceBand(const Band& band, CubicPath& path);

// Every shape of the drawing, in order, on the canvas.
void Paint(const Drawing& drawing, Canvas& canvas, Paper paper);

// Some of the shapes, by their place in Shapes(), in the order given.
void PaintShapes(const Drawing& drawing, std::span<const std::uint32_t> shapes, Canvas& canvas, Paper paper);

// The part of the plane a picture shows: the drawing's extents with a small
// margin, never smaller than a millimetre a side.
Box ViewBox(const Drawing& drawing);
Box ViewBox(const Box& extents);

// The ratio of the capitals' height to the face's size in DejaVu Sans, the
// face texts are drawn in: a text's height is that of its capitals.
inline constexpr double kCapitalHeight = 0.729;
// The faces asked for, in order: both have Cyrillic letters.
inline constexpr const char* kTextFaces = "DejaVu Sans, Liberation Sans, sans-serif";
// Their files where Debian installs them, in the same order.
inline constexpr const char* kFaceFiles[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
};

}  // namespace quernel::draw

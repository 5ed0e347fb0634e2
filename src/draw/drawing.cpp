#include "draw/drawing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <numbers>

#include "draw/trigonometry.h"

namespace quernel::draw {

namespace {

// The standard ACI palette, 0 to 255, as 0xRRGGBB; 0 (by block) and 256 (by
// layer) have no colour of their own and are resolved before this.
constexpr std::array<std::uint32_t, 256> kPalette = {
    0x000000, 0xFF0000, 0xFFFF00, 0x00FF00, 0x00FFFF, 0x0000FF, 0xFF00FF, 0xFFFFFF, 0x808080, 0xC0C0C0,
    0xFF0000, 0xFF7F7F, 0xA50000, 0xA55252, 0x7F0000, 0x7F3F3F, 0x4C0000, 0x4C2626, 0x260000, 0x261313,
    0xFF3F00, 0xFF9F7F, 0xA52900, 0xA56752, 0x7F1F00, 0x7F4F3F, 0x4C1300, 0x4C2F26, 0x260900, 0x261713,
    0xFF7F00, 0xFFBF7F, 0xA55200, 0xA57C52, 0x7F3F00, 0x7F5F3F, 0x4C2600, 0x4C3926, 0x261300, 0x261C13,
    0xFFBF00, 0xFFDF7F, 0xA57C00, 0xA59152, 0x7F5F00, 0x7F6F3F, 0x4C3900, 0x4C4226, 0x261C00, 0x262113,
    0xFFFF00, 0xFFFF7F, 0xA5A500, 0xA5A552, 0x7F7F00, 0x7F7F3F, 0x4C4C00, 0x4C4C26, 0x262600, 0x262613,
    0xBFFF00, 0xDFFF7F, 0x7CA500, 0x91A552, 0x5F7F00, 0x6F7F3F, 0x394C00, 0x424C26, 0x1C2600, 0x212613,
    0x7FFF00, 0xBFFF7F, 0x52A500, 0x7CA552, 0x3F7F00, 0x5F7F3F, 0x264C00, 0x394C26, 0x132600, 0x1C2613,
    0x3FFF00, 0x9FFF7F, 0x29A500, 0x67A552, 0x1F7F00, 0x4F7F3F, 0x134C00, 0x2F4C26, 0x092600, 0x172613,
    0x00FF00, 0x7FFF7F, 0x00A500, 0x52A552, 0x007F00, 0x3F7F3F, 0x004C00, 0x264C26, 0x002600, 0x132613,
    0x00FF3F, 0x7FFF9F, 0x00A529, 0x52A567, 0x007F1F, 0x3F7F4F, 0x004C13, 0x264C2F, 0x002609, 0x135817,
    0x00FF7F, 0x7FFFBF, 0x00A552, 0x52A57C, 0x007F3F, 0x3F7F5F, 0x004C26, 0x264C39, 0x002613, 0x13581C,
    0x00FFBF, 0x7FFFDF, 0x00A57C, 0x52A591, 0x007F5F, 0x3F7F6F, 0x004C39, 0x264C42, 0x00261C, 0x135858,
    0x00FFFF, 0x7FFFFF, 0x00A5A5, 0x52A5A5, 0x007F7F, 0x3F7F7F, 0x004C4C, 0x264C4C, 0x002626, 0x135858,
    0x00BFFF, 0x7FDFFF, 0x007CA5, 0x5291A5, 0x005F7F, 0x3F6F7F, 0x00394C, 0x26427E, 0x001C26, 0x135858,
    0x007FFF, 0x7FBFFF, 0x0052A5, 0x527CA5, 0x003F7F, 0x3F5F7F, 0x00264C, 0x26397E, 0x001326, 0x131C58,
    0x003FFF, 0x7F9FFF, 0x0029A5, 0x5267A5, 0x001F7F, 0x3F4F7F, 0x00134C, 0x262F7E, 0x000926, 0x131758,
    0x0000FF, 0x7F7FFF, 0x0000A5, 0x5252A5, 0x00007F, 0x3F3F7F, 0x00004C, 0x26267E, 0x000026, 0x131358,
    0x3F00FF, 0x9F7FFF, 0x2900A5, 0x6752A5, 0x1F007F, 0x4F3F7F, 0x13004C, 0x2F267E, 0x090026, 0x171358,
    0x7F00FF, 0xBF7FFF, 0x5200A5, 0x7C52A5, 0x3F007F, 0x5F3F7F, 0x26004C, 0x39267E, 0x130026, 0x1C1358,
    0xBF00FF, 0xDF7FFF, 0x7C00A5, 0x9152A5, 0x5F007F, 0x6F3F7F, 0x39004C, 0x42264C, 0x1C0026, 0x581358,
    0xFF00FF, 0xFF7FFF, 0xA500A5, 0xA552A5, 0x7F007F, 0x7F3F7F, 0x4C004C, 0x4C264C, 0x260026, 0x581358,
    0xFF00BF, 0xFF7FDF, 0xA5007C, 0xA55291, 0x7F005F, 0x7F3F6F, 0x4C0039, 0x4C2642, 0x26001C, 0x581358,
    0xFF007F, 0xFF7FBF, 0xA50052, 0xA5527C, 0x7F003F, 0x7F3F5F, 0x4C0026, 0x4C2639, 0x260013, 0x58131C,
    0xFF003F, 0xFF7F9F, 0xA50029, 0xA55267, 0x7F001F, 0x7F3F4F, 0x4C0013, 0x4C262F, 0x260009, 0x581317,
    0x000000, 0x656565, 0x666666, 0x999999, 0xCCCCCC, 0xFFFFFF,
};

constexpr int kForeground = 7;

// A block of a drawing's points holds this many and the ring that ends it.
constexpr std::size_t kBlockPoints = std::size_t{1} << 20;

constexpr int kFewestArcPoints = 8;
constexpr int kMostArcPoints = 128;
// A finer tolerance allows more, as many more as its arcs need, up to this.
constexpr double kMostFineArcPoints = 8192;

// The number of segments of an arc of radius r through angle sweep.
int ArcSegments(double r, double sweep, double tolerance) {
  const double most =
      tolerance < kArcTolerance
          ? std::min(kMostFineArcPoints, std::ceil(kMostArcPoints * std::sqrt(kArcTolerance / tolerance)))
          : double{kMostArcPoints};
  double perCircle = most;
  if (r > tolerance) {
    perCircle = std::ceil(std::numbers::pi / Acos(1.0 - tolerance / r));
  }
  perCircle = std::clamp(perCircle, double{kFewestArcPoints}, most);
  double n = std::ceil(perCircle * std::abs(sweep) / (2.0 * std::numbers::pi));
  return static_cast<int>(std::clamp(n, 2.0, most));
}

bool ArcOfBulge(Point a, Point b, double bulge, Arc& arc) {
  return ArcOfBulge(a.x, a.y, b.x, b.y, bulge, arc);
}

// The points strictly inside a flattened arc from a, as the drawing's
// hairlines and bands have always been flattened, each handed to take.
template <typename Take>
void ArcPoints(const Arc& arc, double tolerance, Take&& take) {
  const int n = ArcSegments(arc.radius, arc.sweep, tolerance);
  for (int k = 1; k < n; ++k) {
    const double a = arc.start + arc.sweep * k / n;
    take(Point{arc.cx + arc.radius * Cos(a), arc.cy + arc.radius * Sin(a)});
  }
}

// A hairline's ring keeps a bending segment's bulge as a point after the
// corner it starts from, its x this: no corner of such a path is infinite.
constexpr double kBulgeMark = std::numeric_limits<double>::infinity();

// Where a circle's box and an arc's box reach: the ends, and each of the
// four points of the circle due right, up, left and down that the sweep
// passes.
void IncludeInBox(Box& box, Point p) {
  box.minX = std::min(box.minX, p.x);
  box.minY = std::min(box.minY, p.y);
  box.maxX = std::max(box.maxX, p.x);
  box.maxY = std::max(box.maxY, p.y);
}

void IncludeArc(Box& box, const Arc& arc) {
  const double turn = 2.0 * std::numbers::pi;
  const double from = arc.sweep > 0.0 ? arc.start : arc.start + arc.sweep;
  const double span = std::abs(arc.sweep);
  const Point quarter[4] = {{arc.radius, 0.0}, {0.0, arc.radius}, {-arc.radius, 0.0}, {0.0, -arc.radius}};
  for (int q = 0; q < 4; ++q) {
    double past = q * (std::numbers::pi / 2.0) - from;
    past -= turn * std::floor(past / turn);
    if (past <= span) IncludeInBox(box, {arc.cx + quarter[q].x, arc.cy + quarter[q].y});
  }
}

double SignedArea(std::span<const Point> ring) {
  double twice = 0.0;
  for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
    twice += (ring[j].x - ring[i].x) * (ring[j].y + ring[i].y);
  }
  return twice * 0.5;
}

// A line through p in direction d.
struct Ray {
  Point p;
  Point d;
};

// Under about 1.8 degrees (0.031415 radians) two segments count as one
// straight line: the angle between directions whose cross product is c and
// dot product d is below it where d > 0 and |c| < d tan(0.031415).
const double kStraightTangent = Tan(0.031415);

// How far a mitered joint may reach from its vertex, in half widths.
constexpr double kMiterReach = 8.0;

// Where two offset lines meet, into at; false where they are (nearly)
// parallel or meet so far out that the joint would become a spike.
bool Miter(const Ray& a, const Ray& b, Point vertex, double halfWidth, Point& at) {
  double cross = a.d.x * b.d.y - a.d.y * b.d.x;
  double dot = a.d.x * b.d.x + a.d.y * b.d.y;
  if (cross == 0.0 || (dot > 0.0 && std::abs(cross) < kStraightTangent * dot)) return false;
  double t = ((b.p.x - a.p.x) * b.d.y - (b.p.y - a.p.y) * b.d.x) / cross;
  at = {a.p.x + a.d.x * t, a.p.y + a.d.y * t};
  double dx = at.x - vertex.x;
  double dy = at.y - vertex.y;
  double reach = kMiterReach * halfWidth;
  return reach >= 0.0 && dx * dx + dy * dy <= reach * reach;
}

// The four offset corners of one straight segment and its two offset lines.
struct Face {
  Point up1, up2, down1, down2;
  Ray up, down;
};

// s: where the segment starts, with its widths.
Face MakeFace(const Vertex& s, Point end) {
  double dx = end.x - s.at.x;
  double dy = end.y - s.at.y;
  double length = std::sqrt(dx * dx + dy * dy);
  Point dir{dx / length, dy / length};
  Point left{-dir.y, dir.x};
  double h1 = s.startWidth * 0.5;
  double h2 = s.endWidth * 0.5;
  Face f;
  f.up1 = {s.at.x + left.x * h1, s.at.y + left.y * h1};
  f.up2 = {end.x + left.x * h2, end.y + left.y * h2};
  f.down1 = {s.at.x - left.x * h1, s.at.y - left.y * h1};
  f.down2 = {end.x - left.x * h2, end.y - left.y * h2};
  // A tapering segment's sides are not parallel to it.
  f.up = {f.up1, {f.up2.x - f.up1.x, f.up2.y - f.up1.y}};
  f.down = {f.down1, {f.down2.x - f.down1.x, f.down2.y - f.down1.y}};
  if (f.up.d == Point{}) f.up.d = dir;
  if (f.down.d == Point{}) f.down.d = dir;
  return f;
}

}  // namespace

bool EveryPolylinePiece(std::span<const Vertex> vertices, bool closed,
                        const std::function<bool(const Box&)>& test) {
  if (vertices.empty()) return true;
  double half = 0.0;
  bool even = true;  // one width throughout, as a plot's polylines have
  for (const Vertex& v : vertices) {
    if (!(std::isfinite(v.at.x) && std::isfinite(v.at.y) && std::isfinite(v.startWidth) &&
          std::isfinite(v.endWidth) && std::isfinite(v.bulge)))
      return false;
    half = std::max({half, std::abs(v.startWidth), std::abs(v.endWidth)});
    even = even && v.startWidth == vertices[0].startWidth && v.endWidth == vertices[0].startWidth;
  }
  half *= 0.5;
  // An arc's circle as ArcOfBulge finds it, without its angles, grown by
  // the half width (and a little, for the rounding of theirs), into box;
  // false where it is not finite.
  const auto includeArc = [half](Box& box, Point p, Point q, double bulge) {
    const double dx = q.x - p.x, dy = q.y - p.y;
    const double chord = std::sqrt(dx * dx + dy * dy);
    const double along = (1.0 - bulge * bulge) / (4.0 * bulge);
    const Point centre{(p.x + q.x) * 0.5 - dy * along, (p.y + q.y) * 0.5 + dx * along};
    const double r = chord * (1.0 + bulge * bulge) / (4.0 * std::abs(bulge)) * (1.0 + 1e-9) + half +
                     1e-9 * (std::abs(centre.x) + std::abs(centre.y));
    if (!(std::isfinite(centre.x) && std::isfinite(centre.y) && std::isfinite(r))) return false;
    IncludeInBox(box, {centre.x - r, centre.y - r});
    IncludeInBox(box, {centre.x + r, centre.y + r});
    return true;
  };
  const auto finite = [](const Box& b) {
    return std::isfinite(b.minX) && std::isfinite(b.minY) && std::isfinite(b.maxX) && std::isfinite(b.maxY);
  };
  // First the boxes of the furthest any joint may reach, which hold
  // whatever the turns: most polylines are told by them alone.
  {
    const double most = kMiterReach * half * (1.0 + 1e-9);
    const std::size_t n = vertices.size();
    const std::size_t segments = closed ? n : n - 1;
    bool all = true;
    for (std::size_t i = 0; all && (i < segments || (n == 1 && i == 0)); ++i) {
      const Point p = vertices[i].at, q = vertices[(i + 1) % n].at;
      const double grow = most + 1e-9 * (std::abs(p.x) + std::abs(p.y) + std::abs(q.x) + std::abs(q.y));
      Box box{std::min(p.x, q.x) - grow, std::min(p.y, q.y) - grow, std::max(p.x, q.x) + grow,
              std::max(p.y, q.y) + grow};
      if (vertices[i].bulge != 0.0 && n > 1 && !includeArc(box, p, q, vertices[i].bulge)) return false;
      if (!finite(box)) return false;
      all = test(box);
    }
    if (all) return true;
    if (!even) return false;
  }
  // The corners, each point once where it repeats, with the bulge of the
  // segment that leaves it; a closed polyline returns to its first.
  std::vector<PathVertex> corners;
  corners.reserve(vertices.size() + 1);
  for (const Vertex& v : vertices) {
    if (!corners.empty() && corners.back().at == v.at) {
      corners.back().bulge = v.bulge;
    } else {
      corners.push_back({v.at, v.bulge});
    }
  }
  if (closed && corners.size() > 1 && !(corners.front().at == corners.back().at))
    corners.push_back({corners.front().at, 0.0});
  const std::size_t m = corners.size();
  const bool around = m > 2 && corners.front().at == corners.back().at;
  // How far the outline reaches from a corner: a mitered joint of sides at
  // a half width h lies h / cos(turn / 2) out, or is no miter past
  // kMiterReach h; an end reaches h. Widths that change give the most.
  const auto reachAt = [&](std::size_t j) {
    const Point p = corners[j].at;
    double reach = kMiterReach * half;
    if (even) {
      const bool inside = j > 0 && j + 1 < m;
      if (!inside && !around) {
        reach = half;
      } else {
        const Point before = corners[inside ? j - 1 : m - 2].at, after = corners[inside ? j + 1 : 1].at;
        const double ax = p.x - before.x, ay = p.y - before.y, bx = after.x - p.x, by = after.y - p.y;
        const double cosine = (ax * bx + ay * by) / (std::sqrt(ax * ax + ay * ay) * std::sqrt(bx * bx + by * by));
        if (1.0 + cosine > 1e-6) reach = std::min(reach, half * std::sqrt(2.0 / (1.0 + cosine)));
      }
    }
    // A little more, for the rounding of the outline's own arithmetic.
    reach = reach * (1.0 + 1e-9) + 1e-9 * (std::abs(p.x) + std::abs(p.y));
    return Box{p.x - reach, p.y - reach, p.x + reach, p.y + reach};
  };
  if (m == 1) return test(reachAt(0));
  Box next = reachAt(0);
  for (std::size_t j = 0; j + 1 < m; ++j) {
    const Point p = corners[j].at, q = corners[j + 1].at;
    Box box = next;
    next = reachAt(j + 1);
    IncludeInBox(box, {next.minX, next.minY});
    IncludeInBox(box, {next.maxX, next.maxY});
    if (corners[j].bulge != 0.0 && !includeArc(box, p, q, corners[j].bulge)) return false;
    if (!finite(box) || !test(box)) return false;
  }
  return true;
}

Rgb AciColour(int aci) {
  if (aci < 1 || aci > 255) aci = kForeground;
  std::uint32_t c = kPalette[static_cast<std::size_t>(aci)];
  return {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
          static_cast<std::uint8_t>(c)};
}

Rgb PaperColour(Paper paper) { return paper == Paper::White ? Rgb{255, 255, 255} : Rgb{0, 0, 0}; }

Rgb InkColour(int aci, Paper paper) {
  if (aci < 1 || aci > 255 || aci == kForeground)
    return paper == Paper::White ? Rgb{0, 0, 0} : Rgb{255, 255, 255};
  return AciColour(aci);
}

std::span<const Point> Drawing::Ring(std::size_t ring) const {
  const std::size_t begin = ring == 0 ? 0 : ringEnds_[ring - 1];
  const std::size_t block =
      static_cast<std::size_t>(std::upper_bound(blockStarts_.begin(), blockStarts_.end(), begin) -
                               blockStarts_.begin()) -
      1;
  return {blocks_[block].data() + (begin - blockStarts_[block]), ringEnds_[ring] - begin};
}

Drawing::CircleShape Drawing::CircleOf(const Shape& shape) const {
  const std::span<const Point> ring = Ring(shape.first);
  return {ring[0], ring[1].x};
}

void Drawing::PathOf(const Shape& shape, std::vector<PathVertex>& path) const {
  path.clear();
  for (const Point& p : Ring(shape.first)) {
    if (p.x == kBulgeMark && !path.empty()) {
      path.back().bulge = p.y;
    } else {
      path.push_back({p, 0.0});
    }
  }
}

Box Drawing::BoxOf(const Shape& shape) const {
  Box box{INFINITY, INFINITY, -INFINITY, -INFINITY};
  if (shape.kind == Kind::Text) return box;
  if (shape.kind == Kind::Circle) {
    const CircleShape circle = CircleOf(shape);
    return {circle.centre.x - circle.radius, circle.centre.y - circle.radius, circle.centre.x + circle.radius,
            circle.centre.y + circle.radius};
  }
  const bool arcs = shape.kind == Kind::ArcHairline || shape.kind == Kind::ClosedArcHairline;
  for (std::size_t k = shape.first; k < shape.first + shape.count; ++k) {
    const std::span<const Point> ring = Ring(k);
    for (std::size_t i = 0; i < ring.size(); ++i) {
      if (!arcs || ring[i].x != kBulgeMark) {
        IncludeInBox(box, ring[i]);
        continue;
      }
      // A bulge lies between the corners of its segment.
      Arc arc;
      if (i > 0 && i + 1 < ring.size() && ArcOfBulge(ring[i - 1], ring[i + 1], ring[i].y, arc)) {
        IncludeArc(box, arc);
      }
    }
  }
  return box;
}

void Drawing::BeginShape(Kind kind, int colour) {
  if (colour < 1 || colour > 255) colour = kForeground;
  if (blocks_.empty()) NewBlock();
  shapes_.push_back({kind, static_cast<std::uint8_t>(colour), layer_, ringEnds_.size(), 0});
}

std::uint16_t Drawing::LayerNamed(std::string_view name) {
  // Most entities are on the layer of the one before.
  if (layer_ != 0 && layers_[layer_].name == name) return layer_;
  std::string key(name);
  if (const auto found = layerPlaces_.find(key); found != layerPlaces_.end()) return found->second;
  // A plot's entities name at most a few dozen, but its LAYER table may be
  // as long as the file: past the type's range the rest share the last.
  if (layers_.size() > 0xFFFF) return 0xFFFF;
  const auto place = static_cast<std::uint16_t>(layers_.size());
  layers_.push_back({key, 7});
  layerPlaces_.emplace(std::move(key), place);
  return place;
}

void Drawing::DeclareLayer(std::string_view name, int colour) { layers_[LayerNamed(name)].colour = colour; }

void Drawing::SetLayer(std::string_view name) { layer_ = LayerNamed(name); }

void Drawing::Include(Point p) {
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
  if (!hasExtents_) {
    extents_ = {p.x, p.y, p.x, p.y};
    hasExtents_ = true;
    return;
  }
  extents_.minX = std::min(extents_.minX, p.x);
  extents_.minY = std::min(extents_.minY, p.y);
  extents_.maxX = std::max(extents_.maxX, p.x);
  extents_.maxY = std::max(extents_.maxY, p.y);
}

void Drawing::NewBlock() {
  blocks_.emplace_back();
  blockStarts_.push_back(pointCount_);
}

void Drawing::Add(Point p) {
  AddHeld(p);
  ++flatPoints_;
  Include(p);
}

void Drawing::AddHeld(Point p) {
  if (!extentsOnly_) blocks_.back().push_back(p);
  ++pointCount_;
}

void Drawing::EndRing() {
  std::size_t begin = ringEnds_.empty() ? 0 : ringEnds_.back();
  if (pointCount_ == begin) return;
  ringEnds_.push_back(pointCount_);
  ++shapes_.back().count;
  if (blocks_.back().size() >= kBlockPoints) NewBlock();
}

void Drawing::EndShape() {
  if (shapes_.back().count == 0) shapes_.pop_back();
}

bool Drawing::AddRing(std::span<Point> ring) {
  if (ring.size() < 3) return false;
  // Only the points' places count where they are not kept.
  const bool turn = !extentsOnly_ && SignedArea(ring) < 0.0;
  if (turn) std::reverse(ring.begin(), ring.end());
  for (const Point& p : ring) Add(p);
  EndRing();
  return turn;
}

void Drawing::SetArcTolerance(double tolerance) {
  if (tolerance > 0.0 && std::isfinite(tolerance)) arcTolerance_ = tolerance;
}

void Drawing::KeepSource(std::size_t shapesBefore, Source::Of of, std::span<const Vertex> vertices,
                         bool closed) {
  if (!keepSources_) return;
  sources_.resize(shapes_.size());
  if (shapes_.size() == shapesBefore) return;
  sources_.back() = {of, closed, static_cast<std::uint32_t>(vertices.size()), sourceVertices_.size()};
  sourceVertices_.insert(sourceVertices_.end(), vertices.begin(), vertices.end());
}

std::span<const Point> Drawing::UnitArc(double start, double sweep, int n, bool hairline) {
  // A hairline's angle is start + sweep * k / n, a band's start + sweep * (k / n):
  // two roundings, kept apart so that the points stay what they were.
  // The same bits, so that a zero's sign too stays what it was.
  const auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  for (const UnitAngles& cached : unitArcs_) {
    if (cached.n == n && same(cached.start, start) && same(cached.sweep, sweep) &&
        cached.hairline == hairline && !cached.points.empty())
      return cached.points;
  }
  UnitAngles& cached = unitArcs_[nextUnitArc_];
  nextUnitArc_ = (nextUnitArc_ + 1) % unitArcs_.size();
  {
    cached.points.clear();
    for (int k = 0; k <= n; ++k) {
      const double a = hairline ? start + sweep * k / n : start + sweep * (static_cast<double>(k) / n);
      cached.points.push_back({Cos(a), Sin(a)});
    }
    cached.n = n;
    cached.start = start;
    cached.sweep = sweep;
    cached.hairline = hairline;
  }
  return cached.points;
}

std::span<const Point> Drawing::UnitCircle(int n) {
  UnitAngles& cached = unitCircle_;
  if (cached.n != n || cached.points.empty()) {
    cached.points.clear();
    for (int k = 0; k < n; ++k) {
      const double a = 2.0 * std::numbers::pi * k / n;
      cached.points.push_back({Cos(a), Sin(a)});
    }
    cached.n = n;
  }
  return cached.points;
}

void Drawing::AddPolyline(std::span<const Vertex> vertices, bool closed, int colour) {
  const std::size_t before = shapes_.size();
  AddPolylineShape(vertices, closed, colour);
  KeepSource(before, Source::Of::Polyline, vertices, closed);
}

bool Drawing::CountWithin(std::span<const Vertex> vertices, bool closed) {
  if (!extentsOnly_ || !hasExtents_ || vertices.empty()) return false;
  const Box& e = extents_;
  if (!EveryPolylinePiece(vertices, closed, [&e](const Box& b) {
        return b.minX >= e.minX && b.maxX <= e.maxX && b.minY >= e.minY && b.maxY <= e.maxY;
      }))
    return false;
  const std::size_t count =
      vertices.size() + (closed && !(vertices.front().at == vertices.back().at) ? 1 : 0);
  const auto v = [&](std::size_t i) -> const Vertex& {
    return i < vertices.size() ? vertices[i] : vertices[0];
  };
  const bool wide = std::any_of(vertices.begin(), vertices.end(),
                                [](const Vertex& x) { return x.startWidth != 0.0 || x.endWidth != 0.0; });
  Arc arc;
  if (!wide) {
    // Each corner, and each arc's inner points or its bulge.
    bool arcs = false;
    for (std::size_t i = 0; i + 1 < count && !arcs; ++i) arcs = ArcOfBulge(v(i).at, v(i + 1).at, v(i).bulge, arc);
    for (std::size_t i = 0; i < count; ++i) {
      ++pointCount_;
      ++flatPoints_;
      if (i + 1 < count && ArcOfBulge(v(i).at, v(i + 1).at, v(i).bulge, arc)) {
        const auto inner = static_cast<std::size_t>(ArcSegments(arc.radius, arc.sweep, arcTolerance_) - 1);
        pointCount_ += arcs ? 1 : inner;
        flatPoints_ += inner;
      }
    }
    return true;
  }
  // Four points a straight segment of each run, as the stations fall; an
  // arc's band counted as where its points are not kept.
  std::size_t faces = 0, stations = 0;
  Point last;
  for (std::size_t i = 0; i < count; ++i) {
    if (stations == 0 || !(last == v(i).at)) ++stations;
    last = v(i).at;
    if (i + 1 < count && ArcOfBulge(v(i).at, v(i + 1).at, v(i).bulge, arc)) {
      const int n =
          ArcSegments(arc.radius + std::max(v(i).startWidth, v(i).endWidth) * 0.5, arc.sweep, arcTolerance_);
      pointCount_ += 2 * static_cast<std::size_t>(n + 1);
      faces += stations - 1;
      stations = 0;
    }
  }
  if (stations > 1) faces += stations - 1;
  pointCount_ += 4 * faces;
  flatPoints_ += 4 * faces;
  return true;
}

void Drawing::AddPolylineShape(std::span<const Vertex> vertices, bool closed, int colour) {
  if (vertices.empty()) return;
  if (CountWithin(vertices, closed)) return;
  // A closed polyline whose last vertex is not its first returns to it.
  const std::size_t count =
      vertices.size() + (closed && !(vertices.front().at == vertices.back().at) ? 1 : 0);
  const auto v = [&](std::size_t i) -> const Vertex& {
    return i < vertices.size() ? vertices[i] : vertices[0];
  };
  bool wide = std::any_of(vertices.begin(), vertices.end(),
                          [](const Vertex& x) { return x.startWidth != 0.0 || x.endWidth != 0.0; });

  if (!wide) {
    // With an arc, and every corner finite, the arcs are kept as bulges;
    // the box still takes their flattened points, as it always has.
    Arc arc;
    bool arcs = false, finite = true;
    for (std::size_t i = 0; i < count; ++i) {
      finite = finite && std::isfinite(v(i).at.x) && std::isfinite(v(i).at.y);
      arcs = arcs || (i + 1 < count && ArcOfBulge(v(i).at, v(i + 1).at, v(i).bulge, arc));
    }
    const bool keepArcs = arcs && finite;
    if (keepArcs) {
      BeginShape(closed ? Kind::ClosedArcHairline : Kind::ArcHairline, colour);
    } else {
      BeginShape(closed ? Kind::ClosedHairline : Kind::Hairline, colour);
    }
    for (std::size_t i = 0; i < count; ++i) {
      Add(v(i).at);
      if (i + 1 < count && ArcOfBulge(v(i).at, v(i + 1).at, v(i).bulge, arc)) {
        const int n = ArcSegments(arc.radius, arc.sweep, arcTolerance_);
        const std::span<const Point> unit = UnitArc(arc.start, arc.sweep, n, true);
        if (keepArcs) {
          AddHeld({kBulgeMark, v(i).bulge});
          for (int k = 1; k < n; ++k) {
            ++flatPoints_;
            Include({arc.cx + arc.radius * unit[k].x, arc.cy + arc.radius * unit[k].y});
          }
        } else {
          for (int k = 1; k < n; ++k) Add({arc.cx + arc.radius * unit[k].x, arc.cy + arc.radius * unit[k].y});
        }
      }
    }
    EndRing();
    EndShape();
    return;
  }

  BeginShape(Kind::Fill, colour);
  // Straight runs, split where an arc comes between them: the stations of
  // all runs one after another, each run from its start.
  stations_.clear();
  runStarts_.assign(1, 0);
  for (std::size_t i = 0; i < count; ++i) {
    const Vertex here{v(i).at, v(i).startWidth, v(i).endWidth, 0.0};
    if (stations_.size() > runStarts_.back() && stations_.back().at == here.at) {
      stations_.back() = here;
    } else {
      stations_.push_back(here);
    }
    Arc arc;
    if (i + 1 < count && ArcOfBulge(v(i).at, v(i + 1).at, v(i).bulge, arc)) {
      runStarts_.push_back(stations_.size());
      // The band: the left side forwards, the right side back.
      const double startWidth = v(i).startWidth;
      const double endWidth = v(i).endWidth;
      int n = ArcSegments(arc.radius + std::max(startWidth, endWidth) * 0.5, arc.sweep, arcTolerance_);
      double side = arc.sweep > 0.0 ? -1.0 : 1.0;  // left of travel: towards the centre when counterclockwise
      // Both sides at the same angles: each angle's cosine and sine once.
      const std::span<const Point> unit = UnitArc(arc.start, arc.sweep, n, false);
      // The half width at each angle, for both sides.
      halves_.clear();
      for (int step = 0; step <= n; ++step) {
        double t = static_cast<double>(step) / n;
        halves_.push_back((startWidth + (endWidth - startWidth) * t) * 0.5);
      }
      outline_.clear();
      // Where the points are not kept, their box: measured and counted as
      // AddRing would, without the outline.
      Box box{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
              -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
      for (int pass = 0; pass < 2; ++pass) {
        for (int k = 0; k <= n; ++k) {
          int step = pass == 0 ? k : n - k;
          double h = halves_[static_cast<std::size_t>(step)];
          double r = arc.radius + (pass == 0 ? side : -side) * h;
          const Point p{arc.cx + r * unit[step].x, arc.cy + r * unit[step].y};
          if (!extentsOnly_) {
            outline_.push_back(p);
          } else if (std::isfinite(p.x) && std::isfinite(p.y)) {
            box = {std::min(box.minX, p.x), std::min(box.minY, p.y), std::max(box.maxX, p.x),
                   std::max(box.maxY, p.y)};
          }
        }
      }
      if (extentsOnly_) {
        if (box.minX <= box.maxX) {
          Include({box.minX, box.minY});
          Include({box.maxX, box.maxY});
        }
        pointCount_ += 2 * static_cast<std::size_t>(n + 1);
        EndRing();
      } else {
        const std::size_t rings = ringEnds_.size();
        const bool turned = AddRing(outline_);
        // A tapering band's sides are no arcs: its outline stays the polygon.
        if (ringEnds_.size() > rings && startWidth == endWidth) {
          const double h = halves_[0];
          KeepBand({{arc.cx, arc.cy}, arc.start, arc.sweep, arc.radius + side * h, arc.radius + (-side) * h},
                   turned);
        }
      }
    }
  }
  const auto runEnd = [&](std::size_t r) {
    return r + 1 < runStarts_.size() ? runStarts_[r + 1] : stations_.size();
  };
  // A closed outline whose first and last pieces are straight is one run
  // around: the joint where it returns is mitered like any other. The last
  // run ends the stations, so the first one's join it there.
  const std::size_t runs = runStarts_.size();
  if (runs > 1 && v(0).at == v(count - 1).at && runEnd(0) - runStarts_[0] > 1 &&
      stations_.size() - runStarts_.back() > 1) {
    for (std::size_t k = runStarts_[0] + 1; k < runEnd(0); ++k) stations_.push_back(stations_[k]);
    runStarts_[0] = runEnd(0);
  }

  for (std::size_t r = 0; r < runs; ++r) {
    const Vertex* run = stations_.data() + runStarts_[r];
    const std::size_t size = runEnd(r) - runStarts_[r];
    if (size < 2) continue;
    // The faces of the run's segments, made as the joints need them: this
    // one and the one after (and the last, for the joint where a run around
    // returns).
    const std::size_t faces = size - 1;
    bool around = run[0].at == run[size - 1].at && faces > 1;
    const auto half = [&](std::size_t k) { return std::max(run[k].startWidth, run[k].endWidth) * 0.5; };
    const Face first = MakeFace(run[0], run[1].at);
    const Face last = around ? MakeFace(run[faces - 1], run[faces].at) : first;
    Face f = first;
    // The miters where the face before ended: a joint is one for both faces.
    Point upJoint, downJoint;
    bool upMitered = false, downMitered = false;
    for (std::size_t k = 0; k < faces; ++k) {
      const Face after = k + 1 < faces ? MakeFace(run[k + 1], run[k + 2].at) : first;
      Point up1 = f.up1, down1 = f.down1, up2 = f.up2, down2 = f.down2;
      double w = std::max(half(k), half(k + 1));
      if (k > 0) {
        if (upMitered) up1 = upJoint;
        if (downMitered) down1 = downJoint;
      } else if (around) {
        double wb = std::max(half(0), half(faces - 1));
        Point at;
        if (Miter(last.up, f.up, run[0].at, wb, at)) up1 = at;
        if (Miter(last.down, f.down, run[0].at, wb, at)) down1 = at;
      }
      if (k + 1 < faces || around) {
        upMitered = Miter(f.up, after.up, run[k + 1].at, w, upJoint);
        downMitered = Miter(f.down, after.down, run[k + 1].at, w, downJoint);
        if (upMitered) up2 = upJoint;
        if (downMitered) down2 = downJoint;
      }
      Point outline[4] = {up1, down1, down2, up2};
      AddRing(outline);
      f = after;
    }
  }
  KeepRingOfBands();
  EndShape();
}

bool Band::WholeTurn() const { return std::abs(sweep) >= 2.0 * std::numbers::pi; }

std::span<const BandRings> Drawing::BandsOf(const Shape& shape) const {
  if (shape.kind != Kind::Fill || bands_.empty()) return {};
  const auto from = [](std::size_t ring) {
    return [ring](const BandRings& b) { return b.first < ring; };
  };
  const auto begin = std::partition_point(bands_.begin(), bands_.end(), from(shape.first));
  const auto end = std::partition_point(begin, bands_.end(), from(shape.first + shape.count));
  return {bands_.data() + (begin - bands_.begin()), static_cast<std::size_t>(end - begin)};
}

void Drawing::KeepBand(const Band& band, bool turned) {
  for (const double n : {band.centre.x, band.centre.y, band.start, band.sweep, band.forward, band.back}) {
    if (!std::isfinite(n)) return;
  }
  BandRings kept{ringEnds_.size() - 1, 1, band};
  // A ring turned round runs along the back side first: the sides change places.
  if (turned) std::swap(kept.band.forward, kept.band.back);
  bands_.push_back(kept);
}

void Drawing::KeepRingOfBands() {
  const Shape& shape = shapes_.back();
  if (shape.count < 2 || bands_.size() < shape.count) return;
  const std::span<const BandRings> bands{bands_.data() + (bands_.size() - shape.count), shape.count};
  if (bands.front().first != shape.first) return;  // not every ring is a band
  // One circle, one width, neither side past the centre: the union of the
  // bands' outlines is then the ring between the two sides' circles, once
  // their angles cover the whole turn. A band that crosses the centre lays
  // parts of itself the other way round, and is left as it is.
  const Band& one = bands.front().band;
  const double radius = (one.forward + one.back) * 0.5;
  const double half = std::abs(one.forward - one.back) * 0.5;
  const double near = 1e-9 * std::max({1.0, std::abs(one.centre.x), std::abs(one.centre.y), radius});
  constexpr double kTurn = 2.0 * std::numbers::pi;
  std::array<std::pair<double, double>, 16> covered;
  std::size_t pieces = 0;
  for (const BandRings& b : bands) {
    const Band& band = b.band;
    if (b.count != 1 || std::min(band.forward, band.back) < 0.0 ||
        std::abs(band.centre.x - one.centre.x) > near || std::abs(band.centre.y - one.centre.y) > near ||
        std::abs((band.forward + band.back) * 0.5 - radius) > near ||
        std::abs(std::abs(band.forward - band.back) * 0.5 - half) > near || pieces + 2 > covered.size()) {
      return;
    }
    double from = band.sweep > 0.0 ? band.start : band.start + band.sweep;
    from -= kTurn * std::floor(from / kTurn);
    const double to = from + std::abs(band.sweep);
    covered[pieces++] = {from, std::min(to, kTurn)};
    if (to > kTurn) covered[pieces++] = {0.0, to - kTurn};
  }
  std::sort(covered.begin(), covered.begin() + static_cast<std::ptrdiff_t>(pieces));
  constexpr double kGap = 1e-9;
  double reach = 0.0;
  for (std::size_t k = 0; k < pieces; ++k) {
    if (covered[k].first > reach + kGap) return;
    reach = std::max(reach, covered[k].second);
  }
  if (reach < kTurn - kGap) return;
  // Counterclockwise outside, clockwise inside, as the rings were turned.
  const BandRings ring{shape.first, shape.count, {one.centre, 0.0, kTurn, radius + half, radius - half}};
  bands_.resize(bands_.size() - shape.count);
  bands_.push_back(ring);
}

void Drawing::AddCircle(Point centre, double radius, int colour) {
  radius = std::abs(radius);
  const std::size_t before = shapes_.size();
  BeginShape(Kind::Circle, colour);
  AddHeld(centre);
  AddHeld({radius, radius});
  const int n = ArcSegments(radius, 2.0 * std::numbers::pi, arcTolerance_);
  flatPoints_ += static_cast<std::size_t>(n);
  // The circle's own box, which holds its polygon's; where the box is out
  // of range the polygon's points that are not.
  const Point low{centre.x - radius, centre.y - radius}, high{centre.x + radius, centre.y + radius};
  if (!(std::isfinite(low.x) && std::isfinite(low.y) && std::isfinite(high.x) && std::isfinite(high.y))) {
    for (int k = 0; k < n; ++k) {
      const double a = 2.0 * std::numbers::pi * k / n;
      Include({centre.x + radius * Cos(a), centre.y + radius * Sin(a)});
    }
  }
  Include(low);
  Include(high);
  EndRing();
  EndShape();
  const Vertex halves[2] = {{{centre.x - radius, centre.y}, 0.0, 0.0, 1.0},
                            {{centre.x + radius, centre.y}, 0.0, 0.0, 1.0}};
  KeepSource(before, Source::Of::Circle, halves, true);
}

void Drawing::AddSolid(const Point (&corners)[4], int colour) {
  BeginShape(Kind::Fill, colour);
  for (int k : {0, 1, 3, 2}) Add(corners[k]);
  EndRing();
  EndShape();
  if (keepSources_) sources_.resize(shapes_.size());
}

void Drawing::AddText(draw::Text text, int colour) {
  if (text.characters.empty()) return;
  if (colour < 1 || colour > 255) colour = kForeground;
  // An estimate of the text's box: a letter is at most about 0.7 of the
  // face's size wide, and descenders reach a quarter of the height down.
  const auto letters = std::count_if(text.characters.begin(), text.characters.end(),
                                     [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
  IncludeText(text, static_cast<std::size_t>(letters));
  textBytes_ += text.characters.size();
  shapes_.push_back({Kind::Text, static_cast<std::uint8_t>(colour), layer_, texts_.size(), 1});
  texts_.push_back(std::move(text));
  if (keepSources_) sources_.resize(shapes_.size());
}

void Drawing::IncludeText(const draw::Text& text, std::size_t letters) {
  // An estimate of the text's box: a letter is at most about 0.7 of the
  // face's size wide, and descenders reach a quarter of the height down.
  double wide = 0.7 / kCapitalHeight * text.height * text.widthFactor * static_cast<double>(letters);
  double a = text.rotation * std::numbers::pi / 180.0;
  double c = Cos(a);
  double s = Sin(a);
  for (auto [u, w] : {std::pair{0.0, -0.25}, {wide, -0.25}, {wide, 1.0}, {0.0, 1.0}}) {
    double h = w * text.height;
    Include({text.at.x + u * c - h * s, text.at.y + u * s + h * c});
  }
}

void Drawing::AddTextExtents(const draw::Text& text, std::size_t letters, std::size_t bytes) {
  if (bytes == 0) return;
  IncludeText(text, letters);
  textBytes_ += bytes;
}

void Drawing::Append(Drawing&& other) {
  const std::size_t rings = ringEnds_.size();
  const std::size_t texts = texts_.size();
  std::vector<std::uint16_t> layers(other.layers_.size(), 0);
  for (std::size_t k = 1; k < other.layers_.size(); ++k) {
    layers[k] = LayerNamed(other.layers_[k].name);
    if (other.layers_[k].colour != 7) layers_[layers[k]].colour = other.layers_[k].colour;
  }
  for (Shape shape : other.shapes_) {
    shape.first += shape.kind == Kind::Text ? texts : rings;
    shape.layer = layers[shape.layer];
    shapes_.push_back(shape);
  }
  if (keepSources_) {
    // Other's shapes stand after this one's, each with its source or none.
    sources_.resize(shapes_.size() - other.shapes_.size());
    for (Source source : other.sources_) {
      source.first += sourceVertices_.size();
      sources_.push_back(source);
    }
    sources_.resize(shapes_.size());
    sourceVertices_.insert(sourceVertices_.end(), other.sourceVertices_.begin(), other.sourceVertices_.end());
  }
  for (BandRings band : other.bands_) {
    band.first += rings;
    bands_.push_back(band);
  }
  for (const std::size_t end : other.ringEnds_) ringEnds_.push_back(pointCount_ + end);
  if (!blocks_.empty() && blocks_.back().empty()) {
    blocks_.pop_back();
    blockStarts_.pop_back();
  }
  for (std::vector<Point>& block : other.blocks_) {
    if (block.empty()) continue;
    blockStarts_.push_back(pointCount_);
    pointCount_ += block.size();
    blocks_.push_back(std::move(block));
  }
  flatPoints_ += other.flatPoints_;
  texts_.insert(texts_.end(), std::make_move_iterator(other.texts_.begin()),
                std::make_move_iterator(other.texts_.end()));
  textBytes_ += other.textBytes_;
  if (other.hasExtents_) {
    Include({other.extents_.minX, other.extents_.minY});
    Include({other.extents_.maxX, other.extents_.maxY});
  }
  other = Drawing();
}

void Drawing::Forget() {
  // The first block's room is kept for the next part.
  if (blocks_.size() > 1) blocks_.resize(1);
  if (!blocks_.empty()) blocks_.front().clear();
  blockStarts_.assign(blocks_.size(), 0);
  pointCount_ = 0;
  flatPoints_ = 0;
  ringEnds_.clear();
  shapes_.clear();
  bands_.clear();
  texts_.clear();
  textBytes_ = 0;
}

namespace {

// What painting a shape needs, kept from one shape to the next.
struct Scratch {
  std::vector<std::span<const Point>> rings;
  std::vector<PathVertex> path;
  std::vector<BandRings> bands;
};

// One shape, its colour resolved for the paper.
void PaintShape(const Drawing& drawing, const Drawing::Shape& shape, Scratch& scratch, Canvas& canvas,
                Paper paper) {
  Rgb ink = InkColour(shape.colour, paper);
  switch (shape.kind) {
    case Drawing::Kind::Fill:
      scratch.rings.clear();
      for (std::size_t k = 0; k < shape.count; ++k) scratch.rings.push_back(drawing.Ring(shape.first + k));
      if (const std::span<const BandRings> bands = drawing.BandsOf(shape); !bands.empty()) {
        // Counted in the fill's own rings.
        scratch.bands.assign(bands.begin(), bands.end());
        for (BandRings& band : scratch.bands) band.first -= shape.first;
        canvas.FillBands(scratch.rings, scratch.bands, ink);
      } else {
        canvas.Fill(scratch.rings, ink);
      }
      break;
    case Drawing::Kind::Hairline:
    case Drawing::Kind::ClosedHairline:
      canvas.Hairline(drawing.Ring(shape.first), shape.kind == Drawing::Kind::ClosedHairline, ink);
      break;
    case Drawing::Kind::Text:
      canvas.DrawText(drawing.TextAt(shape.first), ink);
      break;
    case Drawing::Kind::Circle: {
      const Drawing::CircleShape circle = drawing.CircleOf(shape);
      canvas.Circle(circle.centre, circle.radius, drawing.ArcTolerance(), ink);
      break;
    }
    case Drawing::Kind::ArcHairline:
    case Drawing::Kind::ClosedArcHairline:
      drawing.PathOf(shape, scratch.path);
      canvas.HairlinePath(scratch.path, shape.kind == Drawing::Kind::ClosedArcHairline,
                          drawing.ArcTolerance(), ink);
      break;
  }
}

}  // namespace

void Paint(const Drawing& drawing, Canvas& canvas, Paper paper) {
  Scratch scratch;
  for (const Drawing::Shape& shape : drawing.Shapes()) PaintShape(drawing, shape, scratch, canvas, paper);
}

void PaintShapes(const Drawing& drawing, std::span<const std::uint32_t> shapes, Canvas& canvas, Paper paper) {
  Scratch scratch;
  for (const std::uint32_t shape : shapes)
    PaintShape(drawing, drawing.Shapes()[shape], scratch, canvas, paper);
}

void Canvas::Circle(Point centre, double radius, double tolerance, Rgb colour) {
  const int n = ArcSegments(radius, 2.0 * std::numbers::pi, tolerance);
  flattened_.clear();
  for (int k = 0; k < n; ++k) {
    const double a = 2.0 * std::numbers::pi * k / n;
    flattened_.push_back({centre.x + radius * Cos(a), centre.y + radius * Sin(a)});
  }
  Hairline(flattened_, true, colour);
}

void Canvas::FillBands(std::span<const std::span<const Point>> rings, std::span<const BandRings>, Rgb colour) {
  Fill(rings, colour);
}

void Canvas::HairlinePath(std::span<const PathVertex> path, bool closed, double tolerance, Rgb colour) {
  flattened_.clear();
  for (std::size_t i = 0; i < path.size(); ++i) {
    flattened_.push_back(path[i].at);
    Arc arc;
    if (i + 1 < path.size() && ArcOfBulge(path[i].at, path[i + 1].at, path[i].bulge, arc)) {
      ArcPoints(arc, tolerance, [&](Point p) { flattened_.push_back(p); });
    }
  }
  Hairline(flattened_, closed, colour);
}

namespace {

// The pieces of an arc from the path's pen, which stands at its start.
void TraceArc(const Arc& arc, const Point* end, CubicPath& path) {
  Cubic pieces[4];
  const int count = ArcAsCubics(arc, pieces);
  for (int k = 0; k < count; ++k) {
    const Cubic& q = pieces[k];
    path.CurveTo({q.x1, q.y1}, {q.x2, q.y2}, end && k + 1 == count ? *end : Point{q.x, q.y});
  }
}

}  // namespace

void TraceCircle(Point centre, double radius, CubicPath& path) {
  radius = std::abs(radius);
  const Point start{centre.x + radius, centre.y};
  path.MoveTo(start);
  TraceArc({centre.x, centre.y, radius, 0.0, 2.0 * std::numbers::pi}, &start, path);
  path.Close();
}

void TracePath(std::span<const PathVertex> corners, bool closed, CubicPath& path) {
  for (std::size_t i = 0; i < corners.size(); ++i) {
    if (i == 0) {
      path.MoveTo(corners[0].at);
      continue;
    }
    Arc arc;
    if (ArcOfBulge(corners[i - 1].at, corners[i].at, corners[i - 1].bulge, arc)) {
      TraceArc(arc, &corners[i].at, path);
    } else {
      path.LineTo(corners[i].at);
    }
  }
  if (closed && !corners.empty()) path.Close();
}

void TraceBand(const Band& band, CubicPath& path) {
  const auto at = [&band](double radius, double angle) {
    return Point{band.centre.x + radius * Cos(angle), band.centre.y + radius * Sin(angle)};
  };
  // One side from where it starts; a side of no radius is the centre alone.
  const auto side = [&](double radius, double from, double sweep, Point end) {
    if (radius == 0.0) {
      path.LineTo(end);
    } else {
      TraceArc({band.centre.x, band.centre.y, radius, from, sweep}, &end, path);
    }
  };
  if (band.WholeTurn()) {
    const double radii[2] = {band.forward, band.back};
    for (int k = 0; k < 2; ++k) {
      if (radii[k] == 0.0) continue;
      const Point start = at(radii[k], band.start);
      path.MoveTo(start);
      side(radii[k], band.start, k == 0 ? band.sweep : -band.sweep, start);
      path.Close();
    }
    return;
  }
  const double end = band.start + band.sweep;
  path.MoveTo(at(band.forward, band.start));
  side(band.forward, band.start, band.sweep, at(band.forward, end));
  path.LineTo(at(band.back, end));
  side(band.back, end, -band.sweep, at(band.back, band.start));
  path.Close();
}

Box ViewBox(const Drawing& drawing) { return ViewBox(drawing.Extents()); }

Box ViewBox(const Box& extents) {
  Box box = extents;
  double margin = std::max(box.Width(), box.Height()) * 0.02;
  box = {box.minX - margin, box.minY - margin, box.maxX + margin, box.maxY + margin};
  constexpr double kSmallest = 1.0;
  if (box.Width() < kSmallest) {
    double mid = (box.minX + box.maxX) * 0.5;
    box.minX = mid - kSmallest * 0.5;
    box.maxX = mid + kSmallest * 0.5;
  }
  if (box.Height() < kSmallest) {
    double mid = (box.minY + box.maxY) * 0.5;
    box.minY = mid - kSmallest * 0.5;
    box.maxY = mid + kSmallest * 0.5;
  }
  return box;
}

}  // namespace quernel::draw

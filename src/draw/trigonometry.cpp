#include "draw/trigonometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quernel::draw {

namespace {

// Pi over two in three parts: the first two of 33 bits each, so that their
// products with a quadrant count below 2^20 are exact.
constexpr double kHalfPiHigh = 1.57079632673412561417e+00;
constexpr double kHalfPiMiddle = 6.07710050630396597660e-11;
constexpr double kHalfPiLow = 2.02226624879595063154e-21;
constexpr double kPi = 3.14159265358979311600e+00;
constexpr double kHalfPi = 1.57079632679489655800e+00;
constexpr double kLargestReduced = 1048576.0;  // quadrants

// sin and cos of r within [-pi/4, pi/4], by their series: the first term
// left out is below 1e-19.
double SinSeries(double r) {
  const double r2 = r * r;
  double sum = 0.0;
  // Coefficients (-1)^k / (2k+1)!, from k = 8 down to k = 1.
  constexpr double kTerms[] = {1.0 / 355687428096000.0,   -1.0 / 1307674368000.0, 1.0 / 6227020800.0,
                               -1.0 / 39916800.0,         1.0 / 362880.0,         -1.0 / 5040.0,
                               1.0 / 120.0,               -1.0 / 6.0};
  for (const double term : kTerms) sum = sum * r2 + term;
  return r + r * (r2 * sum);
}

double CosSeries(double r) {
  const double r2 = r * r;
  double sum = 0.0;
  // Coefficients (-1)^k / (2k)!, from k = 9 down to k = 2.
  constexpr double kTerms[] = {-1.0 / 6402373705728000.0, 1.0 / 20922789888000.0, -1.0 / 87178291200.0,
                               1.0 / 479001600.0,         -1.0 / 3628800.0,       1.0 / 40320.0,
                               -1.0 / 720.0,              1.0 / 24.0};
  for (const double term : kTerms) sum = sum * r2 + term;
  return (1.0 - 0.5 * r2) + r2 * (r2 * sum);
}

// x as r plus a whole number of quarter turns, r within [-pi/4, pi/4];
// false where x is too large to reduce so (no drawing turns that far).
bool Reduce(double x, double& r, int& quadrant) {
  const double k = std::nearbyint(x / kHalfPi);
  if (!(std::abs(k) < kLargestReduced)) return false;
  r = ((x - k * kHalfPiHigh) - k * kHalfPiMiddle) - k * kHalfPiLow;
  quadrant = static_cast<int>(static_cast<long long>(k) & 3);
  return true;
}

// atan of t within [0, 1]: halved twice (atan t = 2 atan(t / (1 + sqrt(1 + t^2))))
// to below tan(pi/16), then its series to the term of t^39.
double AtanOfUnit(double t) {
  for (int k = 0; k < 2; ++k) t = t / (1.0 + std::sqrt(1.0 + t * t));
  const double t2 = t * t;
  double sum = 0.0;
  for (int n = 19; n >= 1; --n) sum = sum * t2 + ((n & 1) ? -1.0 : 1.0) / (2 * n + 1);
  return 4.0 * (t + t * (t2 * sum));
}

}  // namespace

double Sin(double x) {
  double r;
  int quadrant;
  if (!Reduce(x, r, quadrant)) return std::isfinite(x) ? std::sin(x) : std::numeric_limits<double>::quiet_NaN();
  switch (quadrant) {
    case 0:
      return SinSeries(r);
    case 1:
      return CosSeries(r);
    case 2:
      return -SinSeries(r);
    default:
      return -CosSeries(r);
  }
}

double Cos(double x) {
  double r;
  int quadrant;
  if (!Reduce(x, r, quadrant)) return std::isfinite(x) ? std::cos(x) : std::numeric_limits<double>::quiet_NaN();
  switch (quadrant) {
    case 0:
      return CosSeries(r);
    case 1:
      return -SinSeries(r);
    case 2:
      return -CosSeries(r);
    default:
      return SinSeries(r);
  }
}

double Tan(double x) { return Sin(x) / Cos(x); }

double Atan(double x) {
  if (std::isnan(x)) return x;
  const double t = std::abs(x);
  const double a = t <= 1.0 ? AtanOfUnit(t) : kHalfPi - AtanOfUnit(1.0 / t);
  return std::signbit(x) ? -a : a;
}

double Atan2(double y, double x) {
  if (std::isnan(x) || std::isnan(y)) return std::numeric_limits<double>::quiet_NaN();
  if (x == 0.0 && y == 0.0) return std::signbit(x) ? std::copysign(kPi, y) : std::copysign(0.0, y);
  const double ax = std::abs(x), ay = std::abs(y);
  // The angle within the first octant pair, then placed in its quadrant.
  double a;
  if (std::isinf(ax) || std::isinf(ay)) {
    a = std::isinf(ax) ? (std::isinf(ay) ? kHalfPi / 2.0 : 0.0) : kHalfPi;
  } else {
    a = ay <= ax ? AtanOfUnit(ay / ax) : kHalfPi - AtanOfUnit(ax / ay);
  }
  if (std::signbit(x)) a = kPi - a;
  return std::signbit(y) ? -a : a;
}

double Acos(double x) {
  if (!(x >= -1.0 && x <= 1.0)) return std::numeric_limits<double>::quiet_NaN();
  // sin of the angle from (1 - x)(1 + x): no loss where x is near 1.
  return Atan2(std::sqrt((1.0 - x) * (1.0 + x)), x);
}

bool ArcOfBulge(double ax, double ay, double bx, double by, double bulge, Arc& arc) {
  if (bulge == 0.0 || !std::isfinite(bulge)) return false;
  const double dx = bx - ax;
  const double dy = by - ay;
  const double chord = std::sqrt(dx * dx + dy * dy);
  if (chord == 0.0) return false;
  // The centre lies on the chord's perpendicular bisector, at (1 - b^2) / 2b
  // half chords from its middle, to the left for a positive bulge.
  const double along = (1.0 - bulge * bulge) / (2.0 * bulge) * 0.5;
  arc.cx = (ax + bx) * 0.5 - dy * along;
  arc.cy = (ay + by) * 0.5 + dx * along;
  arc.sweep = 4.0 * Atan(bulge);
  arc.radius = chord * 0.5 / std::abs(Sin(arc.sweep * 0.5));
  arc.start = Atan2(ay - arc.cy, ax - arc.cx);
  return std::isfinite(arc.radius) && std::isfinite(arc.cx) && std::isfinite(arc.cy);
}

int ArcAsCubics(const Arc& arc, Cubic (&pieces)[4]) {
  const double sweep = std::clamp(arc.sweep, -2.0 * kPi, 2.0 * kPi);
  if (!(sweep != 0.0) || !std::isfinite(arc.radius) || !std::isfinite(arc.start)) return 0;
  const int count = std::clamp(static_cast<int>(std::ceil(std::abs(sweep) / kHalfPi - 1e-9)), 1, 4);
  const double step = sweep / count;
  // The control points lie on the tangents at the ends, 4/3 tan(step / 4)
  // radii out: the cubic then meets the circle at its ends and its middle.
  const double reach = 4.0 / 3.0 * Tan(step / 4.0) * arc.radius;
  double c0 = Cos(arc.start), s0 = Sin(arc.start);
  for (int k = 0; k < count; ++k) {
    const double angle = arc.start + step * (k + 1);
    const double c1 = Cos(angle), s1 = Sin(angle);
    pieces[k] = {arc.cx + arc.radius * c0 - reach * s0,
                 arc.cy + arc.radius * s0 + reach * c0,
                 arc.cx + arc.radius * c1 + reach * s1,
                 arc.cy + arc.radius * s1 - reach * c1,
                 arc.cx + arc.radius * c1,
                 arc.cy + arc.radius * s1};
    c0 = c1;
    s0 = s1;
  }
  return count;
}

}  // namespace quernel::draw

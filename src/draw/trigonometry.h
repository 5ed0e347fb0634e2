// The drawing's trigonometry, of our own: the C libraries of the systems
// (glibc natively, musl in the page) may differ in the last bit of a sine,
// and a coordinate written to a thousandth then differs now and then. These
// use only IEEE arithmetic in a fixed order (the build contracts no
// multiply-adds), so that every build finds the same bits; they are within
// a few units of the last place.
#pragma once

namespace quernel::draw {

double Sin(double x);
double Cos(double x);
double Tan(double x);
double Atan(double x);
double Atan2(double y, double x);
double Acos(double x);

// The circle that a bulge (the tangent of a quarter of the arc's angle,
// positive counterclockwise) puts through (ax, ay) and (bx, by); false where
// it makes no arc: a bulge of 0 or not finite, a chord of no length, or a
// circle too large to hold.
struct Arc {
  double cx = 0.0, cy = 0.0;
  double radius = 0.0;
  double start = 0.0;  // the angle of the first point, radians
  double sweep = 0.0;  // signed, counterclockwise positive
};
bool ArcOfBulge(double ax, double ay, double bx, double by, double bulge, Arc& arc);

// One cubic Bezier piece, from where the one before ends (or the arc's
// start) through two control points to its end.
struct Cubic {
  double x1, y1;
  double x2, y2;
  double x, y;
};
// An arc as cubic Bezier pieces of at most 90 degrees each, the way PDF and
// PostScript paths draw circles: within 0.03 % of the radius. A sweep beyond
// a whole turn is one turn. The number of pieces, 0 for no sweep.
int ArcAsCubics(const Arc& arc, Cubic (&pieces)[4]);

}  // namespace quernel::draw

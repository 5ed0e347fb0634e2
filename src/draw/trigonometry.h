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

}  // namespace quernel::draw

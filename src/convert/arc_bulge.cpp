#include "convert/arc_bulge.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace quernel {

int ArcAngleDegrees(double cx, double cy, double x1, double y1, double x2, double y2) {
  // Each component is stored as a double; the 0.0001 keeps a vector from
  // being zero, in plot units.
  const double dx1 = (x1 - cx) + 0.0001;
  const double dy1 = (y1 - cy) + 0.0001;
  const double dx2 = (x2 - cx) + 0.0001;
  const double dy2 = (y2 - cy) + 0.0001;
  // The cosine, with the operations in this order: another order can
  // change the last bit, and with it a whole degree.
  double c = (dx1 * dx2 + dy1 * dy2) / (std::sqrt(dx1 * dx1 + dy1 * dy1) * std::sqrt(dx2 * dx2 + dy2 * dy2));
  // Rounding may push c just outside the arc cosine's domain.
  c = std::clamp(c, -1.0, 1.0);
  // Radians to degrees with the factor 57.29, not 180/pi: the editors' own.
  const double a = std::acos(c);
  const double d = a * 57.29;
  // To the nearest, a half to the even neighbour (the default rounding mode).
  return static_cast<int>(std::nearbyint(d));
}

void FormatBulge(double q, char (&text)[4 + 1]) {
  const double whole = std::floor(q);
  const double fraction = q - whole;  // exact: q and whole share their exponent range
  // h = floor(100 * fraction) of the exact value: fraction = m * 2^(e - 53) with
  // an integer m below 2^53, so 100 * fraction = 100m / 2^(53 - e) exactly.
  int h = 0;
  if (fraction > 0) {
    int e = 0;
    const double mantissa = std::frexp(fraction, &e);  // in [0.5, 1), e <= 0
    const auto m = static_cast<std::uint64_t>(std::ldexp(mantissa, 53));
    const int shift = 53 - e;
    h = shift < 64 ? static_cast<int>((m * 100) >> shift) : 0;
  }
  const int w = static_cast<int>(whole);
  text[0] = static_cast<char>('0' + w % 10);
  text[1] = '.';
  text[2] = static_cast<char>('0' + h / 10);
  text[3] = static_cast<char>('0' + h % 10);
  text[4] = '\0';
}

std::string_view BulgeText(int n) {
  using Table = std::array<char[4 + 1], 181>;
  static const Table table = [] {
    Table t{};
    for (int i = 0; i <= 180; ++i) FormatBulge(i / 180.0, t[i]);
    return t;
  }();
  if (n < 0) n = 0;
  if (n > 180) n = 180;
  return std::string_view(table[n], 4);
}

}  // namespace quernel

// The bulge text of an arc record.
#pragma once

#include <string_view>

namespace quernel {

// The whole degrees n (0 to 180) between the two radius vectors from the
// centre, on the signed, unscaled plot values. The cosine c is clamped into
// [-1, 1] before the arc cosine, since rounding can push it just outside.
int ArcAngleDegrees(double cx, double cy, double x1, double y1, double x2, double y2);

// The bulge text of n = 0 to 180 ("0.00" to "1.00"), with h
// from the stored double q = n / 180 without further rounding, so n = 27, 54,
// 63, 108, 126, 153, 171 give one hundredth less than n / 180.
std::string_view BulgeText(int n);

// The bulge text of a stored double q from 0 to 1: the whole part, ".", and
// h = floor(100 * (q - whole)) of the exact value, as two digits.
// BulgeText(n) is FormatBulge(n / 180.0).
void FormatBulge(double q, char (&text)[4 + 1]);

}  // namespace quernel

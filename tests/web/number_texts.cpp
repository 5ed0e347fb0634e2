// Writes the number texts of every plot word and width byte under the scales
// of an open (and scales no open sets), and of many doubles of every
// magnitude, one a line; the same doubles in the fixed form of pictures, and
// numbers read back from text. Built natively and for WebAssembly: the two outputs
// must be the same bytes. Exits 1 where a scaled text is not the number text
// of its product.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "dxf/number_text.h"
#include "dxf/scaled_number.h"
#include "plot/plot_format.h"

namespace {

using namespace quernel;

std::string out;
bool allSame = true;

void Fixed(double value) {
  char text[400];
  const char* const end = WriteFixed(text, sizeof text, value, 3);
  out.append(end ? std::string_view(text, static_cast<std::size_t>(end - text)) : "(no room)").append("\n");
}

// What ReadNumber makes of a text: the double's bits, or that it read none.
void Read(std::string_view text) {
  double value = 0.0;
  if (!ReadNumber(text, value)) {
    out.append("(none)\n");
    return;
  }
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  char hex[20];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(bits));
  out.append(hex).append("\n");
}

// The double NumberAsRead makes of a value, as its bits.
void AsRead(double value) {
  const double read = NumberAsRead(value);
  std::uint64_t bits;
  std::memcpy(&bits, &read, sizeof bits);
  char hex[20];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(bits));
  out.append(hex).append("\n");
}

void Check(const ScaledNumbers& numbers, double scale, int value, const char* what) {
  char text[ScaledNumbers::kLongestText];
  const std::string scaled(text, numbers.Write(text, value));
  const std::string general = NumberText(value * scale);
  if (scaled != general) {
    std::fprintf(stderr, "scale %.17g, %s %d: %s, but the number text is %s\n", scale, what, value,
                 scaled.c_str(), general.c_str());
    allSame = false;
  }
  out.append(scaled).append("\n");
}

// Doubles of every exponent and digit pattern, the same on every machine.
std::uint64_t next = 20261219;
double SomeDouble() {
  for (;;) {
    next = next * 6364136223846793005u + 1442695040888963407u;
    double value;
    const std::uint64_t bits = next;
    std::memcpy(&value, &bits, sizeof value);
    if (value == value && value - value == 0) return value;  // finite
  }
}

}  // namespace

int main() {
  const double scales[] = {0.025, 0.01, 0.25, 0.1, 0.0, 0.5, 1.0 / 3};
  for (const double scale : scales) {
    const ScaledNumbers numbers(scale);
    for (unsigned word = 0; word <= 0xFFFF; ++word) {
      Check(numbers, scale, PlotWordValue(static_cast<std::uint16_t>(word)), "plot word");
    }
    for (int width = 0; width <= 0xFF; ++width) Check(numbers, scale, width, "width byte");
  }
  // Ties and carries of the two roundings, and the ends of the fixed form.
  const double edges[] = {529.8450104188355,
                          0.1 + 0.2,
                          999999999999999.9,
                          1e15,
                          1e16,
                          0.001,
                          0.00099999999999999,
                          -5e-324,
                          1.7976931348623157e308,
                          2.2250738585072014e-308,
                          123456789012345.67};
  for (const double value : edges) out.append(NumberText(value)).append("\n");
  // Any bit pattern (fewer: printf is slow at the far exponents), and
  // quotients of plot values as the converters make them (radii, mid points,
  // text sizes): long fractions of drawing sizes.
  for (int i = 0; i < 40000; ++i) {
    const double value = SomeDouble();
    out.append(NumberText(value)).append("\n");
    Fixed(value);
    Read(NumberText(value));
    AsRead(value);
  }
  for (int i = 0; i < 300000; ++i) {
    SomeDouble();
    const double quotient = static_cast<double>(static_cast<std::int32_t>(next >> 40) % 35536) * 0.025 /
                            static_cast<double>(1 + (next >> 20) % 997);
    out.append(NumberText(quotient)).append("\n");
    Fixed(quotient);
    Read(NumberText(quotient));
    AsRead(quotient);
  }
  // Short decimals, their neighbours and their negatives, as scaled plot
  // values and text sizes are: read back as they are, or through the texts.
  for (int i = 0; i < 200000; ++i) {
    SomeDouble();
    const double powers[] = {1, 10, 100, 1000, 1e4, 1e5, 1e6, 1e7};
    const double decimal = static_cast<double>(static_cast<std::int64_t>(next >> 14) % 2000000000000000) /
                           powers[(next >> 4) % 8];
    for (const double value : {decimal, -decimal, std::nextafter(decimal, 0.0), std::nextafter(decimal, 1e300)}) {
      AsRead(value);
      Read(NumberText(value));
    }
  }
  for (const double value : {0.0, -0.0, 1e15, 999999999999999.0, 0.000001, 5e-324, 1e300}) AsRead(value);
  const char* const odd[] = {"",      "-",   "+1",     " 1",   "0x1p3", "-0X10", "1e400",  "-1e400", "1e-400",
                             "12abc", "abc", "1.5E-5", "-0",   ".5",    "5.",    "1E15",   "inf",    "nan",
                             "-.5",   ".",   "1.2.3",  "1e",   "0x",    "-0.0",  "0.00000000000000000000001",
                             "9007199254740993", "123456789012345678901234567890", "1.5e", "7x"};
  for (const char* text : odd) Read(text);
  std::fwrite(out.data(), 1, out.size(), stdout);
  return allSame ? 0 : 1;
}

// Every converter on every prefix of an image with every record kind, and on
// random bytes: nothing may be read past the end (run under the sanitizers),
// and a call never depends on an earlier one.
#include <gtest/gtest.h>

#include <random>

#include "convert_test_support.h"

namespace quernel::test {
namespace {

std::string EveryKind() {
  PlotBuilder b;
  b.Header(0, 0, 100, 100, kUnitsInch, kEditorCards).LayerEntry("TOP   ", 1).CloseLayerTable();
  b.LayerSelect(1).Line(1, 2, 3, 4, 5).Circle(1, 2, 3, 4).Circle(0, 2, 3, 4, 0x7F);
  b.Arc(1, 0, 0, 10, 0, 0, 10).Rectangle(1, 2, 3, 4, 5).FilledRectangle(1, 2, 3, 4, 5);
  b.Text(1, 2, 1, 8, 27, "abc").Polygon(1, {1, 1}, {{2, 2}, {3, 3}}, 0x7E);
  b.Polyline(1, {1, 1}, {{2, 2}}, 0).Polyline(1, {1, 1}, {{2, 2}}, 0x7F);
  b.Text(1, 2, 0, 8, 34, "unterminated", false);
  return b.Bytes();
}

TEST(ConverterRobustness, EveryPrefixOfAnImageWithEveryKind) {
  const std::string full = EveryKind();
  for (std::size_t length = 0; length <= full.size(); ++length) {
    const ConversionState state = MakeState(full.substr(0, length));
    for (Converter convert : kEntityOrder) {
      const std::string once = Convert(convert, state);
      EXPECT_EQ(Convert(convert, state), once) << "length " << length;
    }
  }
}

TEST(ConverterRobustness, RandomBytes) {
  std::mt19937 random(2024);
  const std::uint8_t rich[] = {0x80, 0x80, 0x80, 0xA2, 0xA3, 0xA5, 0xA6, 0xA7, 0xA8,
                               0xA9, 0x7A, 0x7E, 0x7F, 0x00, 0x01, 0x0D, 0x0A, 0xFF};
  for (int round = 0; round < 400; ++round) {
    std::string image(random() % 200, '\0');
    for (char& c : image) {
      c = static_cast<char>(round % 2 ? rich[random() % sizeof rich] : random() % 256);
    }
    const ConversionState state = MakeState(image, round % 3 ? 0.025 : 0.1);
    for (Converter convert : kEntityOrder) {
      const std::string out = Convert(convert, state);
      // Nothing but whole lines: CR LF closes the text, and no bare LF.
      if (!out.empty()) {
        EXPECT_EQ(out.substr(out.size() - 2), "\r\n");
      }
      for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i] == '\n') {
          ASSERT_TRUE(i > 0 && out[i - 1] == '\r') << "round " << round;
        }
      }
    }
  }
}

}  // namespace
}  // namespace quernel::test

// A random plot for the tests of chunks and threads.
#pragma once

#include <cstdint>
#include <random>
#include <string>

#include "support/plot_builder.h"

namespace quernel::test {

// Random records of every kind on layers 1 to 3 and 16, with layer selects
// in between and records cut short, so that every kind of record and every
// layer change meets some seam.
inline std::string RandomPlot(std::mt19937& random, int records) {
  PlotBuilder b;
  b.Header(0, 0, 4000, 3000, test::kUnitsMillimetre, test::kEditorCards);
  b.LayerEntry("TOP   ", 1).LayerEntry("B,OT  ", 2).LayerEntry("", 3).CloseLayerTable();
  std::uniform_int_distribution<int> kind(0, 11);
  std::uniform_int_distribution<int> word(0, 65535);
  const auto w = [&] { return word(random); };
  for (int i = 0; i < records; ++i) {
    switch (kind(random)) {
      case 0:
        b.LayerSelect(static_cast<std::uint8_t>(1 + random() % 3));
        break;
      case 1:
        b.LayerSelect(16);
        break;
      case 2:
        b.Line(static_cast<std::uint8_t>(random() % 4), w(), w(), w(), w());
        break;
      case 3:
        b.Circle(static_cast<std::uint8_t>(random() % 3), w(), w(), w(), random() % 2 ? 0xA5 : 0x7F);
        break;
      case 4:
        b.Arc(static_cast<std::uint8_t>(random() % 4), w() % 200, w() % 200, w() % 200, w() % 200, w() % 200,
              w() % 200);
        break;
      case 5:
        b.Rectangle(static_cast<std::uint8_t>(random() % 4), w(), w(), w(), w());
        break;
      case 6:
        b.FilledRectangle(static_cast<std::uint8_t>(random() % 4), w(), w(), w(), w());
        break;
      case 7:
        b.Text(w(), w(), static_cast<std::uint8_t>(random() % 4), static_cast<std::uint16_t>(w() % 300),
               static_cast<std::uint8_t>(25 + random() % 19), "a,b\xE0");
        break;
      case 8:
        b.Polygon(static_cast<std::uint8_t>(random() % 3), {w(), w()}, {{w(), w()}, {w(), w()}},
                  random() % 2 ? 0x80 : 0x7E);
        break;
      case 9:
        b.Polyline(static_cast<std::uint8_t>(random() % 3), {w(), w()}, {{w(), w()}},
                   random() % 2 ? 0x7F : 0);
        break;
      case 10:
        b.Raw({0xA3, 0x80, 0x01});
        break;  // a tag inside the next record's data
      default:
        b.Byte(static_cast<std::uint8_t>(random()));
        break;
    }
  }
  return b.Bytes();
}

}  // namespace quernel::test

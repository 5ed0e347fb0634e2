// Shared helpers of the converter tests: a state with known layer names, the
// run of one converter, and expected texts written as group lists.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/converters.h"
#include "save/conversion_state.h"
#include "support/convert_to_text.h"
#include "support/plot_builder.h"

namespace quernel::test {

// Layer names of the fixtures: 1 "TOP   " (blanks kept), 2 empty, 3 "Bottom",
// 15 "Last15", 16 "Over16" (never read: only 1 to 15 count).
inline ConversionState MakeState(std::string image, double drawingScale = 0.5) {
  ConversionState state;
  state.PlotImage = std::move(image);
  state.DrawingScale = drawingScale;
  state.LayerNames[1].name = "TOP   ";
  state.LayerNames[3].name = "Bottom";
  state.LayerNames[15].name = "Last15";
  state.LayerNames[16].name = "Over16";
  state.font.TextFontName = "romans";
  state.font.FontHeightFactor = 0.75;
  state.font.FontWidthFactor = 1.0;
  return state;
}

inline std::string Convert(Converter converter, const ConversionState& state) {
  return ConvertToText(converter, state);
}

struct Group {
  int code;
  std::string value;
};

// The group pairs one after another: code, CR LF, value, CR LF.
inline std::string Groups(std::initializer_list<Group> groups) {
  std::string text;
  for (const Group& g : groups) {
    text += std::to_string(g.code) + "\r\n" + g.value + "\r\n";
  }
  return text;
}

struct Pt {
  std::string x;
  std::string y;
};

// A wide polyline as the converters write it, vertices without bulge.
inline std::string WidePolyline(const std::string& layer, const std::string& width,
                                const std::vector<Pt>& vertices) {
  std::string text = Groups({{0, "POLYLINE"}, {8, layer}, {66, "1"}, {40, width}, {41, width}});
  for (const Pt& v : vertices) text += Groups({{0, "VERTEX"}, {8, layer}, {10, v.x}, {20, v.y}});
  return text + Groups({{0, "SEQEND"}});
}

// One fixture of a converter's table.
struct Fixture {
  std::string name;
  std::string image;
  std::string expected;
  double drawingScale = 0.5;
};

inline void RunTable(Converter converter, const std::vector<Fixture>& table) {
  for (const Fixture& f : table) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(Convert(converter, MakeState(f.image, f.drawingScale)), f.expected);
  }
}

// The image without its last `count` bytes.
inline std::string Cut(std::string image, std::size_t count) {
  image.resize(image.size() - count);
  return image;
}

}  // namespace quernel::test

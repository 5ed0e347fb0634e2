// The eight entity converters. Each walks the whole plot image and appends the
// DXF text of all records of its kind, in file order; they share no state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "convert/conversion_state.h"

namespace quernel {

// What one save hands to every converter: the loaded state, and the number
// texts that the converters would otherwise work out again and again.
class ConvertContext {
 public:
  explicit ConvertContext(const ConversionState& state);

  const ConversionState& state() const { return state_; }
  std::string_view image() const { return state_.PlotImage; }

  // Number text of a plot word's signed value times DrawingScale.
  void AppendScaledWord(std::string& out, std::uint16_t word) const;
  // Number text of a width byte times DrawingScale.
  void AppendWidth(std::string& out, std::uint8_t widthByte) const;

 private:
  const ConversionState& state_;
};

void ConvertLines(const ConvertContext& context, std::string& out);
void ConvertCircles(const ConvertContext& context, std::string& out);
void ConvertArcs(const ConvertContext& context, std::string& out);
void ConvertRectangles(const ConvertContext& context, std::string& out);
void ConvertFilledRectangles(const ConvertContext& context, std::string& out);
void ConvertTexts(const ConvertContext& context, std::string& out);
void ConvertPolygons(const ConvertContext& context, std::string& out);
void ConvertPolylines(const ConvertContext& context, std::string& out);

}  // namespace quernel

#include <charconv>

#include "convert/converters.h"
#include "dxf/number_text.h"
#include "plot/plot_format.h"

namespace quernel {

ConvertContext::ConvertContext(const ConversionState& state) : state_(state) {}

void ConvertContext::AppendScaledWord(std::string& out, std::uint16_t word) const {
  AppendNumberText(out, PlotWordValue(word) * state_.DrawingScale);
}

void ConvertContext::AppendWidth(std::string& out, std::uint8_t widthByte) const {
  AppendNumberText(out, widthByte * state_.DrawingScale);
}

}  // namespace quernel

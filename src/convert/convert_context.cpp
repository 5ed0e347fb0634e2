#include "convert/converters.h"
#include "dxf/number_text.h"
#include "plot/plot_format.h"

namespace quernel {

ConvertContext::ConvertContext(const ConversionState& state, NumberCache cache) : state_(state) {
  const bool build = cache == NumberCache::kOn ||
                     (cache == NumberCache::kAuto && state.PlotImage.size() >= kCacheMinimumImage);
  if (!build) return;
  // Most texts are short ("-888.375" at most for the usual scales); the
  // buffer still grows for any scale.
  texts_.reserve((kWordCount + 256) * 8);
  std::vector<std::uint32_t> ends(kWordCount + 256);
  for (std::size_t word = 0; word < kWordCount; ++word) {
    AppendScaledWordUncached(texts_, static_cast<std::uint16_t>(word));
    ends[word] = static_cast<std::uint32_t>(texts_.size());
  }
  for (std::size_t width = 0; width < 256; ++width) {
    AppendWidthUncached(texts_, static_cast<std::uint8_t>(width));
    ends[kWordCount + width] = static_cast<std::uint32_t>(texts_.size());
  }
  wordEnds_ = std::move(ends);
}

void ConvertContext::AppendScaledWordUncached(std::string& out, std::uint16_t word) const {
  AppendNumberText(out, PlotWordValue(word) * state_.DrawingScale);
}

void ConvertContext::AppendWidthUncached(std::string& out, std::uint8_t widthByte) const {
  AppendNumberText(out, widthByte * state_.DrawingScale);
}

}  // namespace quernel

#include "convert/converters.h"

#include <algorithm>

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
  std::size_t longest = 0;
  const auto close = [&](std::size_t entry) {
    ends[entry] = static_cast<std::uint32_t>(texts_.size());
    const std::size_t begin = entry == 0 ? 0 : ends[entry - 1];
    longest = std::max<std::size_t>(longest, ends[entry] - begin);
  };
  for (std::size_t word = 0; word < kWordCount; ++word) {
    AppendScaledWordUncached(texts_, static_cast<std::uint16_t>(word));
    close(word);
  }
  for (std::size_t width = 0; width < 256; ++width) {
    AppendWidthUncached(texts_, static_cast<std::uint8_t>(width));
    close(kWordCount + width);
  }
  texts_.append(kCachedTextCopy, '\0');  // so that the last texts too can be copied whole
  wordEnds_ = std::move(ends);
  longestWordText_ = longest;
}

void ConvertContext::AppendScaledWordUncached(std::string& out, std::uint16_t word) const {
  AppendNumberText(out, PlotWordValue(word) * state_.DrawingScale);
}

void ConvertContext::AppendWidthUncached(std::string& out, std::uint8_t widthByte) const {
  AppendNumberText(out, widthByte * state_.DrawingScale);
}

}  // namespace quernel

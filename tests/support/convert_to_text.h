// What the writers of the save write, as one text: for the tests and the
// benchmark.
#pragma once

#include <string>
#include <string_view>

#include "convert/converters.h"
#include "convert/dxf_entities.h"
#include "dxf/layer_table.h"
#include "save/conversion_state.h"

namespace quernel::test {

// The LAYER entries that the document carries for image.
inline std::string WrittenLayerEntries(std::string_view image) {
  StringOut out;
  WriteLayerEntries(image, out);
  return out.Take();
}

inline std::string ConvertToText(Converter converter, const ConversionState& state) {
  const ConvertContext context(state.PlotImage, state.DrawingScale, state.LayerNames, state.font);
  StringOut out;
  DxfEntities entities(out, context.numbers());
  converter(context, ScanRange{}, entities);
  return out.Take();
}

}  // namespace quernel::test

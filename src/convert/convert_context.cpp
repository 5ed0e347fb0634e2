/*
 * Runs one converter over the whole plot image and returns its output as text.
 */
#include "convert/converters.h"

namespace quernel {

std::string ConvertToText(Converter converter, const ConversionState& state) {
  const ConvertContext context(state);
  StringOut out;
  converter(context, ScanRange{}, out);
  return out.Take();
}

}  // namespace quernel

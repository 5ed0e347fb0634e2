#include "convert/converters.h"

namespace quernel {

void ConvertRectangles(const ConvertContext& /*context*/, std::string& /*out*/) {}

}  // namespace quernel

#include "convert/converters.h"

namespace quernel {

void ConvertFilledRectangles(const ConvertContext& /*context*/, std::string& /*out*/) {}

}  // namespace quernel

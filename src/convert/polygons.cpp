#include "convert/converters.h"

namespace quernel {

void ConvertPolygons(const ConvertContext& /*context*/, std::string& /*out*/) {}

}  // namespace quernel

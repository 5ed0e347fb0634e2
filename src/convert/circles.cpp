#include "convert/converters.h"

namespace quernel {

void ConvertCircles(const ConvertContext& /*context*/, std::string& /*out*/) {}

}  // namespace quernel

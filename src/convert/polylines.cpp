#include "convert/converters.h"

namespace quernel {

void ConvertPolylines(const ConvertContext& /*context*/, std::string& /*out*/) {}

}  // namespace quernel

#include "convert/converters.h"

namespace quernel {

void ConvertLines(const ConvertContext& /*context*/, std::string& /*out*/) {}

}  // namespace quernel

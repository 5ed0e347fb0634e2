#include "convert/converters.h"

namespace quernel {

void ConvertArcs(const ConvertContext& /*context*/, std::string& /*out*/) {}

}  // namespace quernel

#include "convert/converters.h"

namespace quernel {

void ConvertTexts(const ConvertContext& /*context*/, std::string& /*out*/) {}

}  // namespace quernel

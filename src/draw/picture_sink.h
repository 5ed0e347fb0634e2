// Where a picture's bytes go.
#pragma once

#include <functional>
#include <string_view>

namespace quernel::draw {

// Takes the picture's bytes piece by piece; whatever it throws ends the
// picture and reaches the caller.
using PictureSink = std::function<void(std::string_view bytes)>;

}  // namespace quernel::draw

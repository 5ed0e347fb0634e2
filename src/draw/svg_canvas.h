// The drawing as an SVG document of our own: plain deterministic text, the
// same bytes for the same drawing on every system, for the Windows build and
// the browser as well. The picture is the view box at 1:1 in millimetres;
// texts stay texts.
#pragma once

#include <string>

#include "draw/drawing.h"

namespace quernel::draw {

struct SvgOptions {
  Paper paper = Paper::White;
};

std::string SvgPicture(const Drawing& drawing, const SvgOptions& options = {});

}  // namespace quernel::draw

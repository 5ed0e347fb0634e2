// The text face carried inside the program, for the builds that cannot count
// on finding one (the page has no files; Windows may lack DejaVu Sans): the
// bytes of the very file Debian installs, so that their letters are those
// of the Linux build.
#pragma once

#include <string_view>

namespace quernel::draw {

// The face file's bytes: defined only in a build that carries one
// (QUERNEL_BUILT_IN_FACE).
std::string_view BuiltInFace();

}  // namespace quernel::draw

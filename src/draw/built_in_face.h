// The text face carried inside the program, for the builds that cannot count
// on finding one (the page has no files; Windows may lack DejaVu Sans): the
// very file Debian installs, so that their letters are the Linux build's.
#pragma once

#include <string>

namespace quernel::draw {

// The face file's bytes, unpacked from what the program carries (packed by
// gzip, half the size); empty where memory for them cannot be had. Defined
// only in a build that carries a face (QUERNEL_BUILT_IN_FACE).
std::string BuiltInFace();

}  // namespace quernel::draw

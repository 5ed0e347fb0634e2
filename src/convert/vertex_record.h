// The record layout that polygons and polylines share:
// width, first vertex, a vertex list closed by one of three end marks.
#pragma once

#include <cstddef>
#include <string_view>

#include "convert/entity_sink.h"

namespace quernel {

// Hands over the wide polyline of the vertex record whose tag stands at p (the
// caller has checked that offsets 0 to 11 lie inside the image): the first
// vertex, every listed vertex, and the first vertex again.
//
// After listed vertex k the two bytes at offset 8 + 4k end the list if they
// are 7E 80, 7F 80 or 80 80; otherwise they start vertex k + 1, and if its
// four bytes do not all lie inside the image the list ends with the vertices
// read so far. The list has no length limit.
void WriteVertexRecord(std::string_view image, std::size_t p, std::string_view layer, EntitySink& sink);

}  // namespace quernel

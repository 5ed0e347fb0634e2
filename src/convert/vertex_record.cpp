/*
 * Streams one record into the sink as a closed polyline, looking for an end mark before each
 * further vertex.
 */
#include "convert/vertex_record.h"

#include "plot/plot_format.h"

namespace quernel {

namespace {

bool IsEndMarkAt(std::string_view image, std::size_t pos) {
  // With under two bytes left the answer is no, and the caller's own bounds test ends the list.
  if (pos + 1 >= image.size() || ByteAt(image, pos + 1) != kTagMark) return false;
  const std::uint8_t kind = ByteAt(image, pos);
  return kind == kPolylineKind || kind == kCircleKind2 || kind == kEndMarkKind;
}

}  // namespace

void WriteVertexRecord(std::string_view image, std::size_t p, std::string_view layer, EntitySink& sink) {
  const std::uint16_t firstX = WordAt(image, p + 4);
  const std::uint16_t firstY = WordAt(image, p + 6);
  sink.PolylineStart(layer, ByteAt(image, p + 3));
  sink.Vertex(layer, firstX, firstY);
  // Listed vertex 1 is always read; pos is the offset of the vertex after it.
  std::size_t pos = p + 8;
  // The bytes at offset 8 are taken as a vertex even if they look like an end mark.
  do {
    sink.Vertex(layer, WordAt(image, pos), WordAt(image, pos + 2));
    pos += 4;
  } while (!IsEndMarkAt(image, pos) && pos + 3 < image.size());
  // A record listing one vertex thus gives three Vertex calls.
  sink.Vertex(layer, firstX, firstY);
  sink.SeqEnd();
}

}  // namespace quernel

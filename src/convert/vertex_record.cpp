#include "convert/vertex_record.h"

#include "convert/entity_text.h"
#include "plot/plot_format.h"

namespace quernel {

namespace {

bool IsEndMarkAt(std::string_view image, std::size_t pos) {
  if (pos + 1 >= image.size() || ByteAt(image, pos + 1) != kTagMark) return false;
  const std::uint8_t kind = ByteAt(image, pos);
  return kind == kPolylineKind || kind == kCircleKind2 || kind == kEndMarkKind;
}

}  // namespace

void AppendVertexRecord(const ConvertContext& context, std::size_t p, std::string_view layer,
                        std::string& out) {
  const std::string_view image = context.image();
  const std::uint16_t firstX = WordAt(image, p + 4);
  const std::uint16_t firstY = WordAt(image, p + 6);
  entity_text::AppendPolylineStart(out, context, layer, ByteAt(image, p + 3));
  const entity_text::WordVertexWriter vertices(context, layer);
  vertices.Append(out, firstX, firstY);
  // Listed vertex 1 is always read; pos is the offset of the vertex after it.
  std::size_t pos = p + 8;
  do {
    vertices.Append(out, WordAt(image, pos), WordAt(image, pos + 2));
    context.EntityWritten(out);  // a list may run for megabytes
    pos += 4;
  } while (!IsEndMarkAt(image, pos) && pos + 3 < image.size());
  // The closing vertex: the same words give the same texts as the first.
  vertices.Append(out, firstX, firstY);
  entity_text::AppendSeqEnd(out);
}

}  // namespace quernel

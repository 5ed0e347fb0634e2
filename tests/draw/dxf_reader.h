// A reader of the save's DXF text, for the tests: the oracle that the
// drawing builder is held against, since a picture is to show exactly what
// a DXF reader gets.
#pragma once

#include <cstddef>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "draw/drawing.h"
#include "draw/drawing_builder.h"

namespace quernel::draw {

// Reads the document's own entity subset back into geometry: POLYLINE with
// its VERTEX entities and SEQEND, CIRCLE, SOLID and TEXT, coloured by
// group 62 or by the LAYER table, texts sized by the STYLE table's width
// factor. Everything else a document may hold is passed over. Pieces may
// end anywhere, inside a line too.
class DxfReader {
 public:
  static constexpr std::size_t kNoBudget = std::numeric_limits<std::size_t>::max();

  // utf8: the document's texts are UTF-8 rather than Windows-1251. budget:
  // the most the drawing may hold (Drawing::Size()) before DrawingFull.
  DxfReader(Drawing& drawing, bool utf8, std::size_t budget = kNoBudget);
  // Reads on from where head stands between two entities, with what its
  // tables said (layer colours, style widths) and in its section, into
  // another drawing: a part of the document that begins with an entity.
  DxfReader(Drawing& drawing, const DxfReader& head);

  void Take(std::string_view piece);
  // The document has ended: the entity still open is drawn.
  void Finish();

 private:
  enum class Object { None, Section, Layer, Style, Polyline, Vertex, Circle, Solid, Text, Other };

  void Line(std::string_view line);
  void Group(int code, std::string_view value);
  void Begin(std::string_view type);
  std::string LayerName(const std::string& name) const;
  static Object EntityOf(std::string_view type);
  void End();
  int Colour() const;
  void CheckBudget() const;

  Drawing& drawing_;
  bool utf8_;
  std::size_t budget_;
  std::string carry_;  // a line that a piece ended inside
  bool codeLine_ = true;
  int code_ = 0;

  enum class Section { Other, Tables, Entities };
  Section section_ = Section::Other;
  std::vector<std::pair<std::string, int>> layerColours_;
  std::vector<std::pair<std::string, double>> styleWidths_;

  // The object being read, group by group.
  Object object_ = Object::None;
  std::string name_;          // 2 (tables) or 8 (entities)
  std::string style_;         // 7
  std::string text_;          // 1, UTF-8
  int colour_ = 0;            // 62, 0 where none
  int flags_ = 0;             // 70
  double x_[4] = {};          // 10 to 13: the point, or a solid's corners
  double y_[4] = {};          // 20 to 23
  double width_[2] = {};      // 40, 41
  double bulge_ = 0.0;        // 42
  double rotation_ = 0.0;     // 50
  double widthFactor_ = 1.0;  // 41 of a STYLE

  // The open polyline and its vertices.
  bool inPolyline_ = false;
  std::string polylineLayer_;
  int polylineColour_ = 0;
  int polylineFlags_ = 0;
  double polylineWidth_[2] = {};
  std::vector<Vertex> vertices_;
};

}  // namespace quernel::draw

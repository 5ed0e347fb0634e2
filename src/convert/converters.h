// The eight entity converters. Each walks the plot image and hands the
// entities of all records of its kind to a sink, in file order; they share
// no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "dxf/font_table.h"
#include "dxf/layer_table.h"
#include "dxf/scaled_number.h"
#include "convert/entity_sink.h"

namespace quernel {

// What one save hands to every converter: the plot image, its scale, layer
// names, font and text style name, and the writer of its scaled numbers. It
// refers to them, and lives no longer than they do.
class ConvertContext {
 public:
  ConvertContext(std::string_view image, double drawingScale, const LayerNameTable& layerNames,
                 const FontSettings& font, std::string_view textStyle = kTextStyleName)
      : image_(image),
        drawingScale_(drawingScale),
        layerNames_(layerNames),
        font_(font),
        textStyle_(textStyle),
        numbers_(drawingScale) {}

  std::string_view image() const { return image_; }
  double DrawingScale() const { return drawingScale_; }
  const LayerNameTable& LayerNames() const { return layerNames_; }
  const FontSettings& font() const { return font_; }
  std::string_view TextStyle() const { return textStyle_; }
  const ScaledNumbers& numbers() const { return numbers_; }

 private:
  std::string_view image_;
  double drawingScale_;
  const LayerNameTable& layerNames_;
  const FontSettings& font_;
  std::string_view textStyle_;
  ScaledNumbers numbers_;
};

// What the layer select records before a position left for the layer rules.
struct LayerStart {
  std::uint8_t commonLayer = 0;   // the last common layer named, or 0 for none
  bool selected = false;          // any layer select record, from the first byte on
  bool selectedFromText = false;  // any from the first position a text can stand at
};

// The records a converter hands over: those whose tags stand from begin up to
// (not including) end, with the layer rules as the records before begin left
// them. The default is the whole image.
struct ScanRange {
  std::size_t begin = 0;
  std::size_t end = std::numeric_limits<std::size_t>::max();
  LayerStart layer;
};

using Converter = void (*)(const ConvertContext& context, const ScanRange& range, EntitySink& sink);

void ConvertLines(const ConvertContext& context, const ScanRange& range, EntitySink& sink);
void ConvertCircles(const ConvertContext& context, const ScanRange& range, EntitySink& sink);
void ConvertArcs(const ConvertContext& context, const ScanRange& range, EntitySink& sink);
void ConvertRectangles(const ConvertContext& context, const ScanRange& range, EntitySink& sink);
void ConvertFilledRectangles(const ConvertContext& context, const ScanRange& range, EntitySink& sink);
void ConvertTexts(const ConvertContext& context, const ScanRange& range, EntitySink& sink);
void ConvertPolygons(const ConvertContext& context, const ScanRange& range, EntitySink& sink);
void ConvertPolylines(const ConvertContext& context, const ScanRange& range, EntitySink& sink);

// The eight in the order their entities stand in the ENTITIES section.
inline constexpr Converter kEntityOrder[] = {ConvertLines,   ConvertCircles,          ConvertRectangles,
                                             ConvertTexts,   ConvertFilledRectangles, ConvertArcs,
                                             ConvertPolygons, ConvertPolylines};

}  // namespace quernel

#include "draw/drawing_builder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "dxf/cp1251.h"
#include "dxf/layer_table.h"
#include "dxf/number_text.h"
#include "dxf/text_characters.h"

namespace quernel::draw {

namespace {

// A name as the finished document spells it: every comma a point.
std::string Finished(std::string_view name) {
  std::string finished(name);
  std::replace(finished.begin(), finished.end(), ',', '.');
  return finished;
}

// A layer's name in the drawing: as the document spells it, in UTF-8.
std::string LayerName(std::string_view name) {
  std::string utf8;
  Cp1251ToUtf8(Finished(name), utf8);
  return utf8;
}

// A LAYER entry's colour group as a reader takes it: a negative colour is a
// layer switched off, which keeps its colour; no colour is 7.
int EntryColour(std::string_view text) {
  const int colour = std::abs(std::atoi(std::string(text).c_str()));
  return colour >= 1 && colour <= 255 ? colour : 7;
}

}  // namespace

LayerColours::LayerColours(const ConversionState& state) {
  // The names entities can carry: "0", the common layers' and the fixed
  // ones, in the order of the document's LAYER table.
  std::vector<std::string> names{"0"};
  for (std::size_t n = kFirstCommonLayer; n <= kLastCommonLayer; ++n) {
    if (!state.LayerNames[n].name.empty()) names.push_back(state.LayerNames[n].name);
  }
  names.emplace_back(kTextLayer);
  names.emplace_back(kPolygonLayer);
  std::vector<std::string> finished;
  for (const std::string& name : names) finished.push_back(Finished(name));
  std::vector<int> colours(names.size(), 0);
  std::size_t open = names.size();
  ForEachLayerEntry(state.PlotImage, [&](std::string_view entry, std::string_view colour) {
    if (open == 0) return;
    const std::string name = Finished(entry);
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (colours[i] == 0 && finished[i] == name) {
        colours[i] = EntryColour(colour);
        --open;
      }
    }
  });
  for (std::size_t i = 0; i < names.size(); ++i) {
    colours_.emplace_back(names[i], colours[i] == 0 ? 7 : colours[i]);
    drawingNames_.push_back(LayerName(names[i]));
  }
}

int LayerColours::Of(std::string_view layer) const {
  for (const auto& [name, colour] : colours_) {
    if (name == layer) return colour;
  }
  return 7;
}

int DrawingBuilder::Colour(std::string_view layer) {
  if (layer.data() != lastLayer_.data() || layer.size() != lastLayer_.size()) {
    lastLayer_ = layer;
    lastColour_ = colours_.Of(layer);
  }
  return lastColour_;
}

void DrawingBuilder::DeclareLayers() {
  const auto& entries = colours_.Entries();
  for (std::size_t i = 0; i < entries.size(); ++i)
    drawing_.DeclareLayer(colours_.DrawingName(i), entries[i].second);
}

void DrawingBuilder::OnLayer(std::string_view layer) {
  if (onLayer_ && layer.data() == shapeLayer_.data() && layer.size() == shapeLayer_.size()) return;
  onLayer_ = true;
  shapeLayer_ = layer;
  drawing_.SetLayer(LayerName(layer));
}

double DrawingBuilder::Bulge(std::string_view text) {
  if (text.data() != lastBulgeText_.data() || text.size() != lastBulgeText_.size()) {
    lastBulgeText_ = text;
    if (!ReadNumber(text, lastBulge_)) lastBulge_ = 0.0;
  }
  return lastBulge_;
}

void DrawingBuilder::PolylineStart(std::string_view layer, std::uint8_t widthByte) {
  vertices_.clear();
  polylineColour_ = Colour(layer);
  polylineLayer_ = layer;
  polylineWidth_ = numbers_.Value(widthByte);
}

void DrawingBuilder::Add(double x, double y, double bulge) {
  vertices_.push_back({{x, y}, polylineWidth_, polylineWidth_, bulge});
  // Every vertex handed over counts too, kept or not: lists that run over
  // each other to the file's end (packed tags) hand over millions of
  // vertices of one point, which make no shape, and would take hours.
  if (++handed_ * perPoint_ > budget_ ||
      vertices_.size() * perPoint_ + drawing_.Weighed(perPoint_) > budget_ - std::min(budget_, forgotten_)) {
    throw DrawingFull();
  }
  // A polyline of a million vertices is a long time in one entity.
  if (deadline_ && vertices_.size() % 65536 == 0) PastDeadline();
}

void DrawingBuilder::PastDeadline() {
  if (std::chrono::steady_clock::now() >= *deadline_) throw DrawingFull();
}

void DrawingBuilder::Vertex(std::string_view /*layer*/, std::uint16_t xWord, std::uint16_t yWord) {
  Add(numbers_.WordValue(xWord), numbers_.WordValue(yWord), 0.0);
}

void DrawingBuilder::BulgedVertex(std::string_view /*layer*/, std::uint16_t xWord, std::uint16_t yWord,
                                  std::string_view bulge) {
  Add(numbers_.WordValue(xWord), numbers_.WordValue(yWord), Bulge(bulge));
}

void DrawingBuilder::BulgedVertexAt(std::string_view /*layer*/, double x, std::uint16_t yWord,
                                    std::string_view bulge) {
  Add(NumberAsRead(x), numbers_.WordValue(yWord), Bulge(bulge));
}

void DrawingBuilder::SeqEnd() {
  if (cover_ && cover_->HidesPolyline(vertices_, false)) {
    vertices_.clear();
    Added();
    return;
  }
  OnLayer(polylineLayer_);
  drawing_.AddPolyline(vertices_, false, polylineColour_);
  vertices_.clear();
  Added();
}

void DrawingBuilder::Circle(std::string_view layer, std::uint16_t cxWord, std::uint16_t cyWord,
                            std::uint16_t rWord) {
  const Point centre{numbers_.WordValue(cxWord), numbers_.WordValue(cyWord)};
  const double radius = std::abs(numbers_.WordValue(rWord));
  if (cover_ && cover_->Hides({centre.x - radius, centre.y - radius, centre.x + radius, centre.y + radius})) {
    Added();
    return;
  }
  OnLayer(layer);
  drawing_.AddCircle(centre, numbers_.WordValue(rWord), 7);
  Added();
}

void DrawingBuilder::Solid(std::string_view layer, const std::array<std::uint16_t, 8>& corners) {
  Point points[4];
  for (int k = 0; k < 4; ++k) points[k] = {numbers_.WordValue(corners[2 * k]), numbers_.WordValue(corners[2 * k + 1])};
  if (cover_) {
    Box box{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (const Point& p : points)
      box = {std::min(box.minX, p.x), std::min(box.minY, p.y), std::max(box.maxX, p.x), std::max(box.maxY, p.y)};
    if (cover_->Hides(box)) {
      Added();
      return;
    }
  }
  OnLayer(layer);
  drawing_.AddSolid(points, Colour(layer));
  Added();
}

void DrawingBuilder::Text(std::string_view layer, const TextEntity& text) {
  const std::string_view characters = text.characters.substr(0, kLongestDrawnText);
  // The style's width factor is 1 and texts carry none of their own.
  draw::Text drawn{{NumberAsRead(text.x), NumberAsRead(text.y)},
                   NumberAsRead(text.height),
                   static_cast<double>(text.rotation),
                   1.0,
                   {}};
  // Each byte is a letter, whatever the code page makes of it.
  if (cover_ && cover_->HidesText(drawn, characters.size())) {
    Added();
    return;
  }
  cp1251_.resize(characters.size());
  TextAsRead(characters, cp1251_.data());
  OnLayer(layer);
  if (drawing_.ExtentsOnly()) {
    // Each byte of the code page is a letter: its box and size need no UTF-8.
    drawing_.AddTextExtents(drawn, cp1251_.size(), Utf8LengthOfCp1251(cp1251_));
  } else {
    Cp1251ToUtf8(cp1251_, drawn.characters);
    drawing_.AddText(std::move(drawn), Colour(layer));
  }
  Added();
}

void DrawingBuilder::Added() {
  if (drawing_.Weighed(perPoint_) > budget_ - std::min(budget_, forgotten_)) throw DrawingFull();
  if (spent_) {
    // Told in steps, so that the threads seldom meet on the one counter.
    constexpr std::size_t kStep = std::size_t{1} << 16;
    const std::size_t made = Made();
    if (made >= told_ + kStep) {
      const std::size_t sum = spent_->fetch_add(made - told_, std::memory_order_relaxed) + (made - told_);
      told_ = made;
      if (sum > budget_) throw DrawingFull();
    }
  }
  // The clock read every few entities: an entity takes a microsecond or so.
  if (deadline_ && ++sinceClock_ % 16 == 0) PastDeadline();
  if (drawing_.Size() >= partSize_) {
    if (part_) part_(drawing_);
    forgotten_ += drawing_.Weighed(perPoint_);
    drawing_.Forget();
  }
}

}  // namespace quernel::draw

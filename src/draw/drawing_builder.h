// The drawing made of the converters' entities as they are handed over: the
// second sink beside the DXF writer, reading no DXF. Each value becomes what
// a reader of the saved document gets of it (numbers as their texts read,
// letters as TextAsRead gives them, colours from the LAYER table), so that
// a picture shows exactly what the DXF holds, in either code page.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/conversion_state.h"
#include "convert/entity_sink.h"
#include "draw/drawing.h"
#include "dxf/scaled_number.h"

namespace quernel::draw {

// Thrown by the builder when the drawing has reached its budget; it ends the
// conversion, and the drawing keeps what it holds.
class DrawingFull : public std::runtime_error {
 public:
  DrawingFull() : std::runtime_error("the drawing has reached its budget") {}
};

// The colour of each layer the entities of one plot can lie on, as a reader
// finds it: the first LAYER entry of that name, else 7. Made once a plot and
// shared by the builders of all its tasks.
class LayerColours {
 public:
  explicit LayerColours(const ConversionState& state);
  int Of(std::string_view layer) const;
  // Each name with its colour, in the order the drawing lists them.
  const std::vector<std::pair<std::string, int>>& Entries() const { return colours_; }
  // An entry's name as the drawing holds it, made once for every task's builder.
  const std::string& DrawingName(std::size_t entry) const { return drawingNames_[entry]; }

 private:
  std::vector<std::pair<std::string, int>> colours_;
  std::vector<std::string> drawingNames_;
};

// What a picture painted last first hides already: a shape laid under it
// whose every pixel it hides is left out of the drawing before its outline
// is made. What it hides only grows, so it may be asked while it grows.
class Cover {
 public:
  virtual ~Cover() = default;
  // Whether every pixel that what lies within box (millimetres) may touch
  // is hidden; false for a box that is not finite.
  virtual bool Hides(const Box& box) const = 0;
  // The same for a polyline, a segment at a time (EveryPolylinePiece).
  bool HidesPolyline(std::span<const draw::Vertex> vertices, bool closed) const {
    return EveryPolylinePiece(vertices, closed, [this](const Box& box) { return Hides(box); });
  }
  // The same for a text of that many letters, before they are laid out.
  virtual bool HidesText(const draw::Text& text, std::size_t letters) const = 0;
};

// The least an SVG writes of a point of a path: "L", two numbers of a digit
// at least, and the space between them.
inline constexpr std::size_t kSvgPointBytes = 4;

// The most of a text's characters drawn: a letter is a byte of the plot, so
// the cut never falls inside one.
inline constexpr std::size_t kLongestDrawnText = 64 * 1024;

class DrawingBuilder final : public EntitySink {
 public:
  static constexpr std::size_t kNoBudget = std::numeric_limits<std::size_t>::max();

  // budget: the most the drawing may hold (Drawing::Size(), the parts let go
  // of included) before DrawingFull; and the most vertices it is handed,
  // whether they make a shape or not.
  DrawingBuilder(Drawing& drawing, const ScaledNumbers& numbers, const LayerColours& colours,
                 std::size_t budget = kNoBudget)
      : drawing_(drawing), numbers_(numbers), colours_(colours), budget_(budget) {
    DeclareLayers();
  }

  // From here on, whenever the drawing holds partSize or more after an
  // entity, it is handed to part and then forgotten (Drawing::Forget): a
  // drawing painted as it is made, in bounded memory.
  void InParts(std::size_t partSize, std::function<void(const Drawing&)> part) {
    partSize_ = partSize;
    part_ = std::move(part);
  }

  void PolylineStart(std::string_view layer, std::uint8_t widthByte) override;
  void Vertex(std::string_view layer, std::uint16_t xWord, std::uint16_t yWord) override;
  void BulgedVertex(std::string_view layer, std::uint16_t xWord, std::uint16_t yWord,
                    std::string_view bulge) override;
  void BulgedVertexAt(std::string_view layer, double x, std::uint16_t yWord, std::string_view bulge) override;
  void SeqEnd() override;
  void Circle(std::string_view layer, std::uint16_t cxWord, std::uint16_t cyWord, std::uint16_t rWord) override;
  void Solid(std::string_view layer, const std::array<std::uint16_t, 8>& corners) override;
  void Text(std::string_view layer, const TextEntity& text) override;

  // Each point counts perPoint against the budget, each text byte one: an
  // SVG writes at least kSvgPointBytes a point.
  void WeighPoints(std::size_t perPoint) { perPoint_ = perPoint; }
  // What the drawing has weighed, the parts let go of included.
  std::size_t Made() const { return forgotten_ + drawing_.Weighed(perPoint_); }

  // Builders of one drawing made in pieces on several threads: each adds
  // what it makes to spent, now and then, and all stop (DrawingFull) once
  // the sum passes the budget, since the pieces joined would pass it too.
  void ShareBudget(std::atomic<std::size_t>* spent) { spent_ = spent; }

  // Past it the builder stops as at its budget (DrawingFull).
  void SetDeadline(std::optional<std::chrono::steady_clock::time_point> deadline) { deadline_ = deadline; }

  // The shapes that cover hides are left out; they weigh nothing. For a
  // drawing laid under a picture, never for one that is measured.
  void SetCover(const Cover* cover) { cover_ = cover; }

 private:
  int Colour(std::string_view layer);
  // The drawing's layers: those entities can lie on, by the names the DXF
  // writes, with their colours; and the one the next shape lies on.
  void DeclareLayers();
  void OnLayer(std::string_view layer);
  double Bulge(std::string_view text);
  void Add(double x, double y, double bulge);
  // After each entity: the budget, and the part that is full.
  void Added();
  // DrawingFull once the deadline has passed.
  void PastDeadline();

  Drawing& drawing_;
  const ScaledNumbers& numbers_;
  const LayerColours& colours_;
  std::size_t budget_;
  std::optional<std::chrono::steady_clock::time_point> deadline_;
  unsigned sinceClock_ = 0;  // entities since the clock was read
  std::size_t partSize_ = kNoBudget;
  std::size_t perPoint_ = 1;
  std::size_t forgotten_ = 0;  // the weight of the parts let go of
  std::function<void(const Drawing&)> part_;
  const Cover* cover_ = nullptr;

  // The last layer looked up: runs of entities share one.
  std::string_view lastLayer_;
  int lastColour_ = 7;
  // The last bulge text read: an arc's two vertices share one.
  std::string_view lastBulgeText_;
  double lastBulge_ = 0.0;

  std::string_view shapeLayer_;
  bool onLayer_ = false;
  std::string_view polylineLayer_;
  int polylineColour_ = 7;
  double polylineWidth_ = 0.0;
  std::vector<draw::Vertex> vertices_;
  std::size_t handed_ = 0;
  std::atomic<std::size_t>* spent_ = nullptr;
  std::size_t told_ = 0;  // of Made(), what spent_ holds
  std::string cp1251_;  // a text's letters before their code page
};

}  // namespace quernel::draw

// Gerber (RS-274X with X2 attributes) of a plot: the third sink beside the
// DXF writer and the drawing builder. Every layer an entity lies on gets a
// file of its own; numbers are the DXF's millimetres, so that each file lies
// exactly over the DXF.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "convert/entity_sink.h"
#include "draw/drawing.h"
#include "dxf/scaled_number.h"

namespace quernel::gerber {

// The aperture of an entity without width: 0.1 mm, the narrowest track
// that board makers' standard processes take.
inline constexpr double kThinnestAperture = 0.1;

// What a layer file's header says of the file and of who made it.
struct FileHeader {
  std::string software = "Quernel";  // the vendor of %TF.GenerationSoftware
  std::string application = "plt2dxf";
  std::string version;
};

// The %TF.FileFunction value of a layer (UTF-8 name): what a plainly named
// layer is on a board ("Copper,L1,Top" for "TOP"), else "Other,NAME".
std::string FileFunctionOf(std::string_view layer);

// The text of one layer file, handed on in pieces as it grows.
class LayerFile {
 public:
  using Out = std::function<void(std::string_view)>;
  LayerFile(std::string layer, const FileHeader& header, Out out);

  void Draw(std::span<const draw::Vertex> vertices, double width);
  void Circle(draw::Point centre, double radius);
  void Region(std::span<const draw::Point> contour, bool dark);
  // The end of the file: what is pending goes out.
  void Finish();

  const std::string& Layer() const { return layer_; }

 private:
  void Aperture(double width);
  void Move(draw::Point to, const char* operation);
  void ArcTo(draw::Point from, draw::Point to, double bulge);
  void Polarity(bool dark);
  void Mode(int mode);
  void Flush(bool force);
  void Number(double millimetres);

  std::string layer_;
  Out out_;
  std::string text_;
  std::map<std::int64_t, int> apertures_;  // diameter in nanometres to its D code
  int current_ = 0;                        // the aperture selected, 0 for none
  int mode_ = 0;                           // 1, 2 or 3: G01, G02, G03
  bool dark_ = true;
};

// The sink: each entity into its layer's file. Layers open as their first
// entity comes; newFile makes the output of one (its name UTF-8).
class GerberLayers final : public EntitySink {
 public:
  using NewFile = std::function<LayerFile::Out(const std::string& layer)>;
  GerberLayers(const ScaledNumbers& numbers, FileHeader header, NewFile newFile);
  ~GerberLayers() override;

  void PolylineStart(std::string_view layer, std::uint8_t widthByte) override;
  void Vertex(std::string_view layer, std::uint16_t xWord, std::uint16_t yWord) override;
  void BulgedVertex(std::string_view layer, std::uint16_t xWord, std::uint16_t yWord,
                    std::string_view bulge) override;
  void BulgedVertexAt(std::string_view layer, double x, std::uint16_t yWord, std::string_view bulge) override;
  void SeqEnd() override;
  void Circle(std::string_view layer, std::uint16_t cxWord, std::uint16_t cyWord, std::uint16_t rWord) override;
  void Solid(std::string_view layer, const std::array<std::uint16_t, 8>& corners) override;
  void Text(std::string_view layer, const TextEntity& text) override;

  // Draws the texts still held and ends every file. Returns the layers in the order they opened.
  std::vector<std::string> Finish();

  // Whether this build draws texts: their letters are the raster canvas's,
  // which is not everywhere (the page). Where not, they are left out, counted.
  static bool DrawsTexts();
  std::size_t TextsLeftOut() const { return textsLeftOut_; }

 private:
  LayerFile& File(std::string_view layer);
  // The texts held, their letters read once for them all.
  void DrawTexts();
  double Bulge(std::string_view text) const;

  const ScaledNumbers& numbers_;
  FileHeader header_;
  NewFile newFile_;
  std::vector<std::pair<std::string, std::unique_ptr<LayerFile>>> files_;  // by the layer's name as given
  LayerFile* last_ = nullptr;
  std::string_view lastName_;

  LayerFile* polyline_ = nullptr;
  double width_ = 0.0;
  std::vector<draw::Vertex> vertices_;

  // The texts, drawn in batches (at the end, or when their letters reach a
  // bound), since the face's letters are read for all of a batch at once.
  draw::Drawing texts_;
  std::vector<LayerFile*> textFiles_;
  std::size_t heldLetters_ = 0;
  std::size_t textsLeftOut_ = 0;
  std::string cp1251_;
};

// The name of a layer as the DXF writes it (commas made points), in UTF-8.
std::string LayerNameUtf8(std::string_view layer);

}  // namespace quernel::gerber

#include "gerber/gerber_layers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

#ifdef QUERNEL_GERBER_LETTERS
#include "draw/raster_canvas.h"
#endif
#include "dxf/cp1251.h"
#include "dxf/number_text.h"
#include "dxf/text_characters.h"

namespace quernel::gerber {

namespace {

// The letters of the texts held before they are drawn, in bytes.
constexpr std::size_t kTextBatch = 1 << 20;

// Pending text goes on in pieces of about this size.
constexpr std::size_t kPiece = 64 * 1024;

// A bulge this small bends a segment by less than a nanometre in a metre.
constexpr double kStraight = 1e-9;

// The layers whose names plainly say what they are, whole and in any case.
struct Function {
  std::string_view name;
  std::string_view function;
};
constexpr Function kFunctions[] = {
    {"TOP", "Copper,L1,Top"},       {"COMPONENT", "Copper,L1,Top"}, {"BOTTOM", "Copper,L2,Bot"},
    {"SOLDER", "Copper,L2,Bot"},    {"SILK", "Legend,Top"},         {"SILKSCREEN", "Legend,Top"},
    {"OUTLINE", "Profile,NP"},      {"BOARD", "Profile,NP"},
};

// An attribute's field may hold no comma, asterisk or percent sign: they
// end fields and statements.
// An attribute's field may hold no comma, asterisk or percent sign: they
// end fields and statements; a backslash would start an escape.
std::string AttributeText(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == ',' || c == '*' || c == '%' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
  }
  return out;
}

// The letter of UTF-8 text at `at`, moving past it; a byte that starts none
// stands for U+FFFD.
char32_t NextCodePoint(std::string_view text, std::size_t& at) {
  const auto c = static_cast<unsigned char>(text[at++]);
  const int more = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
  if (more < 0 || at + static_cast<std::size_t>(more) > text.size()) return c < 0x80 ? c : U'\uFFFD';
  char32_t letter = more == 0 ? c : c & (0x3F >> more);
  for (int k = 0; k < more; ++k) {
    const auto next = static_cast<unsigned char>(text[at]);
    if ((next & 0xC0) != 0x80) return U'\uFFFD';
    letter = (letter << 6) | (next & 0x3F);
    ++at;
  }
  return letter;
}

// The file itself is printable ASCII: the other letters of a UTF-8 text are
// written as the escapes \\uXXXX and \\UXXXXXXXX.
std::string AsciiText(std::string_view text) {
  std::string out;
  for (std::size_t next = 0; next < text.size();) {
    const char32_t letter = NextCodePoint(text, next);
    if (letter < 0x80) {
      out += static_cast<char>(letter);
      continue;
    }
    static const char kHex[] = "0123456789ABCDEF";
    const int digits = letter > 0xFFFF ? 8 : 4;
    out += digits == 8 ? "\\U" : "\\u";
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += kHex[(letter >> shift) & 15];
  }
  return out;
}

std::int64_t Nanometres(double millimetres) { return std::llround(millimetres * 1e6); }

bool SameInFile(draw::Point a, draw::Point b) {
  return Nanometres(a.x) == Nanometres(b.x) && Nanometres(a.y) == Nanometres(b.y);
}

double SignedArea(std::span<const draw::Point> ring) {
  double area = 0.0;
  for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
    area += (ring[j].x - ring[i].x) * (ring[j].y + ring[i].y);
  }
  return area / 2.0;
}

}  // namespace

std::string FileFunctionOf(std::string_view layer) {
  // The plot's layer names are six letters, filled up with blanks.
  std::string_view name = layer;
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  std::string upper(name);
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); });
  for (const Function& f : kFunctions) {
    if (upper == f.name) return std::string(f.function);
  }
  return "Other," + AttributeText(name);
}

std::string LayerNameUtf8(std::string_view layer) {
  std::string finished(layer);
  std::replace(finished.begin(), finished.end(), ',', '.');
  std::string utf8;
  Cp1251ToUtf8(finished, utf8);
  return utf8;
}

LayerFile::LayerFile(std::string layer, const FileHeader& header, Out out)
    : layer_(std::move(layer)), out_(std::move(out)) {
  text_ += "%TF.GenerationSoftware," +
           AsciiText(AttributeText(header.software) + "," + AttributeText(header.application) + "," +
                     AttributeText(header.version)) +
           "*%\n";
  text_ += "%TF.SameCoordinates,Original*%\n";
  text_ += "%TF.FileFunction," + AsciiText(FileFunctionOf(layer_)) + "*%\n";
  text_ += "%TF.FilePolarity,Positive*%\n";
  text_ += "%FSLAX46Y46*%\n%MOMM*%\n%LPD*%\nG75*\n";
  // The thinnest aperture, defined whether or not it is used: a file of
  // regions alone (texts) has none, and gerbv would take it for RS-274D.
  Aperture(kThinnestAperture);
}

void LayerFile::Number(double millimetres) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, Nanometres(millimetres)).ptr;
  text_.append(digits, end);
}

void LayerFile::Flush(bool force) {
  if (text_.empty() || (!force && text_.size() < kPiece)) return;
  out_(text_);
  text_.clear();
}

void LayerFile::Aperture(double width) {
  const std::int64_t diameter = std::max<std::int64_t>(Nanometres(width), 1);
  auto [it, added] = apertures_.try_emplace(diameter, static_cast<int>(10 + apertures_.size()));
  if (added) {
    // The nanometres as millimetres with six decimals, exactly.
    std::string fraction = std::to_string(diameter % 1000000);
    fraction.insert(fraction.begin(), 6 - fraction.size(), '0');
    // Appended piece by piece: g++ 12 warns wrongly of the sum (-Wrestrict).
    text_.append("%ADD").append(std::to_string(it->second)).append("C,").append(std::to_string(diameter / 1000000));
    text_.append(".").append(fraction).append("*%\n");
  }
  if (current_ != it->second) {
    current_ = it->second;
    text_.append("D").append(std::to_string(current_)).append("*\n");
  }
}

void LayerFile::Mode(int mode) {
  if (mode_ == mode) return;
  mode_ = mode;
  text_ += mode == 1 ? "G01*\n" : mode == 2 ? "G02*\n" : "G03*\n";
}

void LayerFile::Polarity(bool dark) {
  if (dark_ == dark) return;
  dark_ = dark;
  text_ += dark ? "%LPD*%\n" : "%LPC*%\n";
}

void LayerFile::Move(draw::Point to, const char* operation) {
  text_ += 'X';
  Number(to.x);
  text_ += 'Y';
  Number(to.y);
  text_ += operation;
}

// A segment that bends by bulge: the tangent of a quarter of its angle,
// counterclockwise where positive. Its centre lies off the chord's middle
// by half the chord times (1 - b²) / 2b, to the chord's left.
void LayerFile::ArcTo(draw::Point from, draw::Point to, double bulge) {
  const double dx = to.x - from.x, dy = to.y - from.y;
  const double offset = (1.0 - bulge * bulge) / (4.0 * bulge);
  const draw::Point centre{(from.x + to.x) / 2.0 - dy * offset, (from.y + to.y) / 2.0 + dx * offset};
  Mode(bulge > 0 ? 3 : 2);
  text_ += 'X';
  Number(to.x);
  text_ += 'Y';
  Number(to.y);
  text_ += 'I';
  Number(centre.x - from.x);
  text_ += 'J';
  Number(centre.y - from.y);
  text_ += "D01*\n";
}

void LayerFile::Draw(std::span<const draw::Vertex> vertices, double width) {
  if (vertices.empty()) return;
  Polarity(true);
  Aperture(width > 0.0 ? width : kThinnestAperture);
  if (vertices.size() == 1) {
    Move(vertices[0].at, "D03*\n");
  } else {
    Move(vertices[0].at, "D02*\n");
    for (std::size_t i = 0; i + 1 < vertices.size(); ++i) {
      const double bulge = vertices[i].bulge;
      // Ends that meet in the file's nanometres would make a whole circle in
      // multi-quadrant mode: such a segment goes straight.
      const bool bent = std::abs(bulge) > kStraight && std::isfinite(bulge) &&
                        !SameInFile(vertices[i].at, vertices[i + 1].at);
      if (bent) {
        ArcTo(vertices[i].at, vertices[i + 1].at, bulge);
      } else {
        Mode(1);
        Move(vertices[i + 1].at, "D01*\n");
      }
    }
  }
  Flush(false);
}

void LayerFile::Circle(draw::Point centre, double radius) {
  radius = std::abs(radius);
  Polarity(true);
  Aperture(kThinnestAperture);
  const draw::Point start{centre.x + radius, centre.y};
  if (Nanometres(radius) == 0) {
    Move(centre, "D03*\n");
  } else {
    // Multi-quadrant mode: an arc that ends where it starts is a whole circle.
    Move(start, "D02*\n");
    Mode(3);
    Move(start, "");
    text_ += 'I';
    Number(-radius);
    text_ += "J0D01*\n";
  }
  Flush(false);
}

void LayerFile::Region(std::span<const draw::Point> contour, bool dark) {
  if (contour.size() < 3 || SignedArea(contour) == 0.0) return;
  Polarity(dark);
  text_ += "G36*\n";
  Mode(1);
  Move(contour[0], "D02*\n");
  for (std::size_t i = 1; i < contour.size(); ++i) Move(contour[i], "D01*\n");
  if (!(contour.back() == contour.front())) Move(contour[0], "D01*\n");
  text_ += "G37*\n";
  Flush(false);
}

void LayerFile::Finish() {
  Polarity(true);
  text_ += "M02*\n";
  Flush(true);
}

GerberLayers::GerberLayers(const ScaledNumbers& numbers, FileHeader header, NewFile newFile)
    : numbers_(numbers), header_(std::move(header)), newFile_(std::move(newFile)) {}

GerberLayers::~GerberLayers() = default;

LayerFile& GerberLayers::File(std::string_view layer) {
  // Runs of entities share one layer name.
  if (last_ && layer.data() == lastName_.data() && layer.size() == lastName_.size()) return *last_;
  for (auto& [name, file] : files_) {
    if (name == layer) {
      last_ = file.get();
      lastName_ = layer;
      return *last_;
    }
  }
  const std::string utf8 = LayerNameUtf8(layer);
  files_.emplace_back(std::string(layer), std::make_unique<LayerFile>(utf8, header_, newFile_(utf8)));
  last_ = files_.back().second.get();
  lastName_ = layer;
  return *last_;
}

double GerberLayers::Bulge(std::string_view text) const {
  double bulge = 0.0;
  if (!ReadNumber(text, bulge)) bulge = 0.0;
  return bulge;
}

void GerberLayers::PolylineStart(std::string_view layer, std::uint8_t widthByte) {
  polyline_ = &File(layer);
  width_ = numbers_.Value(widthByte);
  vertices_.clear();
}

void GerberLayers::Vertex(std::string_view /*layer*/, std::uint16_t xWord, std::uint16_t yWord) {
  vertices_.push_back({{numbers_.WordValue(xWord), numbers_.WordValue(yWord)}, width_, width_, 0.0});
}

void GerberLayers::BulgedVertex(std::string_view /*layer*/, std::uint16_t xWord, std::uint16_t yWord,
                                std::string_view bulge) {
  vertices_.push_back({{numbers_.WordValue(xWord), numbers_.WordValue(yWord)}, width_, width_, Bulge(bulge)});
}

void GerberLayers::BulgedVertexAt(std::string_view /*layer*/, double x, std::uint16_t yWord,
                                  std::string_view bulge) {
  vertices_.push_back({{NumberAsRead(x), numbers_.WordValue(yWord)}, width_, width_, Bulge(bulge)});
}

void GerberLayers::SeqEnd() {
  if (polyline_) polyline_->Draw(vertices_, width_);
  vertices_.clear();
  polyline_ = nullptr;
}

void GerberLayers::Circle(std::string_view layer, std::uint16_t cxWord, std::uint16_t cyWord,
                          std::uint16_t rWord) {
  File(layer).Circle({numbers_.WordValue(cxWord), numbers_.WordValue(cyWord)}, numbers_.WordValue(rWord));
}

void GerberLayers::Solid(std::string_view layer, const std::array<std::uint16_t, 8>& corners) {
  draw::Point p[4];
  for (int k = 0; k < 4; ++k) p[k] = {numbers_.WordValue(corners[2 * k]), numbers_.WordValue(corners[2 * k + 1])};
  // DXF's corner order: the outline runs 1, 2, 4, 3.
  const draw::Point outline[4] = {p[0], p[1], p[3], p[2]};
  File(layer).Region(outline, true);
}

void GerberLayers::Text(std::string_view layer, const TextEntity& text) {
#ifndef QUERNEL_GERBER_LETTERS
  // This build has no letter outlines.
  static_cast<void>(layer);
  static_cast<void>(text);
  ++textsLeftOut_;
  return;
#endif
  const std::string_view characters = text.characters.substr(0, 64 * 1024);
  cp1251_.resize(characters.size());
  TextAsRead(characters, cp1251_.data());
  std::string letters;
  Cp1251ToUtf8(cp1251_, letters);
  texts_.AddText({{NumberAsRead(text.x), NumberAsRead(text.y)}, NumberAsRead(text.height),
                  static_cast<double>(text.rotation), 1.0, std::move(letters)},
                 7);
  textFiles_.push_back(&File(layer));
  // Texts are held only so long: records packed inside each other make
  // many long texts, and their outlines go out (and meet the output limit) as
  // each batch is drawn.
  heldLetters_ += characters.size() + 1;
  if (heldLetters_ >= kTextBatch) DrawTexts();
}

#ifdef QUERNEL_GERBER_LETTERS
namespace {

// Letters' curves are cut into chords that stray from them by at most this
// (millimetres): 5 µm, far below the finest line a board maker can make
// (0.1 mm) and a fifth of a PNG pixel at 40 pixels a millimetre.
constexpr double kLetterFlatness = 0.005;

// A letter's contours in millimetres, curves cut into chords.
template <class Place>
std::vector<std::vector<draw::Point>> Contours(const draw::Glyphs::Glyph& glyph, const Place& at,
                                               double flatness) {
  std::vector<std::vector<draw::Point>> contours;
  draw::Point last;
  for (const draw::Glyphs::Segment& segment : glyph.outline) {
    const draw::Point to = at(segment.to);
    if (segment.kind == draw::Glyphs::Segment::Move) {
      contours.push_back({to});
      last = to;
      continue;
    }
    if (contours.empty()) contours.push_back({last});
    int pieces = 1;
    draw::Point a, b;
    if (segment.kind == draw::Glyphs::Segment::Conic) {
      a = at(segment.a);
      const double stray = std::hypot(last.x - 2 * a.x + to.x, last.y - 2 * a.y + to.y) / 4.0;
      pieces = std::clamp(static_cast<int>(std::ceil(std::sqrt(stray / flatness))), 1, 64);
    } else if (segment.kind == draw::Glyphs::Segment::Cubic) {
      a = at(segment.a);
      b = at(segment.b);
      const double stray = 0.75 * std::max(std::hypot(last.x - 2 * a.x + b.x, last.y - 2 * a.y + b.y),
                                           std::hypot(a.x - 2 * b.x + to.x, a.y - 2 * b.y + to.y));
      pieces = std::clamp(static_cast<int>(std::ceil(std::sqrt(stray / flatness))), 1, 64);
    }
    const draw::Point from = last;
    for (int k = 1; k <= pieces; ++k) {
      const double t = static_cast<double>(k) / pieces, r = 1.0 - t;
      draw::Point p = to;
      if (k < pieces && segment.kind == draw::Glyphs::Segment::Conic) {
        p = {r * r * from.x + 2 * r * t * a.x + t * t * to.x, r * r * from.y + 2 * r * t * a.y + t * t * to.y};
      } else if (k < pieces && segment.kind == draw::Glyphs::Segment::Cubic) {
        p = {r * r * r * from.x + 3 * r * r * t * a.x + 3 * r * t * t * b.x + t * t * t * to.x,
             r * r * r * from.y + 3 * r * r * t * a.y + 3 * r * t * t * b.y + t * t * t * to.y};
      }
      contours.back().push_back(p);
      last = p;
    }
  }
  return contours;
}

bool Inside(draw::Point p, std::span<const draw::Point> ring) {
  bool inside = false;
  for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
    const draw::Point a = ring[i], b = ring[j];
    if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y)) inside = !inside;
  }
  return inside;
}

void Unclosed(std::vector<draw::Point>& ring) {
  if (ring.size() > 1 && ring.back() == ring.front()) ring.pop_back();
}

// A hole joined to the outline around it by a cut-in: from the hole's
// rightmost point straight to the right to the first edge it meets, around
// the hole and back the same way, so that one region holds the letter and
// clears nothing under it. Holes are joined from the rightmost on; those
// not yet joined lie left of the cut, which thus crosses none. False where
// the cut meets no edge (a hole not inside the outline).
bool CutIn(std::vector<draw::Point>& outline, std::vector<draw::Point> hole) {
  Unclosed(hole);
  if (hole.size() < 3) return true;
  const std::size_t h = static_cast<std::size_t>(
      std::max_element(hole.begin(), hole.end(), [](draw::Point a, draw::Point b) { return a.x < b.x; }) -
      hole.begin());
  const draw::Point from = hole[h];
  std::size_t edge = outline.size();
  double nearest = 0.0;
  for (std::size_t i = 0; i < outline.size(); ++i) {
    const draw::Point a = outline[i], b = outline[(i + 1) % outline.size()];
    if ((a.y > from.y) == (b.y > from.y)) continue;
    const double x = a.x + (from.y - a.y) * (b.x - a.x) / (b.y - a.y);
    if (x >= from.x && (edge == outline.size() || x < nearest)) {
      edge = i;
      nearest = x;
    }
  }
  if (edge == outline.size()) return false;
  const draw::Point to{nearest, from.y};
  std::vector<draw::Point> joined(outline.begin(), outline.begin() + static_cast<std::ptrdiff_t>(edge) + 1);
  joined.push_back(to);
  for (std::size_t k = 0; k <= hole.size(); ++k) joined.push_back(hole[(h + k) % hole.size()]);
  joined.push_back(to);
  joined.insert(joined.end(), outline.begin() + static_cast<std::ptrdiff_t>(edge) + 1, outline.end());
  outline = std::move(joined);
  return true;
}

double RightMost(const std::vector<draw::Point>& ring) {
  double x = -HUGE_VAL;
  for (const draw::Point& p : ring) x = std::max(x, p.x);
  return x;
}

// A letter's regions: each outline with its holes cut in; a hole no outline
// takes is cleared after the letter's ink, which may clear what lies under it.
void Letter(LayerFile& file, std::vector<std::vector<draw::Point>> contours) {
  double largest = 0.0;
  for (const auto& contour : contours) {
    if (contour.size() >= 3 && std::abs(SignedArea(contour)) > std::abs(largest)) largest = SignedArea(contour);
  }
  // TrueType runs outlines one way and holes the other.
  std::vector<std::vector<draw::Point>> outlines, holes;
  for (auto& contour : contours) {
    if (contour.size() < 3 || SignedArea(contour) == 0.0) continue;
    ((SignedArea(contour) < 0) == (largest < 0) ? outlines : holes).push_back(std::move(contour));
  }
  std::vector<std::vector<std::size_t>> holesOf(outlines.size());
  std::vector<std::size_t> apart;
  for (std::size_t k = 0; k < holes.size(); ++k) {
    // The smallest outline around the hole's first point holds it.
    std::size_t holder = outlines.size();
    for (std::size_t o = 0; o < outlines.size(); ++o) {
      if (Inside(holes[k][0], outlines[o]) &&
          (holder == outlines.size() || std::abs(SignedArea(outlines[o])) < std::abs(SignedArea(outlines[holder]))))
        holder = o;
    }
    (holder == outlines.size() ? apart : holesOf[holder]).push_back(k);
  }
  for (std::size_t o = 0; o < outlines.size(); ++o) {
    std::vector<std::size_t>& mine = holesOf[o];
    std::sort(mine.begin(), mine.end(),
              [&](std::size_t a, std::size_t b) { return RightMost(holes[a]) > RightMost(holes[b]); });
    Unclosed(outlines[o]);
    for (const std::size_t k : mine) {
      if (!CutIn(outlines[o], holes[k])) apart.push_back(k);
    }
    file.Region(outlines[o], true);
  }
  for (const std::size_t k : apart) file.Region(holes[k], false);
}

}  // namespace

#endif

void GerberLayers::DrawTexts() {
#ifdef QUERNEL_GERBER_LETTERS
  if (!textFiles_.empty()) {
    const draw::Glyphs glyphs(texts_);
    std::size_t index = 0;
    for (const draw::Drawing::Shape& shape : texts_.Shapes()) {
      LayerFile& file = *textFiles_[index++];
      const draw::Text& text = texts_.TextAt(shape.first);
      if (!glyphs.Loaded() || !(text.height > 0.0) || !std::isfinite(text.height)) continue;
      // The face's units in millimetres, as the raster canvas places them.
      const double unit = text.height / draw::kCapitalHeight / glyphs.UnitsPerEm();
      const double angle = text.rotation * std::numbers::pi / 180.0;
      const double c = std::cos(angle), s = std::sin(angle);
      double pen = 0.0;
      for (std::size_t next = 0; next < text.characters.size();) {
        const draw::Glyphs::Glyph* glyph = glyphs.Find(draw::NextLetter(text.characters, next));
        if (!glyph) continue;
        const auto at = [&](draw::Point p) {
          const double u = (pen + p.x) * unit * text.widthFactor, v = p.y * unit;
          return draw::Point{text.at.x + u * c - v * s, text.at.y + u * s + v * c};
        };
        Letter(file, Contours(*glyph, at, kLetterFlatness));
        pen += glyph->advance;
      }
    }
  }
#endif
  texts_ = draw::Drawing();
  textFiles_.clear();
  heldLetters_ = 0;
}

bool GerberLayers::DrawsTexts() {
#ifdef QUERNEL_GERBER_LETTERS
  return true;
#else
  return false;
#endif
}

std::vector<std::string> GerberLayers::Finish() {
  DrawTexts();
  std::vector<std::string> layers;
  for (auto& [name, file] : files_) {
    file->Finish();
    layers.push_back(file->Layer());
  }
  return layers;
}

}  // namespace quernel::gerber

#include "draw/svg_canvas.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string_view>
#include <vector>

#include "draw/micrometres.h"
#include "draw/trigonometry.h"
#include "draw/utf8_text.h"
#include "dxf/number_text.h"

namespace quernel::draw {

namespace {

// The room a length's text has: a length that needs more (past 10^59) is
// no length of a plot's, and is written as 0.
constexpr std::size_t kLongestLength = 64;

// A length in millimetres to a thousandth, without trailing zeros: a
// micrometre is far below anything a plot holds. At `at`, with room for
// kLongestLength bytes; returns the end of it.
char* WriteLength(char* at, double value) {
  if (!std::isfinite(value)) value = 0.0;
  char* const end = WriteFixed(at, kLongestLength, value, 3);
  if (end == nullptr) {
    *at = '0';
    return at + 1;
  }
  char* last = end;
  while (last[-1] == '0') --last;
  if (last[-1] == '.') --last;
  if (last - at == 2 && at[0] == '-' && at[1] == '0') {
    at[0] = '0';
    return at + 1;
  }
  return last;
}

void AppendNumber(std::string& out, double value) {
  char text[kLongestLength];
  out.append(text, static_cast<std::size_t>(WriteLength(text, value) - text));
}

void AppendColour(std::string& out, Rgb c) {
  constexpr char kDigits[] = "0123456789abcdef";
  out += '#';
  for (const std::uint8_t part : {c.r, c.g, c.b}) {
    out += kDigits[part >> 4];
    out += kDigits[part & 15];
  }
}

// Whole characters only (a text may hold any bytes, or have been cut
// short), and none that XML has no place for.
void AppendEscapedSlowly(std::string& out, std::string_view bytes) {
  std::string wellFormed;
  if (!IsWellFormedUtf8(bytes)) {
    wellFormed = WellFormedUtf8(bytes);
    bytes = wellFormed;
  }
  // The bytes that stay as they are, appended a run at a time.
  const auto plain = [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x20 && b != 0xEF && c != '&' && c != '<' && c != '>' && c != '"';
  };
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::size_t run = i;
    while (run < bytes.size() && plain(bytes[run])) ++run;
    if (run > i) {
      out.append(bytes.substr(i, run - i));
      i = run;
      if (i == bytes.size()) break;
    }
    const char c = bytes[i];
    // U+FFFE and U+FFFF are no characters of XML.
    if (c == '\xEF' && i + 2 < bytes.size() && bytes[i + 1] == '\xBF' &&
        (bytes[i + 2] == '\xBE' || bytes[i + 2] == '\xBF')) {
      out += "\xEF\xBF\xBD";
      i += 2;
      continue;
    }
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        // XML has no place for control characters.
        out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
        break;
    }
  }
}

// The ASCII bytes that XML takes as they stand in a text.
constexpr std::array<bool, 128> MakePlainAscii() {
  std::array<bool, 128> plain{};
  for (int b = 0x20; b < 0x80; ++b) plain[static_cast<std::size_t>(b)] = b != '&' && b != '<' && b != '>' && b != '"';
  return plain;
}
constexpr std::array<bool, 128> kPlainAscii = MakePlainAscii();

// As AppendEscapedSlowly, in one pass where the text is ASCII and letters
// of two bytes (Latin, Cyrillic), as nearly every text is: from the first
// letter of any other length, or a byte that starts none, the rest goes
// the slow way.
void AppendEscaped(std::string& out, std::string_view bytes) {
  const std::size_t size = bytes.size();
  std::size_t run = 0, at = 0;
  while (at < size) {
    const auto b = static_cast<unsigned char>(bytes[at]);
    if (b < 0x80) {
      if (!kPlainAscii[b]) {
        out.append(bytes.substr(run, at - run));
        AppendEscapedSlowly(out, bytes.substr(at, 1));
        run = at + 1;
      }
      ++at;
    } else if (b >= 0xC2 && b <= 0xDF && at + 1 < size &&
               (static_cast<unsigned char>(bytes[at + 1]) & 0xC0) == 0x80) {
      at += 2;
    } else {
      break;
    }
  }
  out.append(bytes.substr(run, at - run));
  if (at < size) AppendEscapedSlowly(out, bytes.substr(at));
}

class SvgCanvas final : public Canvas {
 public:
  explicit SvgCanvas(std::string& out) : out_(out) {}

  void Fill(std::span<const std::span<const Point>> rings, Rgb colour) override {
    out_ += "<path fill=\"";
    AppendColour(out_, colour);
    out_ += "\" d=\"";
    // Each ring after the first starts from where the one before started.
    bool follows = false;
    for (const auto& ring : rings) follows = Points(ring, true, follows);
    out_ += "\"/>\n";
  }

  // The bands as arcs of their circles, the other rings as they are: one
  // path, filled by the same nonzero rule.
  void FillBands(std::span<const std::span<const Point>> rings, std::span<const BandRings> bands,
                 Rgb colour) override {
    out_ += "<path fill=\"";
    AppendColour(out_, colour);
    out_ += "\" d=\"";
    std::size_t next = 0;
    for (std::size_t k = 0; k < rings.size(); ++k) {
      if (next < bands.size() && bands[next].first == k) {
        BandOutline(bands[next].band);
        k += std::max<std::size_t>(bands[next].count, 1) - 1;
        ++next;
      } else {
        Points(rings[k], true);
      }
    }
    out_ += "\"/>\n";
  }

  void Hairline(std::span<const Point> points, bool closed, Rgb colour) override {
    Stroke("path", colour);
    out_ += " d=\"";
    Points(points, closed);
    out_ += "\"/>\n";
  }

  void Circle(Point centre, double radius, double, Rgb colour) override {
    // A circle too small to write is a dot, as its polygon would be.
    if (!(std::abs(radius) >= kSmallestRadius)) {
      const Point dot[1] = {centre};
      Hairline(dot, false, colour);
      return;
    }
    Stroke("circle", colour);
    out_ += " cx=\"";
    AppendNumber(out_, centre.x);
    out_ += "\" cy=\"";
    AppendNumber(out_, centre.y);
    out_ += "\" r=\"";
    AppendNumber(out_, std::abs(radius));
    out_ += "\"/>\n";
  }

  void HairlinePath(std::span<const PathVertex> path, bool closed, double, Rgb colour) override {
    Stroke("path", colour);
    out_ += " d=\"";
    for (std::size_t i = 0; i < path.size(); ++i) {
      const Point at = path[i].at;
      if (i == 0) {
        Command('M', at);
        continue;
      }
      Arc arc;
      if (!ArcOfBulge(path[i - 1].at.x, path[i - 1].at.y, at.x, at.y, path[i - 1].bulge, arc) ||
          !(arc.radius >= kSmallestRadius)) {
        Command('L', at);
        continue;
      }
      // In pieces of at most a quarter turn: never a large arc, and no arc
      // whose ends meet once written to a thousandth.
      const int pieces =
          std::clamp(static_cast<int>(std::ceil(std::abs(arc.sweep) / (std::numbers::pi / 2) - 1e-9)), 1, 4);
      for (int k = 1; k <= pieces; ++k) {
        const double angle = arc.start + arc.sweep * k / pieces;
        const Point end =
            k == pieces ? at : Point{arc.cx + arc.radius * Cos(angle), arc.cy + arc.radius * Sin(angle)};
        out_ += 'A';
        AppendNumber(out_, arc.radius);
        out_ += ' ';
        AppendNumber(out_, arc.radius);
        // Counterclockwise in the drawing's y-up units is the positive
        // direction of the sweep flag there.
        out_ += arc.sweep > 0.0 ? " 0 0 1 " : " 0 0 0 ";
        AppendNumber(out_, end.x);
        out_ += ' ';
        AppendNumber(out_, end.y);
      }
    }
    if (path.size() == 1) out_ += "h0";
    if (closed) out_ += 'Z';
    out_ += "\"/>\n";
  }

  void DrawText(const Text& text, Rgb colour) override {
    // The group turns y upwards; the text turns it back for its letters.
    out_ += "<text fill=\"";
    AppendColour(out_, colour);
    out_ += "\" font-size=\"";
    AppendNumber(out_, text.height / kCapitalHeight);
    out_ += "\" transform=\"translate(";
    AppendNumber(out_, text.at.x);
    out_ += ' ';
    AppendNumber(out_, text.at.y);
    out_ += ')';
    if (text.rotation != 0.0) {
      out_ += " rotate(";
      AppendNumber(out_, text.rotation);
      out_ += ')';
    }
    out_ += " scale(";
    AppendNumber(out_, text.widthFactor);
    out_ += " -1)\">";
    AppendEscaped(out_, text.characters);
    out_ += "</text>\n";
  }

 private:
  // A ring as the fewest bytes that draw it: its first point, then each
  // one from the point before (l), in whole micrometres, so that the sums a
  // reader makes land on the rounded points themselves and never drift.
  // With follows, the first point is written from the start of the ring
  // before (m). Returns whether the next ring may follow this one.
  bool Points(std::span<const Point> points, bool closed, bool follows = false) {
    if (points.empty()) return follows;
    micrometres_.resize(2 * points.size());
    std::int64_t* const units = micrometres_.data();
    for (std::size_t k = 0; k < points.size(); ++k) {
      if (!ToMicrometres(points[k].x, units[2 * k]) || !ToMicrometres(points[k].y, units[2 * k + 1])) {
        AbsolutePoints(points, closed);
        return false;
      }
    }
    // The ring's text gathered a few kilobytes at a time: a point takes
    // two numbers, a separator and a command at most.
    constexpr std::size_t kPointRoom = 2 * kLongestMicrometresText + 2;
    char text[4096];
    char* const full = text + sizeof text - kPointRoom;
    char* at = text;
    bool pointBefore = false;
    // A number, after a separator where it would otherwise be read as part
    // of the number before.
    const auto number = [&](std::int64_t value) {
      *at = ' ';
      at += StartsApart(value, pointBefore) ? 0 : 1;
      at = WriteMillimetres(at, value, false);
      pointBefore = value % 1000 != 0;
    };
    if (follows) {
      *at++ = 'm';
      at = WriteMillimetres(at, units[0] - start_[0], false);
      pointBefore = (units[0] - start_[0]) % 1000 != 0;
      number(units[1] - start_[1]);
    } else {
      *at++ = 'M';
      at = WriteMillimetres(at, units[0], false);
      pointBefore = units[0] % 1000 != 0;
      number(units[1]);
    }
    start_[0] = units[0];
    start_[1] = units[1];
    for (std::size_t k = 1; k < points.size(); ++k) {
      if (at > full) {
        out_.append(text, static_cast<std::size_t>(at - text));
        at = text;
      }
      const std::int64_t dx = units[2 * k] - units[2 * k - 2];
      if (k == 1) {
        *at++ = 'l';
        at = WriteMillimetres(at, dx, false);
        pointBefore = dx % 1000 != 0;
      } else {
        number(dx);
      }
      number(units[2 * k + 1] - units[2 * k - 1]);
    }
    out_.append(text, static_cast<std::size_t>(at - text));
    if (points.size() == 1) {
      // A line of one point is a dot where it stands.
      out_ += "h0";
    }
    if (closed) out_ += 'Z';
    return closed;
  }

  // Whether a number needs no separator from the one before: it starts
  // with its sign, or with its point where the one before has a point.
  static bool StartsApart(std::int64_t micrometres, bool pointBefore) {
    return (micrometres < 0) | (pointBefore & (micrometres < 1000) & (micrometres % 1000 != 0));
  }

  // Points past the reach of micrometres, each written where it stands.
  void AbsolutePoints(std::span<const Point> points, bool closed) {
    char text[2 * kLongestLength + 2];
    char command = 'M';
    for (const Point& p : points) {
      char* at = text;
      *at++ = command;
      at = WriteLength(at, p.x);
      *at++ = ' ';
      at = WriteLength(at, p.y);
      out_.append(text, static_cast<std::size_t>(at - text));
      command = 'L';
    }
    if (points.size() == 1) out_ += "h0";
    if (closed) out_ += 'Z';
  }

  void BandOutline(const Band& band) {
    const auto at = [&band](double radius, double angle) {
      return Point{band.centre.x + radius * Cos(angle), band.centre.y + radius * Sin(angle)};
    };
    if (band.WholeTurn()) {
      // A ring: its outer circle one way, its inner one the other.
      const double radii[2] = {band.forward, band.back};
      for (int k = 0; k < 2; ++k) {
        if (!(std::abs(radii[k]) >= kSmallestRadius)) continue;
        const Point start = at(radii[k], band.start);
        Command('M', start);
        SideArcs(band.centre, radii[k], band.start, k == 0 ? band.sweep : -band.sweep, start);
        out_ += 'Z';
      }
      return;
    }
    const double end = band.start + band.sweep;
    Command('M', at(band.forward, band.start));
    SideArcs(band.centre, band.forward, band.start, band.sweep, at(band.forward, end));
    Command('L', at(band.back, end));
    SideArcs(band.centre, band.back, end, -band.sweep, at(band.back, band.start));
    out_ += 'Z';
  }

  // From the pen, which stands at angle from on the circle of radius |radius|
  // (a side past the centre has a negative one), through sweep to end.
  void SideArcs(Point centre, double radius, double from, double sweep, Point end) {
    if (!(std::abs(radius) >= kSmallestRadius)) {
      Command('L', end);
      return;
    }
    // In pieces of at most a quarter turn, as hairlines' arcs.
    const int pieces =
        std::clamp(static_cast<int>(std::ceil(std::abs(sweep) / (std::numbers::pi / 2) - 1e-9)), 1, 4);
    for (int k = 1; k <= pieces; ++k) {
      const double angle = from + sweep * k / pieces;
      const Point to =
          k == pieces ? end : Point{centre.x + radius * Cos(angle), centre.y + radius * Sin(angle)};
      out_ += 'A';
      AppendNumber(out_, std::abs(radius));
      out_ += ' ';
      AppendNumber(out_, std::abs(radius));
      out_ += sweep > 0.0 ? " 0 0 1 " : " 0 0 0 ";
      AppendNumber(out_, to.x);
      out_ += ' ';
      AppendNumber(out_, to.y);
    }
  }

  // Below half a thousandth a radius is written as none.
  static constexpr double kSmallestRadius = 0.0005;

  // An element that strokes a hairline, up to where its geometry follows.
  void Stroke(const char* element, Rgb colour) {
    out_ += '<';
    out_ += element;
    out_ += " fill=\"none\" stroke=\"";
    AppendColour(out_, colour);
    // A pixel of the device wide, however far it is zoomed or printed.
    out_ +=
        "\" stroke-width=\"1\" vector-effect=\"non-scaling-stroke\" stroke-linejoin=\"round\" "
        "stroke-linecap=\"round\"";
  }

  void Command(char command, Point p) {
    out_ += command;
    AppendNumber(out_, p.x);
    out_ += ' ';
    AppendNumber(out_, p.y);
  }

  std::string& out_;
  std::vector<std::int64_t> micrometres_;
  std::int64_t start_[2] = {0, 0};
};

}  // namespace

namespace {

// What SvgWriter hands on at once.
constexpr std::size_t kSvgPiece = std::size_t{256} << 10;

void AppendHead(std::string& out, const Box& view, Paper paper) {
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"";
  AppendNumber(out, view.Width());
  out += "mm\" height=\"";
  AppendNumber(out, view.Height());
  out += "mm\" viewBox=\"0 0 ";
  AppendNumber(out, view.Width());
  out += ' ';
  AppendNumber(out, view.Height());
  out += "\">\n<rect width=\"100%\" height=\"100%\" fill=\"";
  AppendColour(out, PaperColour(paper));
  out += "\"/>\n<g font-family=\"";
  out += kTextFaces;
  out += "\" xml:space=\"preserve\" transform=\"matrix(1 0 0 -1 ";
  AppendNumber(out, -view.minX);
  out += ' ';
  AppendNumber(out, view.maxY);
  out += ")\">\n";
}

constexpr std::string_view kTail = "</g>\n</svg>\n";

}  // namespace

std::string SvgPicture(const Drawing& drawing, const SvgOptions& options) {
  const Box view = ViewBox(drawing);
  std::string out;
  out.reserve(4096 + drawing.Size() * 12);
  AppendHead(out, view, options.paper);
  SvgCanvas canvas(out);
  Paint(drawing, canvas, options.paper);
  out += kTail;
  return out;
}

SvgWriter::SvgWriter(const Box& view, const SvgOptions& options, PictureSink sink)
    : sink_(std::move(sink)), paper_(options.paper) {
  out_.reserve(kSvgPiece + 4096);
  AppendHead(out_, view, paper_);
  canvas_ = std::make_unique<SvgCanvas>(out_);
}

SvgWriter::~SvgWriter() = default;

void SvgWriter::Paint(const Drawing& part) {
  std::vector<std::uint32_t> one(1);
  // Shape by shape, so that the text waiting to be handed on stays a piece.
  for (std::uint32_t s = 0; s < part.Shapes().size(); ++s) {
    one[0] = s;
    PaintShapes(part, one, *canvas_, paper_);
    if (out_.size() >= kSvgPiece) Hand();
  }
}

void SvgWriter::Finish() {
  out_ += kTail;
  Hand();
}

void SvgWriter::Hand() {
  sink_(out_);
  out_.clear();
}

}  // namespace quernel::draw

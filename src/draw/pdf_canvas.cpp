#include "draw/pdf_canvas.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "draw/literal_deflate.h"
#include "draw/micrometres.h"
#include "draw/raster_canvas.h"
#include "draw/utf8_text.h"
#include "dxf/number_text.h"

namespace quernel::draw {

namespace {

constexpr double kPointsPerMillimetre = 72.0 / 25.4;
constexpr double kA0Long = 1189.0;
constexpr double kA0Short = 841.0;
// A hairline is a tenth of a millimetre on the page, at whatever scale the
// page has: PDF's own thinnest line (a width of 0) is a pixel of the device,
// which a printer of 1200 dots an inch all but loses.
constexpr double kHairline = 0.1;
// The content text compressed at once, a block of its own code.
constexpr std::size_t kPiece = std::size_t{64} << 10;
// A glyph's units: a thousand to the em, as the font's matrix says.
constexpr double kGlyphUnits = 1000.0;
// Letters of one string: readers take strings of 65,535 bytes at most.
constexpr std::size_t kLettersInString = 4096;
// No number the page writes is larger: a drawing's millimetres stay far below.
constexpr double kLargestNumber = 1e9;

// value with at most `decimals` digits after the point (0 to 6), trailing
// zeros left out: the digits are bounded, and a reader of any locale reads it.
void AppendNumber(std::string& out, double value, int decimals) {
  static constexpr double kPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
  if (!(std::fabs(value) <= kLargestNumber)) value = std::isnan(value) ? 0.0 : std::copysign(kLargestNumber, value);
  const double scaled = value * kPowers[decimals];
  // Rounded half away from zero; below 2^63 by the bound.
  const auto units = static_cast<std::int64_t>(scaled < 0.0 ? scaled - 0.5 : scaled + 0.5);
  if (units == 0) {
    out += '0';
    return;
  }
  char text[32];
  char* const end = text + sizeof text;
  char* at = end;
  auto magnitude = static_cast<std::uint64_t>(units < 0 ? -units : units);
  int places = decimals;
  while (places > 0 && magnitude % 10 == 0) {
    magnitude /= 10;
    --places;
  }
  for (int k = 0; k < places; ++k) {
    *--at = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  }
  if (places > 0) *--at = '.';
  do {
    *--at = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (units < 0) *--at = '-';
  out.append(at, static_cast<std::size_t>(end - at));
}

void AppendInteger(std::string& out, std::uint64_t value) {
  char digits[24];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0) out += digits[--count];
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

void AppendHex(std::string& out, std::uint32_t value, int digits) {
  for (int k = digits - 1; k >= 0; --k) out += kHexDigits[(value >> (4 * k)) & 15];
}

// A letter as UTF-16BE in hexadecimal: a pair of surrogates past U+FFFF.
void AppendUtf16(std::string& out, char32_t letter) {
  if (letter < 0x10000) {
    AppendHex(out, letter, 4);
    return;
  }
  const std::uint32_t v = letter - 0x10000;
  AppendHex(out, 0xD800 + (v >> 10), 4);
  AppendHex(out, 0xDC00 + (v & 0x3FF), 4);
}

// Where the file's bytes go: counted, for the offsets of its objects.
class Output {
 public:
  explicit Output(PictureSink sink) : sink_(std::move(sink)) {}
  void Write(std::string_view bytes) {
    if (bytes.empty()) return;
    sink_(bytes);
    written_ += bytes.size();
  }
  std::uint64_t Written() const { return written_; }

 private:
  PictureSink sink_;
  std::uint64_t written_ = 0;
};

// The page's content, compressed a piece at a time into the output: its
// numbers take most of the file, and a code for the bytes of each piece
// packs them to about half (zlib's quickest level: a third) in a fraction
// of the time.
class Content {
 public:
  explicit Content(Output& out) : out_(out) {
    text_.reserve(kPiece + 4096);
    packed_.reserve(kPiece + 4096);
  }
  Content(const Content&) = delete;
  Content& operator=(const Content&) = delete;

  std::string& Text() { return text_; }
  // Packs the text once a piece of it is waiting.
  void Check() {
    if (text_.size() >= kPiece) Pack();
  }
  // Packs what is left and ends the stream; the bytes the stream took.
  std::uint64_t Finish() {
    Pack();
    deflate_.Finish(packed_);
    Write();
    return written_;
  }

 private:
  void Pack() {
    deflate_.Block(text_, packed_);
    text_.clear();
    Write();
  }
  void Write() {
    out_.Write(packed_);
    written_ += packed_.size();
    packed_.clear();
  }

  Output& out_;
  LiteralDeflate deflate_;
  std::string text_;
  std::string packed_;
  std::uint64_t written_ = 0;
};

// A small stream compressed whole.
std::string Packed(std::string_view text) {
  uLongf size = compressBound(static_cast<uLong>(text.size()));
  std::string packed(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
                static_cast<uLong>(text.size()), Z_BEST_COMPRESSION) != Z_OK) {
    throw std::runtime_error("PDF: zlib failed");
  }
  packed.resize(size);
  return packed;
}

// Path operators of points in a unit of `decimals` places: the content's
// millimetres from its origin, or a glyph's units.
class PathText {
 public:
  PathText(std::string& out, int decimals, Point origin = {}) : out_(out), decimals_(decimals), origin_(origin) {}
  void MoveTo(Point p) { Operator(p, " m\n"); }
  void LineTo(Point p) { Operator(p, " l\n"); }
  void CurveTo(Point a, Point b, Point to) {
    Pair(a);
    out_ += ' ';
    Pair(b);
    out_ += ' ';
    Operator(to, " c\n");
  }
  void Close() { out_ += "h\n"; }
  // A line to p written at `at` (room for 2 * kLongestMicrometresText + 8
  // bytes), moving it on; false where p is past what Units takes.
  bool WriteLine(Point p, char*& at) const {
    std::int64_t x = 0, y = 0;
    if (!Units(p, x, y)) return false;
    at = WriteMillimetres(at, x, false);
    *at++ = ' ';
    at = WriteMillimetres(at, y, false);
    std::memcpy(at, " l\n", 3);
    at += 3;
    return true;
  }

 private:
  // The content's lengths in thousandths from the origin, made as the SVG's
  // are; false where they are no content's (a glyph's) or past what
  // AppendNumber writes (it holds a number to kLargestNumber).
  bool Units(Point p, std::int64_t& x, std::int64_t& y) const {
    return decimals_ == 3 && ToMicrometres(p.x - origin_.x, x) && ToMicrometres(p.y - origin_.y, y) &&
           std::abs(x) <= kLargestUnits && std::abs(y) <= kLargestUnits;
  }
  void Pair(Point p) {
    std::int64_t x = 0, y = 0;
    if (Units(p, x, y)) {
      char text[2 * kLongestMicrometresText + 2];
      char* at = WriteMillimetres(text, x, false);
      *at++ = ' ';
      at = WriteMillimetres(at, y, false);
      out_.append(text, static_cast<std::size_t>(at - text));
      return;
    }
    AppendNumber(out_, p.x - origin_.x, decimals_);
    out_ += ' ';
    AppendNumber(out_, p.y - origin_.y, decimals_);
  }
  static constexpr std::int64_t kLargestUnits = static_cast<std::int64_t>(kLargestNumber * 1000);
  void Operator(Point p, std::string_view op) {
    std::int64_t x = 0, y = 0;
    if (Units(p, x, y)) {
      // The pair and its operator made whole, then appended at once.
      char text[2 * kLongestMicrometresText + 8];
      char* at = WriteMillimetres(text, x, false);
      *at++ = ' ';
      at = WriteMillimetres(at, y, false);
      std::memcpy(at, op.data(), op.size());
      at += op.size();
      out_.append(text, static_cast<std::size_t>(at - text));
      return;
    }
    Pair(p);
    out_ += op;
  }
  std::string& out_;
  int decimals_;
  Point origin_;
};

// The letters the texts used so far, each a glyph of the page's own fonts:
// 256 to a font, in the order they first appear.
class Letters {
 public:
  struct Letter {
    char32_t code;
    double width;      // glyph units
    Box box;           // glyph units
    std::string proc;  // the glyph's drawing
  };

  // The font and code (font * 256 + code) of a letter, its glyph added the
  // first time. Letters the face has no glyph for share one, which stands
  // for U+FFFD: what is kept is bounded by the face, whatever the texts hold.
  std::uint32_t Place(char32_t code, const Glyphs::Glyph& glyph, double unitsPerEm) {
    if (glyph.index == 0) {
      if (!missing_) {
        missing_ = static_cast<std::uint32_t>(letters_.size());
        letters_.push_back(Made(0xFFFD, glyph, kGlyphUnits / unitsPerEm));
      }
      return *missing_;
    }
    auto [found, added] = places_.try_emplace(code, static_cast<std::uint32_t>(letters_.size()));
    if (added) letters_.push_back(Made(code, glyph, kGlyphUnits / unitsPerEm));
    return found->second;
  }
  const std::vector<Letter>& All() const { return letters_; }

 private:
  // The glyph's outline in glyph units, filled as a letter of its colour (d0:
  // the glyph takes the colour it is shown in).
  static Letter Made(char32_t code, const Glyphs::Glyph& glyph, double factor) {
    Letter letter{code, glyph.advance * factor, {}, {}};
    std::string& proc = letter.proc;
    AppendNumber(proc, letter.width, 1);
    proc += " 0 d0\n";
    if (glyph.outline.empty()) return letter;
    letter.box = {glyph.box.minX * factor, glyph.box.minY * factor, glyph.box.maxX * factor,
                  glyph.box.maxY * factor};
    PathText path(proc, 1);
    const auto scaled = [factor](Point p) { return Point{p.x * factor, p.y * factor}; };
    Point last;
    bool open = false;
    for (const Glyphs::Segment& segment : glyph.outline) {
      const Point to = scaled(segment.to);
      switch (segment.kind) {
        case Glyphs::Segment::Move:
          if (open) path.Close();
          path.MoveTo(to);
          open = true;
          break;
        case Glyphs::Segment::Line:
          path.LineTo(to);
          break;
        case Glyphs::Segment::Conic: {
          // The quadratic curve as the cubic that is the same curve.
          const Point c = scaled(segment.a);
          path.CurveTo({last.x + 2.0 / 3.0 * (c.x - last.x), last.y + 2.0 / 3.0 * (c.y - last.y)},
                       {to.x + 2.0 / 3.0 * (c.x - to.x), to.y + 2.0 / 3.0 * (c.y - to.y)}, to);
          break;
        }
        case Glyphs::Segment::Cubic:
          path.CurveTo(scaled(segment.a), scaled(segment.b), to);
          break;
      }
      last = to;
    }
    if (open) path.Close();
    proc += "f\n";
    return letter;
  }

  std::unordered_map<char32_t, std::uint32_t> places_;
  std::vector<Letter> letters_;
  std::optional<std::uint32_t> missing_;
};

// A traced circle or arc into the content's path operators.
class Traced final : public CubicPath {
 public:
  Traced(PathText& path, Content& content) : path_(path), content_(content) {}
  void MoveTo(Point to) override { path_.MoveTo(to); }
  void LineTo(Point to) override {
    path_.LineTo(to);
    content_.Check();
  }
  void CurveTo(Point control1, Point control2, Point to) override {
    path_.CurveTo(control1, control2, to);
    content_.Check();
  }
  void Close() override { path_.Close(); }

 private:
  PathText& path_;
  Content& content_;
};

// Below a thousandth of a millimetre (the content's last decimal) a circle is a dot.
constexpr double kSmallestRadius = 0.0005;

// Every path goes through path_ (MoveTo, LineTo, CurveTo, Close): a shape of
// Bezier segments, a circle or an arc, is its control points handed to CurveTo.
class PdfCanvas final : public Canvas {
 public:
  PdfCanvas(Content& content, Point origin, Letters& letters)
      : content_(content), out_(content.Text()), path_(out_, 3, origin), origin_(origin), letters_(letters) {}

  // The letters of the part about to be painted, added to glyphs only once
  // a letter is met whose place is not known yet: where every letter of a
  // part was met before, its texts are not read twice.
  void SetPart(const Drawing& part, Glyphs& glyphs) {
    part_ = &part;
    glyphs_ = &glyphs;
    partIncluded_ = false;
  }
  // The colour the paper was filled in.
  void PaperFilled(Rgb paper) { fill_ = paper; }

  void Fill(std::span<const std::span<const Point>> rings, Rgb colour) override {
    bool any = false;
    for (const auto& ring : rings) {
      if (ring.empty()) continue;
      if (!any) Colour(colour, fill_, " rg\n");
      any = true;
      // No h: filling closes each ring.
      Points(ring);
    }
    if (any) End("f\n");
  }

  // The bands as the cubic pieces of their sides, the other rings as they are.
  void FillBands(std::span<const std::span<const Point>> rings, std::span<const BandRings> bands,
                 Rgb colour) override {
    if (rings.empty()) return;
    Colour(colour, fill_, " rg\n");
    std::size_t next = 0;
    for (std::size_t k = 0; k < rings.size(); ++k) {
      if (next < bands.size() && bands[next].first == k) {
        Traced traced(path_, content_);
        TraceBand(bands[next].band, traced);
        k += std::max<std::size_t>(bands[next].count, 1) - 1;
        ++next;
      } else if (!rings[k].empty()) {
        Points(rings[k]);
        path_.Close();
      }
    }
    End("f\n");
  }

  void Hairline(std::span<const Point> points, bool closed, Rgb colour) override {
    if (points.empty()) return;
    Colour(colour, stroke_, " RG\n");
    Points(points);
    // A line of one point is a dot where it stands: round caps draw it.
    if (points.size() == 1) path_.LineTo(points[0]);
    if (closed) path_.Close();
    End("S\n");
  }

  // Circles and arcs as the cubic pieces PDF paths are made of: true at any zoom.
  void Circle(Point centre, double radius, double /*tolerance*/, Rgb colour) override {
    Colour(colour, stroke_, " RG\n");
    if (std::fabs(radius) < kSmallestRadius) {
      path_.MoveTo(centre);
      path_.LineTo(centre);  // a dot, as a line of one point is
    } else {
      Traced traced(path_, content_);
      TraceCircle(centre, radius, traced);
    }
    End("S\n");
  }

  void HairlinePath(std::span<const PathVertex> path, bool closed, double /*tolerance*/, Rgb colour) override {
    if (path.empty()) return;
    Colour(colour, stroke_, " RG\n");
    Traced traced(path_, content_);
    TracePath(path, closed, traced);
    if (path.size() == 1) path_.LineTo(path[0].at);
    End("S\n");
  }

  void DrawText(const Text& text, Rgb colour) override {
    if (!glyphs_) return;
    if (!glyphs_->Loaded()) IncludePart();  // the face is read with the first letters
    if (!glyphs_->Loaded() || !(text.height > 0.0) || !std::isfinite(text.height)) return;
    const double em = text.height / kCapitalHeight;
    const double angle = text.rotation * std::numbers::pi / 180.0;
    const double c = std::cos(angle), s = std::sin(angle);
    const double matrix[6] = {text.widthFactor * em * c, text.widthFactor * em * s, -em * s, em * c,
                              text.at.x - origin_.x, text.at.y - origin_.y};
    for (const double m : matrix) {
      if (!std::isfinite(m) || std::fabs(m) > kLargestNumber) return;
    }
    // Whole characters only: a text may hold any bytes, or have been cut
    // short. Letters of one byte or two (Latin, Cyrillic) are read here; from
    // the first byte of any other kind, the rest is made well-formed and
    // read by NextLetter.
    std::string wellFormed;
    std::string_view characters = text.characters;
    bool checked = false;
    bool begun = false;
    std::uint32_t font = 0;
    std::size_t inString = 0;
    // The hexadecimal codes of the letters, gathered and appended together.
    char codes[1024];
    std::size_t held = 0;
    const auto handOn = [&] {
      out_.append(codes, held);
      held = 0;
    };
    for (std::size_t at = 0; at < characters.size();) {
      const auto lead = static_cast<unsigned char>(characters[at]);
      char32_t letter = lead;
      if (checked) {
        letter = NextLetter(characters, at);
      } else if (lead < 0x80) {
        ++at;
      } else if (lead >= 0xC2 && lead <= 0xDF && at + 1 < characters.size() &&
                 (static_cast<unsigned char>(characters[at + 1]) & 0xC0) == 0x80) {
        letter = (lead & 0x1Fu) << 6 | (static_cast<unsigned char>(characters[at + 1]) & 0x3Fu);
        at += 2;
      } else {
        // What came before was whole characters: the rest stands on its own.
        wellFormed = WellFormedUtf8(characters.substr(at));
        characters = wellFormed;
        at = 0;
        checked = true;
        continue;
      }
      // A letter's place is found once: texts repeat their letters.
      std::uint32_t place = letter < kKnownPlaces ? knownPlaces_[letter] : 0;
      if (place != 0) {
        --place;
      } else {
        IncludePart();
        const Glyphs::Glyph* glyph = glyphs_->Find(letter);
        if (!glyph) continue;
        place = letters_.Place(letter, *glyph, glyphs_->UnitsPerEm());
        if (letter < kKnownPlaces) knownPlaces_[letter] = place + 1;
      }
      if (!begun || place / 256 != font || inString == kLettersInString) handOn();
      if (!begun) {
        Colour(colour, fill_, " rg\n");
        out_ += "BT\n";
        for (const double m : matrix) {
          AppendNumber(out_, m, 4);
          out_ += ' ';
        }
        out_ += "Tm\n";
      }
      if (!begun || place / 256 != font || inString == kLettersInString) {
        if (begun) out_ += "> Tj\n";
        if (!begun || place / 256 != font) {
          font = place / 256;
          out_ += "/F";
          AppendInteger(out_, font);
          out_ += " 1 Tf\n";
        }
        out_ += '<';
        inString = 0;
        begun = true;
      }
      codes[held++] = kHexDigits[place / 16 % 16];
      codes[held++] = kHexDigits[place % 16];
      ++inString;
      if (held == sizeof codes) {
        handOn();
        content_.Check();
      }
    }
    handOn();
    if (begun) End("> Tj\nET\n");
  }

 private:
  void Points(std::span<const Point> points) {
    path_.MoveTo(points[0]);
    // The lines gathered a few kilobytes at a time.
    char text[4096];
    constexpr std::size_t kLineRoom = 2 * kLongestMicrometresText + 8;
    char* const full = text + sizeof text - kLineRoom;
    char* at = text;
    for (std::size_t k = 1; k < points.size(); ++k) {
      if (!path_.WriteLine(points[k], at)) {
        out_.append(text, static_cast<std::size_t>(at - text));
        at = text;
        path_.LineTo(points[k]);
      } else if (at > full) {
        out_.append(text, static_cast<std::size_t>(at - text));
        at = text;
        content_.Check();
      }
    }
    out_.append(text, static_cast<std::size_t>(at - text));
    content_.Check();
  }

  void End(std::string_view op) {
    out_ += op;
    content_.Check();
  }

  // A colour change, left out where the colour is the one in use.
  void Colour(Rgb colour, std::optional<Rgb>& current, std::string_view op) {
    if (current == colour) return;
    current = colour;
    for (const std::uint8_t part : {colour.r, colour.g, colour.b}) {
      AppendNumber(out_, part / 255.0, 3);
      out_ += ' ';
    }
    out_.pop_back();
    out_ += op;
  }

  // The letters below this whose place is known keep it here, plus one.
  static constexpr char32_t kKnownPlaces = 0x3000;

  Content& content_;
  std::string& out_;
  PathText path_;
  Point origin_;
  Letters& letters_;
  std::vector<std::uint32_t> knownPlaces_ = std::vector<std::uint32_t>(kKnownPlaces, 0);
  void IncludePart() {
    if (partIncluded_) return;
    glyphs_->Include(*part_);
    partIncluded_ = true;
  }

  const Drawing* part_ = nullptr;
  Glyphs* glyphs_ = nullptr;
  bool partIncluded_ = false;
  std::optional<Rgb> fill_;
  std::optional<Rgb> stroke_;
};

// The fixed objects, by number; the fonts and their glyphs follow.
enum Object : std::uint32_t {
  kCatalog = 1,
  kPages,
  kPageObject,
  kContents,
  kContentsLength,
  kResources,
  kInfo,
  kFirstFont
};

}  // namespace

double PdfScale(const Box& view) {
  double longer = std::max(view.Width(), view.Height());
  double shorter = std::min(view.Width(), view.Height());
  return std::min({1.0, kA0Long / longer, kA0Short / shorter});
}

std::string PdfTextString(std::string_view utf8) {
  std::string out;
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return c >= 0x20 && c <= 0x7E; })) {
    out += '(';
    for (const char c : utf8) {
      if (c == '(' || c == ')' || c == '\\') out += '\\';
      out += c;
    }
    out += ')';
    return out;
  }
  const std::string wellFormed = WellFormedUtf8(utf8);
  out += "<FEFF";
  for (std::size_t at = 0; at < wellFormed.size();) AppendUtf16(out, NextLetter(wellFormed, at));
  out += '>';
  return out;
}

struct PdfWriter::Page {
  Page(const Box& pageView, const PdfOptions& options, PictureSink sink)
      : out(std::move(sink)),
        view(pageView),
        scale(PdfScale(pageView)),
        paper(options.paper),
        title(options.title),
        content(out),
        canvas(content, {pageView.minX, pageView.minY}, letters) {}

  void Begin(std::uint32_t number) {
    if (offsets.size() <= number) offsets.resize(number + 1);
    offsets[number] = out.Written();
    std::string head;
    AppendInteger(head, number);
    head += " 0 obj\n";
    out.Write(head);
  }

  void Whole(std::uint32_t number, std::string_view body) {
    Begin(number);
    out.Write(body);
    out.Write("\nendobj\n");
  }

  void Stream(std::uint32_t number, std::string_view text) {
    const std::string packed = Packed(text);
    std::string head = "<< /Length ";
    AppendInteger(head, packed.size());
    head += " /Filter /FlateDecode >>\nstream\n";
    Begin(number);
    out.Write(head);
    out.Write(packed);
    out.Write("\nendstream\nendobj\n");
  }

  static std::string Reference(std::uint32_t number) {
    std::string text;
    AppendInteger(text, number);
    text += " 0 R";
    return text;
  }

  void Start() {
    // The binary bytes of the comment tell a transfer that the file is binary.
    out.Write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    Whole(kCatalog, "<< /Type /Catalog /Pages 2 0 R >>");
    Whole(kPages, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    const double perMillimetre = kPointsPerMillimetre * scale;
    std::string size;
    AppendNumber(size, view.Width() * perMillimetre, 3);
    size += ' ';
    AppendNumber(size, view.Height() * perMillimetre, 3);
    Whole(kPageObject, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + size +
                           "] /Contents 4 0 R /Resources 6 0 R >>");
    Begin(kContents);
    out.Write("<< /Length 5 0 R /Filter /FlateDecode >>\nstream\n");
    std::string& text = content.Text();
    const Rgb c = PaperColour(paper);
    for (const std::uint8_t part : {c.r, c.g, c.b}) {
      AppendNumber(text, part / 255.0, 3);
      text += ' ';
    }
    text += "rg\n0 0 " + size + " re\nf\n";
    canvas.PaperFilled(c);
    // The drawing's millimetres from the view's corner, y up as the page's.
    AppendNumber(text, perMillimetre, 6);
    text += " 0 0 ";
    AppendNumber(text, perMillimetre, 6);
    text += " 0 0 cm\n1 J 1 j\n";
    AppendNumber(text, kHairline / scale, 4);
    text += " w\n";
  }

  void Paint(const Drawing& part) {
    // The letters of all parts in one set: each is read from the face once.
    canvas.SetPart(part, glyphs);
    draw::Paint(part, canvas, paper);
  }

  void Finish() {
    const std::uint64_t length = content.Finish();
    out.Write("\nendstream\nendobj\n");
    std::string number;
    AppendInteger(number, length);
    Whole(kContentsLength, number);

    // The fonts' objects: each font, its map to Unicode, then its glyphs.
    const std::vector<Letters::Letter>& all = letters.All();
    const std::size_t fonts = (all.size() + 255) / 256;
    const auto fontObject = [&](std::size_t font) {
      return static_cast<std::uint32_t>(kFirstFont + font * 2 + std::min(all.size(), font * 256));
    };
    std::string resources = "<< /Font <<";
    for (std::size_t font = 0; font < fonts; ++font) {
      resources += " /F";
      AppendInteger(resources, font);
      resources += ' ' + Reference(fontObject(font));
    }
    resources += " >> >>";
    Whole(kResources, resources);

    // The scale as a reader says it: 1:1, or 1:2.5 for a drawing twice A0's size and more.
    const std::string ratio = "Scale 1:" + NumberText(std::round(1000.0 / scale) / 1000.0) + " (millimetres)";
    std::string info = "<< /Producer (Quernel) /Creator (Quernel) /Subject " + PdfTextString(ratio);
    if (!title.empty()) info += " /Title " + PdfTextString(title);
    info += " >>";
    Whole(kInfo, info);

    for (std::size_t font = 0; font < fonts; ++font) WriteFont(font, fontObject(font));

    const std::uint64_t xref = out.Written();
    std::string table = "xref\n0 ";
    AppendInteger(table, offsets.size());
    table += "\n0000000000 65535 f \n";
    for (std::size_t n = 1; n < offsets.size(); ++n) {
      std::string offset;
      AppendInteger(offset, offsets[n]);
      table.append(10 - std::min<std::size_t>(10, offset.size()), '0');
      table += offset;
      table += " 00000 n \n";
    }
    table += "trailer\n<< /Size ";
    AppendInteger(table, offsets.size());
    table += " /Root 1 0 R /Info 7 0 R >>\nstartxref\n";
    AppendInteger(table, xref);
    table += "\n%%EOF\n";
    out.Write(table);
  }

  // Font `font` of the page's letters as object `number`: a font of our own
  // glyphs (Type 3), its map to Unicode for search and copy as number + 1,
  // and its glyphs after.
  void WriteFont(std::size_t font, std::uint32_t number) {
    const std::vector<Letters::Letter>& all = letters.All();
    const std::size_t first = font * 256;
    const std::size_t count = std::min<std::size_t>(256, all.size() - first);
    Box box{INFINITY, INFINITY, -INFINITY, -INFINITY};
    std::string procs, names, widths;
    for (std::size_t k = 0; k < count; ++k) {
      const Letters::Letter& letter = all[first + k];
      if (letter.box.Width() > 0.0 || letter.box.Height() > 0.0) {
        box = {std::min(box.minX, letter.box.minX), std::min(box.minY, letter.box.minY),
               std::max(box.maxX, letter.box.maxX), std::max(box.maxY, letter.box.maxY)};
      }
      procs += " /g";
      AppendInteger(procs, k);
      procs += ' ' + Reference(number + 2 + static_cast<std::uint32_t>(k));
      names += " /g";
      AppendInteger(names, k);
      widths += ' ';
      AppendNumber(widths, letter.width, 1);
    }
    if (!(box.minX <= box.maxX)) box = {};
    std::string dict = "<< /Type /Font /Subtype /Type3 /FontBBox [";
    for (const double v : {box.minX, box.minY, box.maxX, box.maxY}) {
      AppendNumber(dict, v, 1);
      dict += ' ';
    }
    dict.pop_back();
    dict += "] /FontMatrix [0.001 0 0 0.001 0 0]\n/CharProcs <<" + procs +
            " >>\n/Encoding << /Type /Encoding /Differences [0" + names + "] >>\n/FirstChar 0 /LastChar ";
    AppendInteger(dict, count - 1);
    dict += "\n/Widths [" + widths.substr(1) + "]\n/Resources << >> /ToUnicode " + Reference(number + 1) + " >>";
    Whole(number, dict);

    std::string map =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<00> <FF>\nendcodespacerange\n";
    // A block holds a hundred codes at most.
    for (std::size_t block = 0; block < count; block += 100) {
      const std::size_t end = std::min(count, block + 100);
      AppendInteger(map, end - block);
      map += " beginbfchar\n";
      for (std::size_t k = block; k < end; ++k) {
        map += '<';
        AppendHex(map, static_cast<std::uint32_t>(k), 2);
        map += "> <";
        AppendUtf16(map, all[first + k].code);
        map += ">\n";
      }
      map += "endbfchar\n";
    }
    map += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    Stream(number + 1, map);
    for (std::size_t k = 0; k < count; ++k) Stream(number + 2 + static_cast<std::uint32_t>(k), all[first + k].proc);
  }

  Output out;
  Box view;
  double scale;
  Paper paper;
  std::string title;
  Letters letters;
  Glyphs glyphs;
  Content content;
  PdfCanvas canvas;
  std::vector<std::uint64_t> offsets{0};
};

PdfWriter::PdfWriter(const Box& view, const PdfOptions& options, PictureSink sink)
    : page_(std::make_unique<Page>(view, options, std::move(sink))) {
  page_->Start();
}

PdfWriter::~PdfWriter() = default;

void PdfWriter::Paint(const Drawing& part) { page_->Paint(part); }

void PdfWriter::Finish() { page_->Finish(); }

void WritePdf(const Drawing& drawing, const PdfOptions& options, const PictureSink& sink) {
  PdfWriter pdf(ViewBox(drawing), options, sink);
  pdf.Paint(drawing);
  pdf.Finish();
}

}  // namespace quernel::draw

#include "draw/dxf_reader.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "dxf/cp1251.h"
#include "dxf/number_text.h"

namespace quernel::draw {

namespace {

// Longer lines are cut here: no number is this long, and no text shows more.
constexpr std::size_t kLongestLine = 64 * 1024;

// The '\n' that ends the line at `at`, or end. The document's lines are a
// few bytes long: eight bytes tested at once find most in one step, sooner
// than memchr's call.
const char* LineEnd(const char* at, const char* end) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    for (; end - at >= 8; at += 8) {
      std::uint64_t word;
      std::memcpy(&word, at, sizeof word);
      const std::uint64_t x = word ^ (kOnes * '\n');
      // The lowest byte of x that is zero has its top bit set here; bytes
      // above it may be set falsely, those below never.
      const std::uint64_t zero = (x - kOnes) & ~x & (kOnes << 7);
      if (zero != 0) return at + (std::countr_zero(zero) >> 3);
    }
  }
  while (at != end && *at != '\n') ++at;
  return at;
}

bool IsDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// The powers of ten that a double holds exactly.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A number as the document writes them, a sign, digits and a point: read
// as one division of two exact doubles, which rounds once and so gives the
// correctly rounded value, the same as from_chars. False where the text is
// not of that form or too long for it.
bool ReadPlainNumber(std::string_view text, double& number) {
  const char* p = text.data();
  const char* const end = p + text.size();
  const bool negative = p != end && *p == '-';
  if (negative) ++p;
  std::uint64_t digits = 0;
  int count = 0;
  int decimals = 0;
  for (; p != end && IsDigit(*p); ++p, ++count) digits = digits * 10 + static_cast<unsigned>(*p - '0');
  if (p != end && *p == '.') {
    for (++p; p != end && IsDigit(*p); ++p, ++count, ++decimals) {
      digits = digits * 10 + static_cast<unsigned>(*p - '0');
    }
  }
  if (count == 0 || count > 15 || (p != end && (*p == 'e' || *p == 'E'))) return false;
  number = static_cast<double>(digits) / kExactPowersOfTen[decimals];
  if (negative) number = -number;
  return true;
}

double NumberOf(std::string_view value) {
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  if (!value.empty() && value.front() == '+') value.remove_prefix(1);
  double number = 0.0;
  if (ReadPlainNumber(value, number)) return number;
  return ReadNumber(value, number) ? number : 0.0;
}

int IntegerOf(std::string_view value) {
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  // Group codes and flags: a few digits, read here without the library.
  if (!value.empty() && value.size() <= 4 && IsDigit(value.front())) {
    int small = 0;
    std::size_t k = 0;
    for (; k < value.size() && IsDigit(value[k]); ++k) small = small * 10 + (value[k] - '0');
    return small;
  }
  int number = 0;
  auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  (void)end;
  return error == std::errc{} ? number : 0;
}

}  // namespace

DxfReader::Object DxfReader::EntityOf(std::string_view type) {
  switch (type.size()) {
    case 4:
      return type == "TEXT" ? Object::Text : Object::Other;
    case 5:
      return type == "SOLID" ? Object::Solid : Object::Other;
    case 6:
      return type == "VERTEX" ? Object::Vertex : type == "CIRCLE" ? Object::Circle : Object::Other;
    case 8:
      return type == "POLYLINE" ? Object::Polyline : Object::Other;
    default:
      return Object::Other;
  }
}

DxfReader::DxfReader(Drawing& drawing, bool utf8, std::size_t budget)
    : drawing_(drawing), utf8_(utf8), budget_(budget) {}

DxfReader::DxfReader(Drawing& drawing, const DxfReader& head)
    : drawing_(drawing),
      utf8_(head.utf8_),
      budget_(head.budget_),
      section_(head.section_),
      layerColours_(head.layerColours_),
      styleWidths_(head.styleWidths_) {}

void DxfReader::Take(std::string_view piece) {
  const char* at = piece.data();
  const char* const end = at + piece.size();
  while (at != end) {
    const char* eol = LineEnd(at, end);
    const std::size_t length = static_cast<std::size_t>(eol - at);
    if (eol == end || !carry_.empty()) {
      // A line that runs on past a piece: held, but never more of it than
      // a picture can use (a text that runs to the end of a large plot).
      carry_.append(at, std::min(length, kLongestLine - std::min(kLongestLine, carry_.size())));
      if (eol == end) return;
      Line(carry_);
      carry_.clear();
    } else {
      Line({at, std::min(length, kLongestLine)});
    }
    at = eol + 1;
  }
}

void DxfReader::Finish() {
  if (!carry_.empty()) {
    std::string last = std::move(carry_);
    carry_.clear();
    Line(last);
  }
  End();
  Begin("EOF");  // draws a polyline that no SEQEND closed
}

void DxfReader::Line(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (codeLine_) {
    code_ = IntegerOf(line);
  } else {
    Group(code_, line);
  }
  codeLine_ = !codeLine_;
}

void DxfReader::Group(int code, std::string_view value) {
  if (code == 0) {
    End();
    Begin(value);
    return;
  }
  if (object_ == Object::None || object_ == Object::Other) return;
  switch (code) {
    case 1:
      text_.clear();
      if (utf8_) {
        text_.assign(value);
      } else {
        Cp1251ToUtf8(value, text_);
      }
      break;
    case 2:
      if (object_ == Object::Section) {
        section_ = value == "TABLES"     ? Section::Tables
                   : value == "ENTITIES" ? Section::Entities
                                         : Section::Other;
      } else {
        name_.assign(value);
      }
      break;
    case 7:
      style_.assign(value);
      break;
    case 8:
      name_.assign(value);
      break;
    case 40:
    case 41:
      if (object_ == Object::Style && code == 41) widthFactor_ = NumberOf(value);
      width_[code - 40] = NumberOf(value);
      break;
    case 42:
      bulge_ = NumberOf(value);
      break;
    case 50:
      rotation_ = NumberOf(value);
      break;
    case 62:
      colour_ = IntegerOf(value);
      break;
    case 70:
      flags_ = IntegerOf(value);
      break;
    default:
      if (code >= 10 && code <= 13) x_[code - 10] = NumberOf(value);
      if (code >= 20 && code <= 23) y_[code - 20] = NumberOf(value);
      break;
  }
}

// The drawing names its layers in UTF-8, whatever the document's code page.
std::string DxfReader::LayerName(const std::string& name) const {
  if (utf8_) return name;
  std::string utf8;
  Cp1251ToUtf8(name, utf8);
  return utf8;
}

void DxfReader::Begin(std::string_view type) {
  name_.clear();
  style_.clear();
  text_.clear();
  colour_ = 0;
  flags_ = 0;
  for (int k = 0; k < 4; ++k) x_[k] = y_[k] = 0.0;
  width_[0] = width_[1] = 0.0;
  bulge_ = 0.0;
  rotation_ = 0.0;
  widthFactor_ = 1.0;
  object_ = Object::Other;
  if (type == "SECTION") {
    object_ = Object::Section;
  } else if (type == "ENDSEC") {
    section_ = Section::Other;
  } else if (section_ == Section::Tables) {
    if (type == "LAYER") object_ = Object::Layer;
    if (type == "STYLE") object_ = Object::Style;
  } else if (section_ == Section::Entities) {
    object_ = EntityOf(type);
    // A polyline ends with its SEQEND, or with whatever entity follows it.
    if (object_ != Object::Vertex && inPolyline_) {
      inPolyline_ = false;
      drawing_.SetLayer(LayerName(polylineLayer_));
      drawing_.AddPolyline(vertices_, (polylineFlags_ & 1) != 0, polylineColour_);
      vertices_.clear();
      CheckBudget();
    }
  }
}

int DxfReader::Colour() const {
  if (colour_ >= 1 && colour_ <= 255) return colour_;
  for (const auto& [layer, colour] : layerColours_) {
    if (layer == name_) return colour;
  }
  return 7;
}

void DxfReader::End() {
  switch (object_) {
    case Object::Layer:
      // A negative colour is a layer switched off; it keeps its colour.
      layerColours_.emplace_back(name_,
                                 std::abs(colour_) >= 1 && std::abs(colour_) <= 255 ? std::abs(colour_) : 7);
      drawing_.DeclareLayer(LayerName(name_), layerColours_.back().second);
      break;
    case Object::Style:
      styleWidths_.emplace_back(name_, widthFactor_ > 0.0 ? widthFactor_ : 1.0);
      break;
    case Object::Polyline:
      inPolyline_ = true;
      polylineLayer_ = name_;
      polylineColour_ = Colour();
      polylineFlags_ = flags_;
      polylineWidth_[0] = width_[0];
      polylineWidth_[1] = width_[1];
      break;
    case Object::Vertex:
      if (inPolyline_) {
        // A vertex without widths of its own takes the polyline's.
        vertices_.push_back({{x_[0], y_[0]},
                             width_[0] != 0.0 ? width_[0] : polylineWidth_[0],
                             width_[1] != 0.0 ? width_[1] : polylineWidth_[1],
                             bulge_});
        if (vertices_.size() + drawing_.Size() > budget_) throw DrawingFull();
      }
      break;
    case Object::Circle:
      drawing_.SetLayer(LayerName(name_));
      drawing_.AddCircle({x_[0], y_[0]}, width_[0], Colour());
      CheckBudget();
      break;
    case Object::Solid: {
      const Point corners[4] = {{x_[0], y_[0]}, {x_[1], y_[1]}, {x_[2], y_[2]}, {x_[3], y_[3]}};
      drawing_.SetLayer(LayerName(name_));
      drawing_.AddSolid(corners, Colour());
      CheckBudget();
      break;
    }
    case Object::Text: {
      // The text's own width factor, where it has one, else its style's.
      double factor = 1.0;
      for (const auto& [style, width] : styleWidths_) {
        if (style == style_) factor = width;
      }
      if (width_[1] > 0.0) factor = width_[1];
      drawing_.SetLayer(LayerName(name_));
      drawing_.AddText({{x_[0], y_[0]}, width_[0], rotation_, factor, std::move(text_)}, Colour());
      text_.clear();
      CheckBudget();
      break;
    }
    case Object::None:
    case Object::Section:
    case Object::Other:
      break;
  }
  object_ = Object::None;
}

void DxfReader::CheckBudget() const {
  if (drawing_.Size() > budget_) throw DrawingFull();
}

}  // namespace quernel::draw

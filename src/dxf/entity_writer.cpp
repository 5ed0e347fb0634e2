#include "dxf/entity_writer.h"

#include <cstring>
#include <initializer_list>

#include "dxf/font_table.h"
#include "dxf/number_text.h"

namespace quernel {

namespace {

// A group pair is its code line and its value line, each ended by CR LF. The
// writers below put them together in reserved room, without a call per line.
class Groups {
 public:
  explicit Groups(char* at) : at_(at) {}

  Groups& Code(std::string_view code) {
    Put(code);
    return Put("\r\n");
  }
  Groups& Value(std::string_view value) {
    Put(value);
    return Put("\r\n");
  }
  Groups& Pair(std::string_view code, std::string_view value) { return Code(code).Value(value); }
  Groups& Word(std::string_view code, const ScaledNumbers& numbers, std::uint16_t word) {
    Code(code);
    at_ = numbers.WriteWord(at_, word);
    return Put("\r\n");
  }
  Groups& Width(std::string_view code, const ScaledNumbers& numbers, std::uint8_t widthByte) {
    Code(code);
    at_ = numbers.WriteWidth(at_, widthByte);
    return Put("\r\n");
  }
  Groups& Number(std::string_view code, double value) {
    Code(code);
    at_ = WriteNumberText(at_, value);
    return Put("\r\n");
  }
  char* end() const { return at_; }

 private:
  Groups& Put(std::string_view text) {
    std::memcpy(at_, text.data(), text.size());
    at_ += text.size();
    return *this;
  }

  char* at_;
};

// Room for the fixed lines of an entity and its numbers, besides its layer.
constexpr std::size_t kLines = 64;
constexpr std::size_t kNumber = ScaledNumbers::kLongestText;

// A vertex's lines around its layer name and its two numbers. The lines
// between x and y are copied as one 8-byte block (the bytes after them are
// overwritten by the y value), so the block is padded to 8.
constexpr std::string_view kVertexStart = "0\r\nVERTEX\r\n8\r\n";
constexpr std::string_view kVertexBeforeX = "\r\n10\r\n";
constexpr char kVertexBetweenXAndY[8] = {'\r', '\n', '2', '0', '\r', '\n'};
constexpr std::size_t kVertexBetweenXAndYSize = 6;

}  // namespace

void EntityWriter::PolylineStart(std::string_view layer, std::uint8_t widthByte) {
  Groups g(out_.Reserve(kLines + layer.size() + 2 * kNumber));
  g.Pair("0", "POLYLINE").Pair("8", layer).Pair("66", "1");
  g.Width("40", numbers_, widthByte).Width("41", numbers_, widthByte);
  out_.End(g.end());
}

void EntityWriter::Vertex(std::string_view layer, std::uint16_t xWord, std::uint16_t yWord) {
  constexpr std::size_t kPrefixCopy = sizeof prefix_;
  if (layer.data() != prefixLayer_.data() || layer.size() != prefixLayer_.size()) {
    if (kVertexStart.size() + layer.size() + kVertexBeforeX.size() > kPrefixCopy) {
      // A name longer than any the plot file can hold: the lines one by one.
      Groups v(out_.Reserve(kLines + layer.size() + 2 * kNumber));
      v.Pair("0", "VERTEX").Pair("8", layer).Word("10", numbers_, xWord).Word("20", numbers_, yWord);
      out_.End(v.end());
      return;
    }
    char* at = prefix_;
    for (const std::string_view part : {kVertexStart, layer, kVertexBeforeX}) {
      std::memcpy(at, part.data(), part.size());
      at += part.size();
    }
    prefixSize_ = static_cast<std::size_t>(at - prefix_);
    prefixLayer_ = layer;
  }
  // Fixed-size copies, each overwritten by the next piece: no call per line.
  char* at = out_.Reserve(kPrefixCopy + 2 * kNumber + 16);
  std::memcpy(at, prefix_, kPrefixCopy);
  at = numbers_.WriteWord(at + prefixSize_, xWord);
  std::memcpy(at, kVertexBetweenXAndY, sizeof kVertexBetweenXAndY);
  at = numbers_.WriteWord(at + kVertexBetweenXAndYSize, yWord);
  std::memcpy(at, "\r\n", 2);
  out_.End(at + 2);
}

void EntityWriter::BulgedVertex(std::string_view layer, std::uint16_t xWord, std::uint16_t yWord,
                                std::string_view bulge) {
  Groups g(out_.Reserve(kLines + layer.size() + 2 * kNumber + bulge.size()));
  g.Pair("0", "VERTEX").Pair("8", layer).Word("10", numbers_, xWord).Word("20", numbers_, yWord);
  g.Pair("42", bulge);
  out_.End(g.end());
}

void EntityWriter::BulgedVertex(std::string_view layer, std::string_view xText, std::uint16_t yWord,
                                std::string_view bulge) {
  Groups g(out_.Reserve(kLines + layer.size() + xText.size() + kNumber + bulge.size()));
  g.Pair("0", "VERTEX").Pair("8", layer).Pair("10", xText).Word("20", numbers_, yWord);
  g.Pair("42", bulge);
  out_.End(g.end());
}

void EntityWriter::SeqEnd() { out_.Append("0\r\nSEQEND\r\n"); }

void EntityWriter::Circle(std::string_view layer, std::uint16_t cxWord, std::uint16_t cyWord,
                          std::uint16_t rWord) {
  Groups g(out_.Reserve(kLines + layer.size() + 3 * kNumber));
  g.Pair("0", "CIRCLE").Pair("8", layer).Pair("62", "7");
  g.Word("10", numbers_, cxWord).Word("20", numbers_, cyWord).Word("40", numbers_, rWord);
  out_.End(g.end());
}

void EntityWriter::Solid(std::string_view layer, const std::array<std::uint16_t, 8>& corners) {
  static constexpr std::string_view kCodes[8] = {"10", "20", "11", "21", "12", "22", "13", "23"};
  Groups g(out_.Reserve(kLines + layer.size() + 8 * (kNumber + 6)));
  g.Pair("0", "SOLID").Pair("8", layer);
  for (std::size_t i = 0; i < corners.size(); ++i) g.Word(kCodes[i], numbers_, corners[i]);
  out_.End(g.end());
}

void EntityWriter::Text(std::string_view layer, const TextGroups& text) {
  Groups head(out_.Reserve(kLines + layer.size() + 2 * kNumber + text.heightText.size()));
  head.Pair("0", "TEXT").Pair("8", layer).Number("10", text.x).Number("20", text.y).Pair("30", "0");
  head.Pair("40", text.heightText).Code("1");
  out_.End(head.end());
  // A text without a zero byte runs to the end of the plot: written in parts.
  out_.AppendText(text.characters);
  Groups tail(out_.Reserve(kLines + text.rotationText.size() + text.style.size()));
  tail.Value("").Pair("50", text.rotationText).Pair("7", text.style);
  out_.End(tail.end());
}

}  // namespace quernel

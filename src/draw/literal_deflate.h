// A zlib stream of literals only: each block's bytes coded by a Huffman code
// made for that block, without zlib's search for repeated strings. The
// content of a PDF page is numbers and a few operators, which such a code
// packs to about half, several times faster than zlib's quickest level
// (whose search for repeats costs most of its time); a text repeated over
// and over is packed far less than that search would.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quernel::draw {

class LiteralDeflate {
 public:
  LiteralDeflate();
  // Codes text as the next block; its bytes are appended to out.
  void Block(std::string_view text, std::string& out);
  // Ends the stream: the last (empty) block, then the checksum.
  void Finish(std::string& out);

 private:
  void Put(std::uint32_t bits, int count, std::string& out);
  void Flush(std::string& out);

  std::uint64_t bits_ = 0;  // waiting to be written, the first in the lowest
  int held_ = 0;
  std::uint32_t adler_ = 1;
  bool headed_ = false;
  std::vector<char> scratch_;  // a block's coded bytes
};

}  // namespace quernel::draw

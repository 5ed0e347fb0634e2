#include "draw/literal_deflate.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace quernel::draw {

namespace {

// Words of the packed bits are stored whole, their lowest byte first.
static_assert(std::endian::native == std::endian::little);

constexpr int kSymbols = 257;  // the bytes and the end of the block
constexpr int kEndOfBlock = 256;
constexpr int kLongestCode = 15;
constexpr int kLongestLengthCode = 7;

// The lengths of a Huffman code for the frequencies (0: no code), none
// longer than limit: where the code made is too long, the frequencies are
// flattened, halved each time (those present stay present), and it is made
// again. At least two symbols are given a code, as a decoder needs.
void CodeLengths(const std::uint32_t* frequencies, int count, int limit, std::uint8_t* lengths) {
  std::vector<std::uint64_t> weights(frequencies, frequencies + count);
  int present = static_cast<int>(std::count_if(weights.begin(), weights.end(), [](std::uint64_t w) { return w > 0; }));
  for (int s = 0; present < 2 && s < count; ++s) {
    if (weights[static_cast<std::size_t>(s)] == 0) {
      weights[static_cast<std::size_t>(s)] = 1;
      ++present;
    }
  }
  struct Node {
    std::uint64_t weight;
    int symbol;  // a leaf's, or -1
    int parent;
  };
  std::vector<Node> nodes;
  std::vector<int> depth;
  for (;;) {
    nodes.clear();
    for (int s = 0; s < count; ++s) {
      if (weights[static_cast<std::size_t>(s)] > 0) nodes.push_back({weights[static_cast<std::size_t>(s)], s, -1});
    }
    std::sort(nodes.begin(), nodes.end(), [](const Node& a, const Node& b) {
      return a.weight != b.weight ? a.weight < b.weight : a.symbol < b.symbol;
    });
    // Two queues: the leaves by weight, and the joined nodes, which are made
    // in order of weight.
    const std::size_t leaves = nodes.size();
    std::size_t leaf = 0, joined = leaves;
    const auto lightest = [&]() {
      if (leaf < leaves && (joined >= nodes.size() || nodes[leaf].weight <= nodes[joined].weight)) return leaf++;
      return joined++;
    };
    while (nodes.size() < 2 * leaves - 1) {
      const std::size_t a = lightest();
      const std::size_t b = lightest();
      const auto parent = static_cast<int>(nodes.size());
      nodes[a].parent = parent;
      nodes[b].parent = parent;
      nodes.push_back({nodes[a].weight + nodes[b].weight, -1, -1});
    }
    depth.assign(nodes.size(), 0);
    int longest = 0;
    for (std::size_t n = nodes.size() - 1; n-- > 0;) {
      depth[n] = depth[static_cast<std::size_t>(nodes[n].parent)] + 1;
      longest = std::max(longest, depth[n]);
    }
    if (longest <= limit) break;
    for (std::uint64_t& w : weights) {
      if (w > 0) w = (w >> 1) | 1;
    }
  }
  std::fill(lengths, lengths + count, std::uint8_t{0});
  for (std::size_t n = 0; n < nodes.size(); ++n) {
    if (nodes[n].symbol >= 0) lengths[nodes[n].symbol] = static_cast<std::uint8_t>(depth[n]);
  }
}

// The canonical codes of the lengths, bits reversed: deflate writes a
// code's first bit lowest.
void Codes(const std::uint8_t* lengths, int count, std::uint16_t* codes) {
  int perLength[kLongestCode + 1] = {};
  for (int s = 0; s < count; ++s) ++perLength[lengths[s]];
  perLength[0] = 0;
  int next[kLongestCode + 1] = {};
  int code = 0;
  for (int length = 1; length <= kLongestCode; ++length) {
    code = (code + perLength[length - 1]) << 1;
    next[length] = code;
  }
  for (int s = 0; s < count; ++s) {
    const int length = lengths[s];
    if (length == 0) continue;
    const int c = next[length]++;
    int reversed = 0;
    for (int k = 0; k < length; ++k) reversed |= ((c >> k) & 1) << (length - 1 - k);
    codes[s] = static_cast<std::uint16_t>(reversed);
  }
}

// The order in which a block's header gives the lengths of the code lengths' code.
constexpr int kLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

}  // namespace

LiteralDeflate::LiteralDeflate() = default;

void LiteralDeflate::Put(std::uint32_t bits, int count, std::string& out) {
  bits_ |= std::uint64_t{bits} << held_;
  held_ += count;
  if (held_ >= 32) {
    const auto word = static_cast<std::uint32_t>(bits_);
    const char bytes[4] = {static_cast<char>(word), static_cast<char>(word >> 8), static_cast<char>(word >> 16),
                           static_cast<char>(word >> 24)};
    out.append(bytes, 4);
    bits_ >>= 32;
    held_ -= 32;
  }
}

void LiteralDeflate::Flush(std::string& out) {
  while (held_ > 0) {
    out += static_cast<char>(bits_ & 0xFF);
    bits_ >>= 8;
    held_ = std::max(0, held_ - 8);
  }
  bits_ = 0;
}

void LiteralDeflate::Block(std::string_view text, std::string& out) {
  if (!headed_) {
    // Deflate with a window of 32 KiB, at its fastest level.
    out += "\x78\x01";
    headed_ = true;
  }
  if (text.empty()) return;
  adler_ = static_cast<std::uint32_t>(
      adler32_z(adler_, reinterpret_cast<const Bytef*>(text.data()), static_cast<z_size_t>(text.size())));

  // The frequencies from four bytes in every sixteen, counted in four
  // tables so that a byte that repeats does not wait on itself: a piece of
  // content is much the same throughout. Every byte is given a code, the
  // ones not seen there too.
  std::uint32_t counts[4][256] = {};
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t i = 0;
  for (; i + 16 <= text.size(); i += 16) {
    ++counts[0][bytes[i]];
    ++counts[1][bytes[i + 5]];
    ++counts[2][bytes[i + 10]];
    ++counts[3][bytes[i + 15]];
  }
  for (; i < text.size(); ++i) ++counts[0][bytes[i]];
  std::uint32_t frequencies[kSymbols];
  for (int b = 0; b < 256; ++b) frequencies[b] = 1 + counts[0][b] + counts[1][b] + counts[2][b] + counts[3][b];
  frequencies[kEndOfBlock] = 1;
  std::uint8_t lengths[kSymbols];
  CodeLengths(frequencies, kSymbols, kLongestCode, lengths);
  std::uint16_t codes[kSymbols] = {};
  Codes(lengths, kSymbols, codes);

  // The code lengths, then two distance codes of one bit that are never
  // used (a block of literals needs none, but a decoder wants a code),
  // as the code lengths' own symbols: 16 repeats the one before 3 to 6
  // times, 17 and 18 are runs of 3 to 10 and 11 to 138 zeros.
  std::uint8_t all[kSymbols + 2];
  std::memcpy(all, lengths, kSymbols);
  all[kSymbols] = 1;
  all[kSymbols + 1] = 1;
  struct Run {
    std::uint8_t symbol;
    std::uint8_t extra;  // the extra bits' value
  };
  std::vector<Run> runs;
  for (int at = 0; at < kSymbols + 2;) {
    const std::uint8_t length = all[at];
    int same = 1;
    while (at + same < kSymbols + 2 && all[at + same] == length) ++same;
    at += same;
    if (length == 0) {
      while (same >= 11) {
        const int n = std::min(same, 138);
        runs.push_back({18, static_cast<std::uint8_t>(n - 11)});
        same -= n;
      }
      if (same >= 3) {
        runs.push_back({17, static_cast<std::uint8_t>(same - 3)});
        same = 0;
      }
      for (; same > 0; --same) runs.push_back({0, 0});
      continue;
    }
    runs.push_back({length, 0});
    --same;
    while (same >= 3) {
      const int n = std::min(same, 6);
      runs.push_back({16, static_cast<std::uint8_t>(n - 3)});
      same -= n;
    }
    for (; same > 0; --same) runs.push_back({length, 0});
  }
  std::uint32_t lengthFrequencies[19] = {};
  for (const Run& run : runs) ++lengthFrequencies[run.symbol];
  std::uint8_t lengthLengths[19];
  CodeLengths(lengthFrequencies, 19, kLongestLengthCode, lengthLengths);
  std::uint16_t lengthCodes[19] = {};
  Codes(lengthLengths, 19, lengthCodes);
  int given = 19;
  while (given > 4 && lengthLengths[kLengthOrder[given - 1]] == 0) --given;

  // Not the last block; a code of its own (2).
  Put(0 | (2 << 1), 3, out);
  Put(kSymbols - 257, 5, out);
  Put(2 - 1, 5, out);
  Put(static_cast<std::uint32_t>(given - 4), 4, out);
  for (int k = 0; k < given; ++k) Put(lengthLengths[kLengthOrder[k]], 3, out);
  static constexpr int kExtraBits[19] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};
  for (const Run& run : runs) {
    Put(lengthCodes[run.symbol], lengthLengths[run.symbol], out);
    if (kExtraBits[run.symbol] > 0) Put(run.extra, kExtraBits[run.symbol], out);
  }

  // The bytes: at most 15 bits each, so that three of them and the seven
  // bits left over fit a word, which is stored whole and moved on by the
  // bytes it completed, without a branch.
  std::uint32_t coded[256];
  for (int b = 0; b < 256; ++b) coded[b] = codes[b] | std::uint32_t{lengths[b]} << 16;
  if (scratch_.size() < text.size() * 2 + 16) scratch_.resize(text.size() * 2 + 16);
  char* to = scratch_.data();
  std::uint64_t bits = bits_;
  int held = held_;
  // The whole bytes of what is held first, so that fewer than eight bits wait.
  while (held >= 8) {
    *to++ = static_cast<char>(bits & 0xFF);
    bits >>= 8;
    held -= 8;
  }
  const auto add = [&](unsigned char b) {
    const std::uint32_t c = coded[b];
    bits |= std::uint64_t{c & 0xFFFF} << held;
    held += static_cast<int>(c >> 16);
  };
  std::size_t k = 0;
  for (; k + 3 <= text.size(); k += 3) {
    add(bytes[k]);
    add(bytes[k + 1]);
    add(bytes[k + 2]);
    std::memcpy(to, &bits, 8);
    to += held >> 3;
    bits >>= held & ~7;
    held &= 7;
  }
  for (; k < text.size(); ++k) {
    add(bytes[k]);
    std::memcpy(to, &bits, 8);
    to += held >> 3;
    bits >>= held & ~7;
    held &= 7;
  }
  out.append(scratch_.data(), static_cast<std::size_t>(to - scratch_.data()));
  bits_ = bits;
  held_ = held;
  Put(codes[kEndOfBlock], lengths[kEndOfBlock], out);
}

void LiteralDeflate::Finish(std::string& out) {
  if (!headed_) Block({}, out);
  // The last block: an empty one of the fixed code, whose end is seven zero bits.
  Put(1 | (1 << 1), 3, out);
  Put(0, 7, out);
  Flush(out);
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((adler_ >> shift) & 0xFF);
}

}  // namespace quernel::draw

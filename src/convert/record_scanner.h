// The record scanner that all eight converters share: the walk over
// every position of PlotImage, the tag test, the layer rules, and the skipping
// of records that end past the end of PlotImage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "convert/converters.h"
#include "dxf/layer_table.h"
#include "plot/plot_format.h"

namespace quernel {

// The last offset that each kind of record is read up to. A record (or layer
// select record) whose last offset lies at or past the end of PlotImage is
// skipped, never converted from what is there.
inline constexpr std::size_t kLayerSelectLastOffset = 3;
inline constexpr std::size_t kLineLastOffset = 11;
inline constexpr std::size_t kCircleLastOffset = 9;
inline constexpr std::size_t kArcLastOffset = 15;
inline constexpr std::size_t kRectangleLastOffset = 11;
inline constexpr std::size_t kFilledRectangleLastOffset = 11;
inline constexpr std::size_t kTextLastOffset = 11;
inline constexpr std::size_t kVertexRecordLastOffset = 11;  // polygons and polylines

// Texts are looked for from this position on; the layers they lie on count
// only the layer select records from here on too.
inline constexpr std::size_t kTextScanStart = 29;

// The layer number of a layer select record, at offset 3.
inline constexpr std::size_t kLayerNumberOffset = 3;

// The common layer rule: "0" at the start; a layer select record naming a
// common layer sets that entry of LayerNames, any other number changes
// nothing, and an empty name gives "0".
class CommonLayerRule {
 public:
  // layer: the common layer the last layer select record before the walk
  // named, or 0 for none.
  explicit CommonLayerRule(const LayerNameTable& names, std::uint8_t layer = 0) : names_(names) { Select(layer); }

  void OnLayerSelect(std::string_view image, std::size_t p) { Select(ByteAt(image, p + kLayerNumberOffset)); }
  std::string_view current() const { return current_; }

 private:
  void Select(std::uint8_t n) {
    if (IsCommonLayer(n)) {
      current_ = names_[n].name;
      if (current_.empty()) current_ = "0";
    }
  }

  const LayerNameTable& names_;
  std::string_view current_ = "0";
};

// The rule of texts and polygons: "0" until the first layer select record,
// whatever layer it names, then their fixed layer.
class FixedLayerRule {
 public:
  // selected: a layer select record stood before the walk.
  explicit FixedLayerRule(std::string_view afterLayerSelect, bool selected = false)
      : after_(afterLayerSelect), current_(selected ? afterLayerSelect : "0") {}

  void OnLayerSelect(std::string_view /*image*/, std::size_t /*p*/) { current_ = after_; }
  std::string_view current() const { return current_; }

 private:
  std::string_view after_;
  std::string_view current_;
};

// What a converter looks for: the first position of the walk, its one or two
// kind bytes, and the last offset of its record.
struct ScanPlan {
  std::size_t start;
  std::uint8_t kind;
  std::uint8_t otherKind;  // equal to kind when the converter has one tag
  std::size_t lastOffset;
};

// Walks the positions p = plan.start, plan.start + 1, ... of image, from
// range.begin up to range.end. At each pair A9 80 the layer rule is told; at
// each pair of the converter's own kind whose record lies wholly inside image,
// onRecord(p, layer) is called with the rule's current layer name. Every
// position is examined, the bytes of converted records included. A record
// belongs to the range its tag stands in, and may read past the range's end.
//
// Only pairs whose second byte is 80 can be tags, and of those only the
// layer select records and the converter's own kinds matter to it: sixteen
// positions at a time, the walk keeps just those pairs and visits them in
// order, so that the many tags of the other converters cost it no branch.
// It stops where no record of the kind can fit any more (a layer select
// record there could not reach a record either).
template <class LayerRule, class OnRecord>
void ScanRecords(std::string_view image, const ScanPlan& plan, const ScanRange& range, LayerRule& layer,
                 OnRecord&& onRecord) {
  const std::size_t size = image.size();
  if (size <= plan.lastOffset) return;
  // Positions p < limit hold records that fit: p + lastOffset < size.
  const std::size_t limit = std::min(size - plan.lastOffset, range.end);
  const char* const data = image.data();
  const auto visit = [&](std::size_t p) {
    const std::uint8_t kind = static_cast<std::uint8_t>(data[p]);
    if (kind == kLayerSelectKind) {
      if (p + kLayerSelectLastOffset < size) layer.OnLayerSelect(image, p);
    } else if (kind == plan.kind || kind == plan.otherKind) {
      onRecord(p, layer.current());
    }
  };
  // q is the position of the second byte of the pair at q - 1; q <= limit.
  std::size_t q = std::max(plan.start, range.begin) + 1;
#if defined(__SSE2__)
  const __m128i mark = _mm_set1_epi8(static_cast<char>(kTagMark));
  const __m128i select = _mm_set1_epi8(static_cast<char>(kLayerSelectKind));
  const __m128i kind = _mm_set1_epi8(static_cast<char>(plan.kind));
  const __m128i otherKind = _mm_set1_epi8(static_cast<char>(plan.otherKind));
  for (; q + 16 <= limit + 1; q += 16) {
    const __m128i seconds = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + q));
    const __m128i firsts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + q - 1));
    const __m128i wanted = _mm_or_si128(_mm_cmpeq_epi8(firsts, select),
                                        _mm_or_si128(_mm_cmpeq_epi8(firsts, kind), _mm_cmpeq_epi8(firsts, otherKind)));
    for (auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(seconds, mark), wanted)));
         hits != 0; hits &= hits - 1) {
      visit(q + static_cast<std::size_t>(__builtin_ctz(hits)) - 1);
    }
  }
#endif
  while (q <= limit) {
    q = FindTagMark(data, q, limit + 1);
    if (q > limit) break;
    visit(q - 1);
    ++q;
  }
}

// The walk over the whole image.
template <class LayerRule, class OnRecord>
void ScanRecords(std::string_view image, const ScanPlan& plan, LayerRule& layer, OnRecord&& onRecord) {
  ScanRecords(image, plan, ScanRange{}, layer, std::forward<OnRecord>(onRecord));
}

}  // namespace quernel

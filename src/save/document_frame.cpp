#include "save/document_frame.h"

#include <cstring>

#include "dxf/cp1251.h"
#include "dxf/group_pair.h"
#include "dxf/layer_table.h"

namespace quernel {

namespace {

struct FixedGroup {
  int code;
  std::string_view value;
};

// The start of the HEADER section; the declared variables follow it directly.
constexpr FixedGroup kHeaderStart[] = {{0, "SECTION"}, {2, "HEADER"}};

// The rest of HEADER, then TABLES up to the LAYER table's own entries.
constexpr FixedGroup kHeadBeforeLayers[] = {
                                       {9, "$TEXTSTYLE"}, {7, "ANT08"},      {9, "$CELTYPE"},
    {6, "BYLAYER"}, {9, "$CECOLOR"},   {62, "256"},       {0, "ENDSEC"},     {0, "SECTION"},
    {2, "TABLES"},  {0, "TABLE"},      {2, "LTYPE"},      {70, "1"},         {0, "LTYPE"},
    {2, "CONTINUOUS"}, {70, "64"},     {3, "Solid Line"}, {72, "65"},        {73, "0"},
    {40, "0.0"},    {0, "ENDTAB"},     {0, "TABLE"},      {2, "LAYER"},      {70, "8"},
};

// The fixed layers for texts and polygons, then the STYLE table up to its font.
constexpr FixedGroup kHeadBeforeFont[] = {
    {0, "LAYER"},  {2, "Text"},    {70, "0"},  {62, "7"},   {6, "CONTINUOUS"},
    {0, "LAYER"},  {2, "Poligon"}, {70, "0"},  {62, "101"}, {6, "CONTINUOUS"},
    {0, "ENDTAB"}, {0, "TABLE"},   {2, "STYLE"}, {70, "15"}, {0, "STYLE"},
    {2, "ANT08"},  {70, "0"},      {40, "0.0"}, {41, "1.0"}, {50, "0.0"},
    {71, "0"},     {42, "3.0"},
};

constexpr FixedGroup kHeadAfterFont[] = {
    {0, "ENDTAB"}, {0, "ENDSEC"}, {0, "SECTION"}, {2, "ENTITIES"},
};

template <std::size_t N>
void AppendGroups(std::string& out, const FixedGroup (&groups)[N]) {
  for (const FixedGroup& group : groups) AppendGroup(out, group.code, group.value);
}

}  // namespace

std::string DocumentHead(const ConversionState& state, const DocumentOptions& options) {
  std::string head;
  AppendGroups(head, kHeaderStart);
  AppendDeclaredVariables(head, options);
  AppendGroups(head, kHeadBeforeLayers);
  head += state.LayerTableText;
  AppendGroups(head, kHeadBeforeFont);
  AppendGroup(head, 3, DocumentSafeName(state.font.TextFontName));
  AppendGroups(head, kHeadAfterFont);
  return head;
}

std::string_view DocumentTail() { return "0\r\nENDSEC\r\n0\r\nEOF\r\n"; }

void ReplaceCommas(char* begin, char* end) {
  for (char* comma = begin; (comma = static_cast<char*>(std::memchr(comma, ',', end - comma)));) {
    *comma++ = '.';
  }
}

std::string_view InCodePage(std::string_view piece, const DocumentOptions& options, std::string& scratch) {
  if (!options.utf8) return piece;
  scratch.clear();
  Cp1251ToUtf8(piece, scratch);
  return scratch;
}

}  // namespace quernel

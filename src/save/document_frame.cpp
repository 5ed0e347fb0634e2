#include "save/document_frame.h"

#include <string>

#include "dxf/font_table.h"
#include "dxf/group_pair.h"
#include "dxf/layer_table.h"
#include "save/finish_piece.h"

namespace quernel {

namespace {

struct FixedGroup {
  int code;
  std::string_view value;
};

// The start of the HEADER section; the declared variables follow it directly.
constexpr FixedGroup kHeaderStart[] = {{0, "SECTION"}, {2, "HEADER"}};

constexpr int kStyleNameCode = 2;
constexpr int kCurrentStyleCode = 7;

// The rest of HEADER after the current text style, then TABLES up to the
// LAYER table's own entries.
constexpr FixedGroup kHeadBeforeLayers[] = {
    {9, "$CELTYPE"}, {6, "BYLAYER"},    {9, "$CECOLOR"}, {62, "256"}, {0, "ENDSEC"}, {0, "SECTION"},
    {2, "TABLES"},   {0, "TABLE"},      {2, "LTYPE"},    {70, "1"},   {0, "LTYPE"},  {2, "CONTINUOUS"},
    {70, "64"},      {3, "Solid Line"}, {72, "65"},      {73, "0"},   {40, "0.0"},   {0, "ENDTAB"},
    {0, "TABLE"},    {2, "LAYER"},      {70, "8"},
};

// The fixed layers for texts and polygons, then the STYLE table up to its
// one entry's name.
constexpr FixedGroup kHeadBeforeStyle[] = {
    {0, "LAYER"},  {2, kTextLayer},    {70, "0"},  {62, kTextLayerColour},   {6, "CONTINUOUS"},
    {0, "LAYER"},  {2, kPolygonLayer}, {70, "0"},  {62, kPolygonLayerColour}, {6, "CONTINUOUS"},
    {0, "ENDTAB"}, {0, "TABLE"},       {2, "STYLE"}, {70, "15"}, {0, "STYLE"},
};

// The style entry after its name, up to its font.
constexpr FixedGroup kStyleBeforeFont[] = {
    {70, "0"}, {40, "0.0"}, {41, "1.0"}, {50, "0.0"}, {71, "0"}, {42, "3.0"},
};

constexpr int kFontNameCode = 3;

constexpr FixedGroup kHeadAfterFont[] = {
    {0, "ENDTAB"}, {0, "ENDSEC"}, {0, "SECTION"}, {2, "ENTITIES"},
};

constexpr FixedGroup kTail[] = {{0, "ENDSEC"}, {0, "EOF"}};

template <std::size_t N>
void AppendGroups(std::string& out, const FixedGroup (&groups)[N]) {
  for (const FixedGroup& group : groups) AppendGroup(out, group.code, group.value);
}

template <std::size_t N>
void WriteGroups(TextOut& out, const FixedGroup (&groups)[N]) {
  std::string text;
  AppendGroups(text, groups);
  out.Append(text);
}

}  // namespace

void WriteHeadBeforeFont(std::string_view plotImage, const DocumentOptions& options,
                         std::string_view textStyle, TextOut& out) {
  std::string head;
  AppendGroups(head, kHeaderStart);
  if (options.declare) AppendDeclaredVariables(head, NamesCodePage(options));
  AppendGroup(head, 9, "$TEXTSTYLE");
  AppendGroup(head, kCurrentStyleCode, textStyle);
  AppendGroups(head, kHeadBeforeLayers);
  out.Append(head);
  WriteLayerEntries(plotImage, out);
  std::string style;
  AppendGroups(style, kHeadBeforeStyle);
  AppendGroup(style, kStyleNameCode, textStyle);
  AppendGroups(style, kStyleBeforeFont);
  out.Append(style);
}

void WriteFontName(std::string_view fontName, TextOut& out) {
  std::string group;
  AppendGroup(group, kFontNameCode, DocumentSafeName(fontName));
  out.Append(group);
}

void WriteHeadAfterFont(TextOut& out) { WriteGroups(out, kHeadAfterFont); }

void WriteDocumentTail(TextOut& out) { WriteGroups(out, kTail); }

}  // namespace quernel

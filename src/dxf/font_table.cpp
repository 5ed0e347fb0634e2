/*
 * Looks up the height and width factors of a font by its place in a fixed list, and picks the name
 * of the text style. A name is first turned into an index, and the factors are then read by that
 * index, so both ways of choosing a font end in the same lookup.
 */
#include "dxf/font_table.h"

#include <algorithm>

namespace quernel {

// The order matters, since callers select by index. A row added here needs kFontCount raised with
// it.
const std::array<FontEntry, kFontCount> kFontList = {{
    {"romans", 0.75, 1},
    {"complex", 0.7, 1},
    {"txt", 0.69, 0.85},
    {"Arial Cyr", 0.78, 0.75},
    {"Courier New Cyr", 0.73, 1},
    {"Times New Roman Cyr", 0.75, 0.7},
    {"MS Sans Serif", 0.75, 0.97},
    {"MS Serif", 0.75, 0.98},
    {"spdswin", 0.75, 0.69},
    {"romanc", 0.74, 0.98},
    {"romand", 0.746, 1},
    {"romant", 0.76, 0.98},
    {"scripts", 0.75, 0.85},
    {"scriptc", 0.75, 0.85},
    {"simplex", 0.75, 0.98},
    {"italic", 0.68, 1.08},
    {"italicc", 0.68, 1.08},
    {"italict", 0.655, 1.12},
    {"monotxt", 0.75, 0.95},
    {"System", 0.75, 0.98},
    {"Fixedsys", 0.74, 0.95},
    {"Small Fonts", 0.75, 0.98},
    {"PROMT Helv Cyr", 0.75, 0.98},
    {"", kDefaultHeightFactor, kDefaultWidthFactor},
}};

FontSettings TakeFontSettings(std::string_view text, std::optional<std::size_t> selectedIndex) {
  FontSettings settings{std::string(text), kDefaultHeightFactor, kDefaultWidthFactor};
  // An index of 24 or more counts as no selection; 23 is the empty item, whose row holds the
  // defaults itself.
  if (selectedIndex && *selectedIndex < kFontCount) {
    settings.FontHeightFactor = kFontList[*selectedIndex].heightFactor;
    settings.FontWidthFactor = kFontList[*selectedIndex].widthFactor;
  }
  return settings;
}

bool IsListedFont(std::string_view name) {
  return std::any_of(kFontList.begin(), kFontList.end(), [name](const FontEntry& entry) { return entry.name == name; });
}

namespace {

constexpr std::size_t kLongestTableName = 31;

bool IsTableName(std::string_view name) {
  // The empty name has to be refused here, as all_of is true for an empty range.
  if (name.empty() || name.size() > kLongestTableName) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '$' ||
           c == '-' || c == '_';
  });
}

}  // namespace

std::string_view TextStyleName(std::string_view fontName, const DocumentOptions& options) {
  // In a declared document "romans" passes, while "Arial Cyr" fails on its blank.
  return options.declare && IsTableName(fontName) ? fontName : kTextStyleName;
}

FontSettings FontSettingsForName(std::string_view name) {
  // The match is exact, case included: "txt" gives index 2 and so 0.69 and 0.85, but "TXT" gets
  // the defaults.
  const auto item = std::find_if(kFontList.begin(), kFontList.end(),
                                 [name](const FontEntry& entry) { return entry.name == name; });
  if (item == kFontList.end()) return TakeFontSettings(name, std::nullopt);
  return TakeFontSettings(name, static_cast<std::size_t>(item - kFontList.begin()));
}

}  // namespace quernel

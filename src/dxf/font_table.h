// The fonts of the font list and the two factors the text converter sizes texts with.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "dxf/document_options.h"

namespace quernel {

// The text font of the drawing and the two factors that size its texts.
struct FontSettings {
  std::string TextFontName;
  double FontHeightFactor = 0.0;  // zero until the first open, like every number
  double FontWidthFactor = 0.0;
};

// The document's one text style, which carries the font and every text.
inline constexpr std::string_view kTextStyleName = "ANT08";

// The style's name in a document of these options. A declared document names
// its style after the font where the font's name can be a table name of the
// declared version (1 to 31 of A-Z, a-z, 0-9, $, - and _), since some readers
// (LibreCAD) choose a font of their own by the style's name and never read the
// style's font; any other document, and any other name, keeps kTextStyleName.
// The view refers to fontName or to kTextStyleName.
std::string_view TextStyleName(std::string_view fontName, const DocumentOptions& options);

struct FontEntry {
  std::string_view name;
  double heightFactor;
  double widthFactor;
};

inline constexpr std::size_t kFontCount = 24;
extern const std::array<FontEntry, kFontCount> kFontList;

// The item text at start: no item is selected, so its factors are the defaults.
inline constexpr std::string_view kDefaultFontName = "romans";
inline constexpr double kDefaultHeightFactor = 0.75;
inline constexpr double kDefaultWidthFactor = 1.0;

// The factors follow the selected item alone, never the text: no selection
// (or the last, empty item) gives the defaults whatever the text says.
FontSettings TakeFontSettings(std::string_view text, std::optional<std::size_t> selectedIndex);

// For the command line: a name of the list takes that item's factors, any
// other name the defaults.
FontSettings FontSettingsForName(std::string_view name);

// Whether name is the text of an item of the list (the empty item included).
bool IsListedFont(std::string_view name);

}  // namespace quernel

// The fonts of the font list and the two factors the text converter sizes texts with.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace quernel {

// The text font of the drawing and the two factors that size its texts.
struct FontSettings {
  std::string TextFontName;
  double FontHeightFactor = 0.0;  // zero until the first open, like every number
  double FontWidthFactor = 0.0;
};

// The document's one text style, which carries the font and every text.
inline constexpr std::string_view kTextStyleName = "ANT08";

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

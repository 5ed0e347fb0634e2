// The last step of every piece of the document before it leaves the save:
// commas, then the code page. The one place that knows whether the document
// is Windows-1251 or UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "dxf/document_options.h"

namespace quernel {

// The size of the pieces that a save writes into and hands on.
inline constexpr std::size_t kPieceSize = std::size_t{512} << 10;

// What a piece is written in: the plot's texts and the frame in Windows-1251,
// the font name as the user typed it, in UTF-8.
enum class PieceText { Cp1251, Utf8 };

// Every comma of the piece becomes a point (number texts are written with a
// point anyway, so this reaches the commas of layer names, texts and the font
// name), in place. Then the piece in the document's code page: as it stands,
// or converted into scratch. Returns the finished bytes.
std::string_view FinishPiece(char* begin, char* end, PieceText text, const DocumentOptions& options,
                             std::string& scratch);

// Whether the declared header variables name the code page: a UTF-8
// document has none of 1251 to name.
bool NamesCodePage(const DocumentOptions& options);

}  // namespace quernel

/*
 * Finishes a piece in two steps, commas first and the code page second, so the replacement works
 * on the caller's own bytes before any conversion copies them.
 */
#include "save/finish_piece.h"

#include <cstring>

#include "dxf/cp1251.h"

namespace quernel {

namespace {

void ReplaceCommas(char* begin, char* end) {
  for (char* comma = begin; (comma = static_cast<char*>(std::memchr(comma, ',', end - comma)));) {
    *comma++ = '.';
  }
}

}  // namespace

std::string_view FinishPiece(char* begin, char* end, PieceText text, const DocumentOptions& options,
                             std::string& scratch) {
  ReplaceCommas(begin, end);
  const std::string_view piece(begin, static_cast<std::size_t>(end - begin));
  // The result may point into scratch, so it holds only until the next call with the same scratch.
  scratch.clear();
  if (options.utf8) {
    if (text == PieceText::Cp1251) {
      Cp1251ToUtf8(piece, scratch);
    } else {
      KeepUtf8(piece, scratch);
    }
    return scratch;
  }
  if (text == PieceText::Utf8) return scratch = Utf8ToCp1251(piece);
  return piece;
}

bool NamesCodePage(const DocumentOptions& options) { return !options.utf8; }

}  // namespace quernel

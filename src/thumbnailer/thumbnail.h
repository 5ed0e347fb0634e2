// The thumbnailer's work, apart from its files and its confinement: a plot
// file's first bytes read from a descriptor, drawn and packed as a PNG. The
// fuzzer calls it as the program does.
#pragma once

#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quernel::thumbnailer {

// The most of a plot file that is read: a larger file's thumbnail shows its
// first 16 MiB.
inline constexpr std::size_t kLargestRead = std::size_t{16} << 20;
inline constexpr int kLargestSize = 1024;

// Why there is no thumbnail: the message names no file, the caller does.
class NoThumbnail : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ThumbnailOptions {
  int size = 128;  // the longest side, pixels (1 to kLargestSize)
  // How long the drawing may take; what it holds then is painted. A file
  // manager waits a few seconds for a thumbnail.
  std::chrono::steady_clock::duration drawingTime = std::chrono::seconds(1);
  // When the painting leaves out the shapes it has not laid yet, from the
  // same start: a drawing of large outlines by the thousand takes seconds of
  // processor time to paint, past the processor limit on four threads.
  std::chrono::steady_clock::duration paintingTime = std::chrono::milliseconds(2500);
  unsigned threads = 1;  // that paint the picture
  // The bytes of the text face (draw::TextFaceFile()), read before the
  // process may open no file; empty: the painter opens it.
  std::string_view face;
};

// At most kLargestRead bytes from the start of the file open at fd, which
// is read to its end or to that limit. Throws NoThumbnail on a read error.
std::string ReadPlotStart(int fd);

struct Thumbnailed {
  std::string png;
  bool whole = true;  // false where the time or the ceiling stopped the drawing or the painting
};

// The PNG of a plot file's bytes. Throws NoThumbnail where the bytes are no
// plot file or draw nothing.
Thumbnailed Thumbnail(std::string bytes, const ThumbnailOptions& options);

}  // namespace quernel::thumbnailer

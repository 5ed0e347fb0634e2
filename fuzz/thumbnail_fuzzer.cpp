// libFuzzer target: the thumbnailer's own work, as the program does it once
// confined: the file read from a descriptor (at most 16 MiB), drawn within
// its time, and packed as a PNG, its letters from the face
// file's bytes read before, as the program reads them before its
// confinement (one input in sixteen, by its length, has the painter open
// the file itself). The first byte is the thumbnail's size: 1 to 64 pixels,
// or for one input in four 4 to 256 (the sizes file managers ask for), as
// the pixels' cost (painted, packed) grows with their area and small
// pictures reach the same code; the rest is the file, in a memory file read
// as the program reads its input.
// The drawing's time is a tenth of the program's. Like the program, the
// target sets no ceiling of points: a thumbnail stops by time alone.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "draw/raster_canvas.h"
#include "thumbnailer/thumbnail.h"

namespace {

int MemoryFile() {
  static const int fd = memfd_create("plot", MFD_CLOEXEC);
  if (fd < 0) std::abort();
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int fd = MemoryFile();
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data + 1, size - 1, 0) != static_cast<ssize_t>(size - 1) ||
      lseek(fd, 0, SEEK_SET) != 0)
    std::abort();
  quernel::thumbnailer::ThumbnailOptions options;
  options.size = data[0] % 4 == 3 ? 1 + data[0] : 1 + data[0] % 64;
  static const std::string face = quernel::draw::TextFaceFile();
  if (size % 16 != 8) options.face = face;
  options.drawingTime = std::chrono::milliseconds(100);
  // One input in sixteen, by its length, has no time to paint: the path of a
  // thumbnail cut short by its deadline, reached at once and so the same on
  // every run (a deadline that an input must run into is reached by few and
  // only on a loaded machine).
  options.paintingTime =
      size % 16 == 0 ? std::chrono::steady_clock::duration::zero() : std::chrono::milliseconds(250);
  try {
    const std::string png =
        quernel::thumbnailer::Thumbnail(quernel::thumbnailer::ReadPlotStart(fd), options).png;
    if (png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) std::abort();
  } catch (const quernel::thumbnailer::NoThumbnail&) {
  }
  return 0;
}

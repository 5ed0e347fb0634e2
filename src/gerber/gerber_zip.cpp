#include "gerber/gerber_zip.h"

#include <minizip/zip.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "save/output_limit.h"

namespace quernel::gerber {

namespace {

// Gerber text is numbers, and letters' outlines are most of it: the fastest
// level packs it a fifth larger than the default does, in a third of the time.
constexpr int kLevel = Z_BEST_SPEED;

// One file of the zip, deflated as its text comes, so that what is held is
// the compressed file, in pieces that go into the zip and away one by one.
class Deflated {
 public:
  Deflated() {
    if (deflateInit2(&stream_, kLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      throw std::bad_alloc();
  }
  ~Deflated() { deflateEnd(&stream_); }
  Deflated(const Deflated&) = delete;
  Deflated& operator=(const Deflated&) = delete;

  void Take(std::string_view text) {
    crc_ = crc32_z(crc_, reinterpret_cast<const Bytef*>(text.data()), text.size());
    size_ += text.size();
    Run(text, Z_NO_FLUSH);
  }
  void Finish() { Run({}, Z_FINISH); }

  std::vector<std::string>& Compressed() { return compressed_; }
  std::uint64_t Size() const { return size_; }
  uLong Crc() const { return crc_; }

 private:
  void Run(std::string_view text, int flush) {
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream_.avail_in = static_cast<uInt>(text.size());
    int status;
    do {
      char out[16384];
      stream_.next_out = reinterpret_cast<Bytef*>(out);
      stream_.avail_out = sizeof out;
      status = deflate(&stream_, flush);
      if (status == Z_STREAM_ERROR) throw std::runtime_error("the Gerber could not be compressed");
      if (compressed_.empty() || compressed_.back().size() >= kChunk) {
        compressed_.emplace_back();
        compressed_.back().reserve(kChunk + sizeof out);
      }
      compressed_.back().append(out, sizeof out - stream_.avail_out);
    } while (stream_.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
  }

  static constexpr std::size_t kChunk = 1 << 20;
  z_stream stream_{};
  std::vector<std::string> compressed_;
  uLong crc_ = crc32_z(0, nullptr, 0);
  std::uint64_t size_ = 0;
};

// The zip written into memory: minizip seeks back to finish each entry's
// header, which a stream handed on in pieces cannot. It never seeks back
// past the entry it writes, so what lies before that goes on (Zip::Flush);
// `at` counts from the zip's start, data from `base`.
struct Memory {
  std::string data;
  std::uint64_t base = 0;
  std::uint64_t at = 0;
};

voidpf OpenMemory(voidpf opaque, const void*, int) { return opaque; }
uLong ReadMemory(voidpf, voidpf stream, void* buffer, uLong size) {
  auto* m = static_cast<Memory*>(stream);
  if (m->at < m->base) return 0;
  const std::size_t from = static_cast<std::size_t>(m->at - m->base);
  const std::size_t n = std::min<std::size_t>(size, m->data.size() - std::min(from, m->data.size()));
  std::memcpy(buffer, m->data.data() + from, n);
  m->at += n;
  return static_cast<uLong>(n);
}
uLong WriteMemory(voidpf, voidpf stream, const void* buffer, uLong size) {
  auto* m = static_cast<Memory*>(stream);
  if (m->at < m->base) return 0;  // gone on already: minizip fails the write
  const std::size_t from = static_cast<std::size_t>(m->at - m->base);
  if (from + size > m->data.size()) m->data.resize(from + size);
  std::memcpy(m->data.data() + from, buffer, size);
  m->at += size;
  return size;
}
ZPOS64_T TellMemory(voidpf, voidpf stream) { return static_cast<Memory*>(stream)->at; }
long SeekMemory(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* m = static_cast<Memory*>(stream);
  const std::uint64_t base = origin == ZLIB_FILEFUNC_SEEK_SET   ? 0
                             : origin == ZLIB_FILEFUNC_SEEK_CUR ? m->at
                                                                : m->base + m->data.size();
  m->at = base + offset;
  return 0;
}
int CloseMemory(voidpf, voidpf) { return 0; }
int ErrorMemory(voidpf, voidpf) { return 0; }

class Zip {
 public:
  Zip() {
    functions_ = {OpenMemory, ReadMemory, WriteMemory, TellMemory, SeekMemory, CloseMemory, ErrorMemory, &memory_};
    zip_ = zipOpen2_64("", APPEND_STATUS_CREATE, nullptr, &functions_);
    if (!zip_) throw std::runtime_error("the zip could not be made");
  }
  ~Zip() {
    if (zip_) zipClose(zip_, nullptr);
  }
  Zip(const Zip&) = delete;
  Zip& operator=(const Zip&) = delete;

  // The file into the zip, its compressed pieces let go as they are
  // written; then what the zip holds so far goes to out.
  void Add(const std::string& name, Deflated& file, const std::function<void(std::string_view)>& out) {
    zip_fileinfo info{};
    info.tmz_date = {0, 0, 0, 1, 0, 1980};  // no date: the same plot makes the same zip
    // Bit 11: the name is UTF-8.
    if (zipOpenNewFileInZip4_64(zip_, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                kLevel, 1, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, 0,
                                1 << 11, file.Size() >= 0xFFFFFFFFu) != ZIP_OK)
      throw std::runtime_error("the zip could not be made");
    for (std::string& piece : file.Compressed()) {
      if (zipWriteInFileInZip(zip_, piece.data(), static_cast<unsigned>(piece.size())) != ZIP_OK)
        throw std::runtime_error("the zip could not be made");
      std::string().swap(piece);
    }
    if (zipCloseFileInZipRaw64(zip_, file.Size(), file.Crc()) != ZIP_OK)
      throw std::runtime_error("the zip could not be made");
    Flush(out);
  }

  void Close(const std::function<void(std::string_view)>& out) {
    const int status = zipClose(zip_, nullptr);
    zip_ = nullptr;
    if (status != ZIP_OK) throw std::runtime_error("the zip could not be made");
    Flush(out);
  }

 private:
  void Flush(const std::function<void(std::string_view)>& out) {
    if (memory_.data.empty()) return;
    out(memory_.data);
    memory_.base += memory_.data.size();
    std::string().swap(memory_.data);
  }

  Memory memory_;
  zlib_filefunc64_def functions_{};
  zipFile zip_ = nullptr;
};

}  // namespace

void WriteGerber(const ConversionState& state, const GerberRequest& request,
                 const std::function<void(std::string_view)>& sink) {
  std::vector<std::unique_ptr<Deflated>> deflated;
  std::uintmax_t held = 0;
  const auto past = [&](std::uintmax_t size) { return request.limit && size > *request.limit; };
  std::vector<std::string> names, files;
  ConvertToLayers(
      state, request.header,
      [&](const std::string&) {
        deflated.push_back(std::make_unique<Deflated>());
        Deflated* file = deflated.back().get();
        return [&, file](std::string_view text) {
          // The limit holds the files' text, as it holds a DXF's, not only
          // the zip it packs into: records packed inside one another make
          // outlines that deflate well, and every byte of them costs time.
          held += text.size();
          if (past(held)) throw OutputLimitExceeded(*request.limit, std::string_view("Gerber"));
          file->Take(text);
        };
      },
      names, files, request.name);

  std::uintmax_t written = 0;
  const auto out = [&](std::string_view piece) {
    written += piece.size();
    if (past(written)) throw OutputLimitExceeded(*request.limit, std::string_view("Gerber"));
    constexpr std::size_t kPiece = 1 << 20;
    for (std::size_t at = 0; at < piece.size(); at += kPiece) sink(piece.substr(at, kPiece));
  };
  Zip zip;
  for (std::size_t i = 0; i < files.size(); ++i) {
    deflated[i]->Finish();
    zip.Add(files[i], *deflated[i], out);
    deflated[i].reset();
  }
  Deflated job;
  job.Take(JobFile(request.header, names, files));
  job.Finish();
  zip.Add(SafeFileName(request.name + ".gbrjob"), job, out);
  zip.Close(out);
}

}  // namespace quernel::gerber

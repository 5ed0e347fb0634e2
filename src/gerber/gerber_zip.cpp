#include "gerber/gerber_zip.h"

#include <minizip/zip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "save/output_limit.h"

namespace quernel::gerber {

namespace {

// Gerber text is numbers, and letters' outlines are most of it: the fastest
// level packs it a fifth larger than the default does, in a third of the time.
constexpr int kLevel = Z_BEST_SPEED;

// The compressed pieces of all files: held in memory up to a bound, and past
// it in a temporary file of the system's (std::tmpfile, gone when closed), so
// that a board of many texts, whose outlines make a large Gerber, stays
// within bounded memory. Its failures name the Gerber.
class Store {
 public:
  struct Piece {
    std::string data;  // empty once it went to the file
    std::uint64_t offset = 0;
    std::size_t size = 0;
  };

  Store() = default;
  ~Store() {
    if (file_) std::fclose(file_);
  }
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // A piece made whole: into the file once memory holds enough.
  void Done(Piece& piece) {
    held_ += piece.data.size();
    if (held_ <= kHeldInMemory) return;
    if (!file_ && !(file_ = std::tmpfile())) Fail();
    piece.offset = end_;
    piece.size = piece.data.size();
    if (std::fseek(file_, 0, SEEK_END) != 0 || std::fwrite(piece.data.data(), 1, piece.size, file_) != piece.size)
      Fail();
    end_ += piece.size;
    held_ -= piece.size;
    std::string().swap(piece.data);
  }

  // The piece's bytes, read back where they went to the file.
  const std::string& Bytes(Piece& piece) {
    if (piece.size == 0) return piece.data;
    buffer_.resize(piece.size);
    if (std::fseek(file_, static_cast<long>(piece.offset), SEEK_SET) != 0 ||
        std::fread(buffer_.data(), 1, piece.size, file_) != piece.size)
      Fail();
    return buffer_;
  }
  void Release(Piece& piece) {
    if (piece.size == 0) held_ -= piece.data.size();
    std::string().swap(piece.data);
  }

 private:
  static constexpr std::size_t kHeldInMemory = 16 << 20;

  [[noreturn]] static void Fail() {
    throw std::runtime_error(std::string("the Gerber's temporary file: ") + std::strerror(errno));
  }

  std::FILE* file_ = nullptr;
  std::uint64_t end_ = 0;
  std::size_t held_ = 0;
  std::string buffer_;
};

// One file of the zip, deflated as its text comes, so that what is held is
// the compressed file, in pieces that go into the zip and away one by one.
class Deflated {
 public:
  explicit Deflated(Store& store) : store_(store) {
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
  void Finish() {
    Run({}, Z_FINISH);
    if (!compressed_.empty()) store_.Done(compressed_.back());
  }

  std::vector<Store::Piece>& Compressed() { return compressed_; }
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
      if (compressed_.empty() || compressed_.back().data.size() >= kChunk) {
        if (!compressed_.empty()) store_.Done(compressed_.back());
        compressed_.emplace_back();
      }
      compressed_.back().data.append(out, sizeof out - stream_.avail_out);
    } while (stream_.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
  }

  // Every layer has one piece growing: small, for plots of many layers.
  static constexpr std::size_t kChunk = 256 << 10;
  Store& store_;
  z_stream stream_{};
  std::vector<Store::Piece> compressed_;
  uLong crc_ = crc32_z(0, nullptr, 0);
  std::uint64_t size_ = 0;
};

// The zip as it is written: minizip seeks back to finish each entry's
// header, which a stream handed on in pieces cannot. It never seeks back
// past the entry it writes, so what lies before that goes on (Zip::Flush);
// `at` counts from the zip's start, what is held from `base`. An entry larger
// than kInMemory is held in a temporary file instead.
struct Memory {
  static constexpr std::size_t kInMemory = 16 << 20;
  std::string data;
  std::FILE* file = nullptr;  // once used, what is held is there
  std::uint64_t fileSize = 0;
  std::uint64_t base = 0;
  std::uint64_t at = 0;

  ~Memory() {
    if (file) std::fclose(file);
  }
  std::uint64_t Held() const { return file ? fileSize : data.size(); }
};

voidpf OpenMemory(voidpf opaque, const void*, int) { return opaque; }
uLong ReadMemory(voidpf, voidpf stream, void* buffer, uLong size) {
  auto* m = static_cast<Memory*>(stream);
  if (m->at < m->base) return 0;
  const std::uint64_t from = m->at - m->base;
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, m->Held() - std::min(from, m->Held())));
  if (m->file) {
    if (std::fseek(m->file, static_cast<long>(from), SEEK_SET) != 0 || std::fread(buffer, 1, n, m->file) != n) return 0;
  } else {
    std::memcpy(buffer, m->data.data() + from, n);
  }
  m->at += n;
  return static_cast<uLong>(n);
}
uLong WriteMemory(voidpf, voidpf stream, const void* buffer, uLong size) {
  auto* m = static_cast<Memory*>(stream);
  if (m->at < m->base) return 0;  // gone on already: minizip fails the write
  const std::uint64_t from = m->at - m->base;
  if (!m->file && from + size > Memory::kInMemory) {
    m->file = std::tmpfile();
    if (!m->file || std::fwrite(m->data.data(), 1, m->data.size(), m->file) != m->data.size()) return 0;
    m->fileSize = m->data.size();
    std::string().swap(m->data);
  }
  if (m->file) {
    if (std::fseek(m->file, static_cast<long>(from), SEEK_SET) != 0 || std::fwrite(buffer, 1, size, m->file) != size)
      return 0;
    m->fileSize = std::max<std::uint64_t>(m->fileSize, from + size);
  } else {
    if (from + size > m->data.size()) m->data.resize(from + size);
    std::memcpy(m->data.data() + from, buffer, size);
  }
  m->at += size;
  return size;
}
ZPOS64_T TellMemory(voidpf, voidpf stream) { return static_cast<Memory*>(stream)->at; }
long SeekMemory(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* m = static_cast<Memory*>(stream);
  const std::uint64_t base = origin == ZLIB_FILEFUNC_SEEK_SET   ? 0
                             : origin == ZLIB_FILEFUNC_SEEK_CUR ? m->at
                                                                : m->base + m->Held();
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
  void Add(const std::string& name, Deflated& file, Store& store, const std::function<void(std::string_view)>& out) {
    zip_fileinfo info{};
    info.tmz_date = {0, 0, 0, 1, 0, 1980};  // no date: the same plot makes the same zip
    // Bit 11: the name is UTF-8.
    if (zipOpenNewFileInZip4_64(zip_, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                kLevel, 1, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, 0,
                                1 << 11, file.Size() >= 0xFFFFFFFFu) != ZIP_OK)
      throw std::runtime_error("the zip could not be made");
    for (Store::Piece& piece : file.Compressed()) {
      const std::string& bytes = store.Bytes(piece);
      if (zipWriteInFileInZip(zip_, bytes.data(), static_cast<unsigned>(bytes.size())) != ZIP_OK)
        throw std::runtime_error("the zip could not be made");
      store.Release(piece);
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
    if (memory_.file) {
      // Read back in pieces; the file is then emptied for the next entry.
      std::string piece(1 << 20, '\0');
      if (std::fseek(memory_.file, 0, SEEK_SET) != 0) throw std::runtime_error("the zip could not be made");
      for (std::uint64_t left = memory_.fileSize; left > 0;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, piece.size()));
        if (std::fread(piece.data(), 1, n, memory_.file) != n) throw std::runtime_error("the zip could not be made");
        out(std::string_view(piece).substr(0, n));
        left -= n;
      }
      std::fclose(memory_.file);
      memory_.file = nullptr;
      memory_.base += memory_.fileSize;
      memory_.fileSize = 0;
      return;
    }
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
  Store store;
  std::vector<std::unique_ptr<Deflated>> deflated;
  std::uintmax_t held = 0;
  const auto past = [&](std::uintmax_t size) { return request.limit && size > *request.limit; };
  std::vector<std::string> names, files;
  ConvertToLayers(
      state, request.header,
      [&](const std::string&) {
        deflated.push_back(std::make_unique<Deflated>(store));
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
      names, files, request.name, request.font);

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
    zip.Add(files[i], *deflated[i], store, out);
    deflated[i].reset();
  }
  Deflated job(store);
  job.Take(JobFile(request.header, names, files));
  job.Finish();
  zip.Add(SafeFileName(request.name + ".gbrjob"), job, store, out);
  zip.Close(out);
}

}  // namespace quernel::gerber

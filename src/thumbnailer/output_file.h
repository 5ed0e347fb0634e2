// Where the thumbnail goes, so that it does no harm: OUT is checked and its
// new file made before the thumbnailer confines itself, and a failure leaves
// everything as it was.
#pragma once

#include <sys/stat.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace quernel::thumbnailer {

// OUT may not be written, or writing failed; the message names no file.
class OutputRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The thumbnail's file. A new file is made beside OUT under a hidden name
// and renamed over OUT once it is written whole and closed. OUT is refused
// where it is the input (through any link), not a regular file (a FIFO, a
// device, a folder, a socket) or a file nobody may write. An empty OUT that
// the caller made for the thumbnail is written where it is instead: tumbler
// makes that file, runs the thumbnailer with its name and reads the PNG back
// through the descriptor it holds, which would still show the empty file
// after a rename. Destroyed before Commit(), it removes the new file, or
// empties the file it wrote into again.
class OutputFile {
 public:
  OutputFile(const std::string& path, const struct stat& input);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // The folder of OUT, open as a path: the confinement leaves it the one
  // place where names may change.
  int Folder() const { return folder_; }
  // Writes the whole thumbnail, closes the file and puts it at OUT.
  void Commit(std::string_view png);

  // For a signal that ends the process: removes the new file, with calls
  // that are safe in a signal handler.
  static void AbandonOnSignal();

 private:
  void Abandon();

  int folder_ = -1;
  int fd_ = -1;
  std::string name_;       // OUT's name in its folder
  std::string temporary_;  // the new file's name; empty where OUT is written in place
};

}  // namespace quernel::thumbnailer

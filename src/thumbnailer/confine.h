// What the thumbnailer gives up once it holds its files: a file manager runs
// it on every plot file of a folder, downloaded ones too, so a fault that a
// hostile file reaches must find nothing to use.
#pragma once

#include <cstdint>

namespace quernel::thumbnailer {

// The address space and processor time a thumbnail may take at most: past
// them the kernel ends the process (an allocation fails; SIGXCPU, then
// SIGKILL a second later).
inline constexpr std::uint64_t kLargestAddressSpace = std::uint64_t{512} << 20;
inline constexpr unsigned kLargestProcessorSeconds = 10;

// Sets both limits (the address space not where a sanitizer reserves its
// shadow memory, which alone is terabytes).
void LimitResources();

// Gives up every right but writing to and reading from the descriptors held,
// and making and removing regular files in the folder open at folderFd (to
// rename the thumbnail over OUT): no file is opened any more, no socket, no
// program run, no other process reached. Landlock confines the file
// system, a seccomp filter the system calls, and no_new_privs keeps both
// for any child. Where the kernel lacks one of them, says so on standard
// error and goes on with the others.
void Confine(int folderFd);

}  // namespace quernel::thumbnailer

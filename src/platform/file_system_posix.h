// The POSIX file system with its open(2) call supplied by the caller, so tests can play a network
// mount whose server refuses opens with the errors the kernel gives for that. Everything else
// (names, locks, share modes, removal) is the real file system's.
#pragma once

#include <functional>
#include <memory>

#include "platform/file_system.h"

namespace rd::platform {

// Same arguments, result and errno convention as open(2).
using OpenCall = std::function<int(const char* path, int flags, unsigned mode)>;

std::unique_ptr<FileSystem> posix_file_system(OpenCall open_call);

}  // namespace rd::platform

// One copy of the program per working directory. Two copies in one directory would both read the
// registers and post into the same tables, and each would lose or double sales of the other. The
// first copy holds the lock file "5471.lck" open exclusively (a share mode, which the file layer
// keeps on every system) for as long as it runs; a second copy is refused that open and stops
// before it has touched any file. The lock file stays on disk, empty; it is never erased, since
// erasing it while a copy holds it would let a third copy in beside it.
#pragma once

#include <memory>
#include <string>

#include "platform/file_system.h"

namespace rd {

inline constexpr const char* kInstanceLockFile = "5471.lck";

// Claims the working directory for this copy: the held lock file, to be kept until the program
// ends. Null when another copy holds it or it cannot be opened; `message` (CP852, ending in a
// line end) then says why, for the console, and nothing has been changed.
std::unique_ptr<platform::File> claim_working_directory(platform::FileSystem& fs,
                                                        std::string* message);

}  // namespace rd

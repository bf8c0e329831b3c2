// Appends that are written whole or not at all: a record of a log that a full disk cut short
// would otherwise stay at the end of the file, half a record that reads as a different one once
// the next record follows it.
#pragma once

#include <string_view>

#include "platform/file_system.h"

namespace rd {

// How an append that must be whole or nothing ended.
enum class WholeAppend {
  kWritten,     // all of it is at the end of the file
  kNotWritten,  // none of it is: the file is as it was
  kLeftCut,     // part of it stayed at the end: the file could not be cut back to its size before
};

// Adds `text` at the end of the file `name` (created when missing) whole or not at all: when the
// write or the close fails (a full disk, a short write, a lost network share) the file is cut back
// to its size before the write.
WholeAppend append_whole(platform::FileSystem& fs, std::string_view name, std::string_view text);

}  // namespace rd

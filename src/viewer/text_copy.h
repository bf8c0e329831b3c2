// Line-range search and copying of text files for the viewer.
#pragma once

#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace rd {

inline constexpr int kMaxRangeLines = 999999;

// The line range of `file` named by the beginnings of its first and last line: 12 characters,
// the first and the last line number each right-aligned in 6. The first line is the first whose
// upper-cased, trimmed text begins with `from_text` (1 when none); the last is the first line
// from there on that begins with `to_text` (999,999 when `to_text` is empty or none does).
std::string CZYT_TXT_(platform::FileSystem& fs, std::string_view file, std::string_view from_text,
                      std::string_view to_text);

// Copies `source` to `target` (created anew) line by line, each line ended by one LF.
// False when the target cannot be created.
bool KOP_TXT(platform::FileSystem& fs, std::string_view source, std::string_view target);

}  // namespace rd

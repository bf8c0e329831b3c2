// Small text and file-name helpers shared by every table-using routine.
#pragma once

#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace rd {

// The number right-aligned in two characters with a leading zero ("05"); 0 and every value above
// 99 give "00"; a negative value is not padded ("-5"). Fractions are rounded half away from zero.
std::string STR2(double n);

// True when the file exists; blanks anywhere in the name are removed first, and the name is
// tried in upper case, then in lower case.
bool FILE_X(platform::FileSystem& fs, std::string_view name);

// The text with every blank (character 32) removed.
std::string USUN_SPACJE(std::string_view text);

}  // namespace rd

// The check made before anything else: the program must run in the root directory of a wholesale
// database, or it would write its exchange files, settings and register table into whatever
// directory it was started in (a home folder, another program's folder) and fail only later.
#pragma once

#include <string>

#include "platform/file_system.h"

namespace rd {

// Empty when the working directory holds the company table "firma.dbf" (in any case); otherwise
// the message (CP852, ending in a line break) telling the operator where to start the program.
// Creates nothing.
std::string not_database_root(platform::FileSystem& fs);

}  // namespace rd

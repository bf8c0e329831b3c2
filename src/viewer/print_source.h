// Opening the file a print routine reads: found in the working directory, "Open Error" raised
// through the run-time error hook when it cannot be opened (Retry opens it again).
#pragma once

#include <memory>
#include <string_view>

#include "platform/file_system.h"
#include "tables/work_areas.h"

namespace rd {

// Null when the file cannot be opened and the operator did not retry. The error goes to the
// hook of `env`.
std::unique_ptr<platform::File> open_print_source(platform::FileSystem& fs, tables::TableEnv& env,
                                                  std::string_view file);

}  // namespace rd

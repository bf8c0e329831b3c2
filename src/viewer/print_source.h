// Opening the file a print routine reads: found in the working directory, "Open Error" raised
// through the run-time error hook when it cannot be opened (Retry opens it again).
#pragma once

#include <memory>
#include <string_view>

#include "platform/file_system.h"

namespace rd {

class Context;

// Null when the file cannot be opened and the operator did not retry.
std::unique_ptr<platform::File> open_print_source(Context& ctx, std::string_view file);

}  // namespace rd

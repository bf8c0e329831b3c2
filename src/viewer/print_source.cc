// Opens the source file of a print job, with the retryable "Open Error".
#include "viewer/print_source.h"

#include "platform/term_errors.h"

namespace rd {

std::unique_ptr<platform::File> open_print_source(platform::FileSystem& fs, tables::TableEnv& env,
                                                  std::string_view file) {
  for (;;) {
    // The file is only read: opening it for writing as well would refuse read-only files.
    auto handle = fs.open(file, platform::OpenMode::Read, platform::Share::None);
    if (handle) return handle;
    platform::RuntimeError error;
    error.subsystem = platform::kTermSubsystem;
    error.code = platform::term_error::kOpenFailed;
    error.description = "Open Error";
    error.operation = std::string(file);
    error.can_retry = true;
    error.can_default = true;
    if (env.raise(error) != platform::ErrorAction::Retry) return nullptr;
  }
}

}  // namespace rd

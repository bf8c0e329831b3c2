// The builder of the table layer's run-time errors (see table_errors.h).
#include "tables/table_errors.h"

namespace rd::tables {

platform::RuntimeError tables_error(int code, const std::string& description,
                                    const std::string& operation, bool can_retry,
                                    const platform::FileError& cause) {
  platform::RuntimeError e;
  e.subsystem = kTablesSubsystem;
  e.code = code;
  e.description = description;
  e.operation = operation;
  e.cause = platform::file_error_text(cause);
  e.can_retry = can_retry;
  e.can_default = true;
  return e;
}

}  // namespace rd::tables

// rd5471-dbcheck copy: the undeleted records of a table into a new table of the same structure.
#include <ostream>
#include <string>

#include "platform/clock.h"
#include "platform/file_system.h"
#include "table_commands.h"
#include "tables/work_areas.h"

namespace rd::dbcheck {

// Opens the source through the table layer and lets the table copy itself, returning 2 for a wrong
// argument count, 1 for a failure and 0 when done.
int copy_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  (void)out;
  if (args.size() != 2) {
    err << "usage: rd5471-dbcheck copy SRC DST\n";
    return 2;
  }
  // Keeps the first error message only. It is declared before `env` because the handler refers to
  // it.
  std::string failure;
  tables::TableEnv env(platform::given_name_file_system(), platform::real_clock(),
                       [&](const platform::RuntimeError& e) {
                         if (failure.empty()) failure = e.message();
                         return platform::ErrorAction::Default;
                       });
  auto table = tables::open_table(env, args[0], "", false);
  // A recorded error fails the command even if copy_to() reported success.
  if (!table || !table->copy_to(args[1]) || !failure.empty()) {
    err << "rd5471-dbcheck: " << (failure.empty() ? args[0] + ": in use exclusively" : failure)
        << "\n";
    return 1;
  }
  return 0;
}

}  // namespace rd::dbcheck

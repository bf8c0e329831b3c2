// rd5471-dbcheck dump: the structure and every physical record of a table, as stored.
#include <ostream>
#include <string>

#include "platform/clock.h"
#include "platform/file_system.h"
#include "table_commands.h"
#include "tables/work_areas.h"

namespace rd::dbcheck {

namespace {

std::string trimmed(const std::string& s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return std::string();
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

}  // namespace

int dump_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 1) {
    err << "usage: rd5471-dbcheck dump TABLE\n";
    return 2;
  }
  std::string failure;
  tables::TableEnv env(platform::given_name_file_system(), platform::real_clock(),
                       [&](const platform::RuntimeError& e) {
                         if (failure.empty()) failure = e.message();
                         return platform::ErrorAction::Default;
                       });
  auto table = tables::open_table(env, args[0], "", false);
  if (!table) {
    err << "rd5471-dbcheck: " << (failure.empty() ? args[0] + ": in use exclusively" : failure)
        << "\n";
    return 1;
  }
  const auto& fields = table->fields();
  for (const auto& f : fields) {
    out << f.name << '\t' << f.type << '\t' << f.length << '\t' << f.decimals << '\n';
  }
  const uint32_t count = table->record_count();
  std::string line;
  for (uint32_t r = 1; r <= count; ++r) {
    if (!table->go_to(r)) break;
    line = std::to_string(r);
    line += table->deleted() ? "\t*" : "\t ";
    for (int i = 0; i < static_cast<int>(fields.size()); ++i) {
      line += '\t';
      switch (fields[static_cast<size_t>(i)].type) {
        case 'C':
          line += table->raw(i);
          break;
        case 'L':
          line += table->get(i).logical ? 'T' : 'F';
          break;
        default:  // N, D and others: the stored text without its blanks
          line += trimmed(table->raw(i));
      }
    }
    line += '\n';
    out << line;
  }
  if (!failure.empty()) {
    err << "rd5471-dbcheck: " << failure << "\n";
    return 1;
  }
  return 0;
}

}  // namespace rd::dbcheck

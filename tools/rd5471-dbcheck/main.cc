// rd5471-dbcheck: checks and repairs of the wholesale database's files for an administrator.
// Each command lives in its own file and is listed in the table below (name, usage, function).
#include <iostream>
#include <span>
#include <string>
#include <vector>

#include "index_commands.h"
#include "reconcile_command.h"
#include "status_command.h"
#include "table_commands.h"

namespace {

// Every command of the tool; add further command tables here.
const std::span<const rd::dbcheck::Command> kCommandTables[] = {
    rd::dbcheck::kTableCommands,
    rd::dbcheck::kIndexCommands,
    rd::dbcheck::kReconcileCommands,
    rd::dbcheck::kStatusCommands,
};

int print_usage() {
  std::cerr << "usage:\n";
  for (const auto& table : kCommandTables) {
    for (const auto& command : table) std::cerr << "  rd5471-dbcheck " << command.usage << "\n";
  }
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return print_usage();
  const std::string name = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);
  for (const auto& table : kCommandTables) {
    for (const auto& command : table) {
      if (name == command.name) return command.run(args, std::cout, std::cerr);
    }
  }
  std::cerr << "rd5471-dbcheck: unknown command \"" << name << "\"\n";
  return print_usage();
}

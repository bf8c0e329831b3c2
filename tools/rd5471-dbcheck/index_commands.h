// The index commands of rd5471-dbcheck:
//   verify TABLE [INDEX ...]    table header and record count; for each index its header, every
//                               page, the key order and one key per record equal to the record's
//                               key value. "ok" and exit 0 when sound, else one line per fault
//                               and exit 1.
//   keys INDEX TABLE            the keys in index order: record number, a tab, the key bytes.
//   reindex TABLE INDEX ...     rebuilds each index from its stored expression (table exclusive).
//   index TABLE INDEX EXPR      builds a new index file from a key expression (table exclusive).
// Names without an extension get ".dbf" / ".ntx".
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace rd::dbcheck {

// One command of the tool: its name, its usage line, and what runs it (args after the name).
struct Command {
  const char* name;
  const char* usage;
  int (*run)(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
};

int verify_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int keys_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int reindex_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int index_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

inline constexpr Command kIndexCommands[] = {
    {"verify", "verify TABLE [INDEX ...]", verify_command},
    {"keys", "keys INDEX TABLE", keys_command},
    {"reindex", "reindex TABLE INDEX ...", reindex_command},
    {"index", "index TABLE INDEX EXPRESSION", index_command},
};

}  // namespace rd::dbcheck

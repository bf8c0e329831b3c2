// The table commands of rd5471-dbcheck:
//   dump TABLE        the structure (one line "NAME TYPE LEN DEC" per field, tab-separated), then
//                     one line per physical record: record number, "*" (deleted) or a blank, and
//                     each field as stored (C with its blanks, N trimmed, D as YYYYMMDD or empty,
//                     L as T/F), tab-separated; bytes written as they are (CP852).
//   copy SRC DST      copies the undeleted records of SRC into a new table DST of the same
//                     structure.
// Exit 0 when it worked, 1 with a one-line message on standard error when the input is not a
// sound table (or the copy cannot be written). Names without an extension get ".dbf".
#pragma once

#include "index_commands.h"

namespace rd::dbcheck {

int dump_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int copy_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

inline constexpr Command kTableCommands[] = {
    {"dump", "dump TABLE", dump_command},
    {"copy", "copy SRC DST", copy_command},
};

}  // namespace rd::dbcheck

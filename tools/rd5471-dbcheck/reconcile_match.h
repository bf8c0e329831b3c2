// Matching every handed-over sales line of the archive to exactly one document line of its
// register's document of that readout, or to the program's naming of it (an error-log record or
// a side copy), and finding what is neither, both, or posted twice.
//
// How a readout finds its document: the register's documents (by NODB) in the periods of its day,
// dated as the program dates the documents of a readout of that day in that period, written
// between the readout and the register's next readout when the header carries R_DATA/R_CZAS, not
// yet taken by another readout, and after the document the register's previous readout took in
// that period (a register's documents come in the order of its readouts); of those the one
// holding most of its lines (code, value and quantity), the earliest on a tie. The lines not
// posted are then matched to the program's namings (exact text; a line too long to read whole by
// its first characters). A naming left over that names a posted line, and a document line left
// over that repeats a line, show the line as in both or posted twice. Lines the program keeps
// aside to post at a later cycle (the database was busy) are waiting, and a readout whose sales
// were kept aside may have its document written after the register's next readout. Lines neither
// posted nor named that the next start takes over (a sales file no run took, a posting a stop cut
// short) wait for the start; those of them in no archived readout are listed apart.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "reconcile_sources.h"

namespace rd::dbcheck {

enum class Outcome { kPosted, kNamed, kWaiting, kWaitingStart, kNeither, kInBoth, kPostedTwice };

struct LineResult {
  Outcome outcome = Outcome::kNeither;
  std::string where;  // the document(s) and/or the naming file, for the report
};

struct Reconciliation {
  // results[r][i]: line i of readouts[r].
  std::vector<std::vector<LineResult>> results;
  // Document lines that come from no handed-over line, and kept lines already posted or named.
  std::vector<std::string> faults;
  std::vector<std::string> notes;  // documents of the register without an archived readout
  // Lines the next start takes over that no archived readout holds (its archive write not done).
  std::vector<std::string> start_unarchived;
};

// Sorts `documents` in the order they were written (period, then record).
Reconciliation reconcile(const std::vector<Readout>& readouts, std::vector<Document>& documents,
                         const std::vector<NamedLine>& named,
                         const std::vector<WaitingSales>& waiting = {},
                         const std::optional<StartSales>& start = std::nullopt);

}  // namespace rd::dbcheck

// The error log "5471ERRO.TXT": one record for every sales line that could not be posted, only ever
// added at the end of the file.
//
// One record, byte for byte:
//   CR LF                                            (each record starts with an empty line)
//   "Nie odebrano " hh ":" mm " " dd "." mm CR LF    (time of day 24-hour, day and month)
//   the sales line exactly as read                   CR LF
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/file_system.h"

namespace rd {

// The record for `sales_line` written at `seconds` past midnight on the Julian day `julian`.
std::string error_log_record(std::string_view sales_line, double seconds, int64_t julian);

// A record of the log as read back: the sales line it names and the day and month it was written.
struct NamedSale {
  std::string line;
  int day = 0, month = 0;
};

// The records in `log` (the error log, or a piece of it that starts at a record), in order. Only
// whole records count: one cut short by a full disk or a stop lacks its last line end. Notes are
// passed over.
std::vector<NamedSale> sales_named_in(std::string_view log);

}  // namespace rd

// The rows of the register table that are not served: a port that is not a whole number from 1 to
// 99 (the driver would be handed "cp=0"), or a register number that an earlier described row
// already has (both would share one record of sent articles, so the second would keep old
// prices). Such a row is named in the activity log and the error log at start-up and after the
// register editor, and the cycle passes it by until it is mended (in the editor, F4 and Enter
// write a valid port and the row's own number).
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/context.h"
#include "exchange/activity_log.h"
#include "tables/table.h"

namespace rd {

struct RegisterFault {
  uint32_t recno;
  std::string text;  // the activity-log line, with its leading blank
};

// True when `text` (the bytes of a PPORT field) is a port: a whole number from 1 to 99, blanks
// around it allowed.
bool valid_port_text(std::string_view text);

// The faults of the described rows (POPIS not blank) of `registers`, in record order; the first
// described row of a number is served, every later one is a fault. Moves the record pointer.
std::vector<RegisterFault> register_faults(tables::Table& registers);

// The record numbers of `faults`: the rows the cycle passes by.
std::set<uint32_t> unserved_records(const std::vector<RegisterFault>& faults);

// Names each fault in the activity log and, under the title "Kasa nie obslugiwana", in the error
// log.
void name_register_faults(Context& ctx, ActivityLog& log, const std::vector<RegisterFault>& faults);

}  // namespace rd

// What the link keeps of each register's last turn for the status file (status_file.h): the
// readout and its posting, the article send, the sales that wait and those named today.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/clock.h"

namespace rd {

struct RegisterStatus {
  std::string description;  // OPIS (CP852)
  // The last readout: when, and what came of it.
  std::optional<platform::Stamp> readout_at;
  std::string readout_result;  // "document", "no_document", "held" or "error"
  int sales = 0;               // sales lines in the document
  std::string document;        // "SD 00000012" when a document was written
  std::string readout_error;   // the readout's failure text (CP852)
  // The last article send: when, and what came of it.
  std::optional<platform::Stamp> send_at;
  std::string send_result;    // "sent", "refused" or "not_sent"
  std::string send_error;     // the driver's answer, or why it did not run (CP852)
  int sales_waiting = 0;      // sales of the register kept aside, not yet in a document
  int sales_named_today = 0;  // sales of the register named in the error log today
  int64_t named_day = 0;      // the day sales_named_today counts
  bool served_this_cycle = false;
};

struct LinkStatus {
  platform::Stamp started;
  int process_id = 0;
  std::string machine;  // the machine the program runs on (its process id means something there)
  std::optional<platform::Stamp> last_cycle_end;
  double cycle_began = 0;        // the running or last cycle's start, on the monotonic clock
  double last_cycle_length = 0;  // seconds the last cycle took
  std::map<std::string, RegisterStatus> registers;  // by register number
  bool write_failed = false;  // the last write failed (said once in the activity log)
};

}  // namespace rd

// What the simulated register does in one driver run: hand over its sales, or take an article list.
#pragma once

#include <string>

#include "control.h"

namespace kortosim {

struct RunRequest {
  std::string upload_file;  // if=
  bool readout = false;     // af=T
  int port = 0;             // cp=
  long speed = 0;           // cs=
};

// Outcome of a run: the exit code, and the journal text.
struct RunOutcome {
  int exit_code = 0;
  std::string summary;
};

// The sales readout: writes "data_out.txt" anew with the queued sales (and, in the lively mode,
// a few made up from the article memory) and an empty "error.txt".
RunOutcome run_readout(const RunRequest& request, Control& control);

// The send: checks the upload file line by line, stores the accepted article lines in the article
// memory and stops at the first refused line, which "error.txt" names: "BLAD;<line>;<reason>".
RunOutcome run_send(const RunRequest& request, Control& control);

// The sales line for `quantity_thousandths` of an article at its price:
//   "S#" code ";" name ";" value in hundredths ";" quantity in thousandths ";" group ";" time ";"
std::string sales_line(const struct Article& article, long long quantity_thousandths,
                       const std::string& time_of_day);

// Writes the driver error file: the text and CR LF, or an empty file for no error.
bool write_driver_error(const std::string& text);

}  // namespace kortosim

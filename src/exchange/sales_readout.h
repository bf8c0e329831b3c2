// The sales readout of the current register: the driver reads the register's sales into the sales
// file "DATA_OUT.TXT", the date of the resulting documents is fixed, and a driver error is shown
// in the activity log.
#pragma once

#include <cstdint>
#include <string>

#include "core/context.h"
#include "exchange/activity_log.h"

namespace rd {

// For the current register (NR_KASY, PORT, PREDKOSC): writes the sales-read request into
// "DATA_IN.TXT", sets M_DATA from today and HH, shows "Trwa odbiór sprzedaży z kasy NN ..." on
// the status row, runs the driver's readout and waits for it, and sets BLAD to the driver's error
// text (trimmed; logged when not empty).
// What a readout came to: whether its sales file is to be posted, whether its driver run was
// cut, its failure text and the date of the documents posted from it.
struct ReadoutOutcome {
  bool sales_file_new = false;     // the run wrote a sales file not posted before
  bool cut = false;                // the driver run was ended at its time limit or by a signal
  bool cut_rewrote_sales = false;  // ... after it had changed the sales file
  std::string BLAD;                // the failure text of the readout (empty: none)
  int64_t M_DATA = 0;              // the date of the documents (Julian day), from today and HH
  std::string archive_file;        // where the readout archive keeps the sales file (empty: not)
};

// Sets sales_file_new only when the run wrote a sales file not posted before for this register:
// the driver started, "DATA_OUT.TXT" changed during the run, and it is not the file last posted
// for the register (the marker in ROBRD). A driver that could not be started, or an upload file
// that could not be written (the driver is then not run), is shown in the activity log and put
// into BLAD. A driver run that was cut (ended at its time limit or by a signal) sets `cut`,
// with cut_rewrote_sales when it had changed the sales file, and its text in BLAD; it is
// neither logged nor posted here (report_cut_readout does the reporting).
// Every sales file the run wrote is first kept in the readout archive (readout_archive.h).
ReadoutOutcome ODCZYT_Z_KASY(Context& ctx, ActivityLog& log);

}  // namespace rd

// One register's turn in the polling cycle, step after step:
//   0  waiting   stock changes and the register's sales kept aside while the database was busy
//   1  readout   the driver reads the register's sales into "DATA_OUT.TXT" (a cut run reported)
//   2  posting   the sales file posted as a sales document of the wholesale database
//   -  receive-only mode (POMIN_WYS) ends the turn here
//   3  build     the upload note written, the article list built into "DATA_IN.TXT"
//   4  send      the driver sends the list when it holds at least one article line
//   5  recovery  a refusal in the driver's error file settled (refused article, ledger, logs)
// After the turn its outcome goes into the status file (status_file.h), and the service manager
// hears that the program is alive (also between the readout and the send).
// The upload note (upload/interrupted_upload.h) stands from the build until the send has ended,
// so a stop in between makes the next start send that register's whole list again.
#pragma once

#include <optional>
#include <string>

#include "app/link.h"
#include "exchange/sales_readout.h"

namespace rd {

// The whole turn of the current row of the register table (current work area): it becomes the
// current register, then steps 1 to 5.
void serve_register(Link& link);

// Step 0: the stock changes that wait made, then the register's sales that wait posted, each
// file as a document of its own, before its readout. A damaged table found meanwhile (one that
// refused the records) is named in the activity log, here and in step 2.
void post_waiting_work(Link& link);

// Before the readout of the current register: when it may start (posting/readout_reserve.h), the
// reserve given back for it and its readout journal written; true then. Otherwise the activity log
// says once that it is held back ("dysk pełny - odczyt kasy NN wstrzymany"), and once that it goes
// again.
bool begin_readout(Link& link);

// Step 1: the sales readout after begin_readout, and the report of a run that was cut. Nothing is
// read (an empty outcome) while begin_readout says no.
ReadoutOutcome read_register(Link& link);

// Step 2: posting of the sales file the readout left, when it wrote a new one.
void post_register_sales(Link& link, const ReadoutOutcome& readout);

// Step 3: the upload hold, the upload note and the article build. An upload file the build
// could not write whole is told (activity log, error log) and marked unsendable.
void build_register_upload(Link& link);

// Step 4: runs the driver with the send command line and waits for it. False when the driver
// did not run or was cut: the lines the build entered in the ledger are forgotten (the next build
// sends them again) and the upload note is removed.
bool send_register_upload(Link& link);

// Steps 4 and 5 together, as the cycle runs them: the send when the last build wrote the upload
// file whole and it holds an article line (status row shown meanwhile), the driver's answer read
// from its error file, and the recovery of a refusal. Returns the trimmed answer handed to the
// recovery (empty when the register took the whole list or the driver did not run), nullopt when
// nothing was sent.
std::optional<std::string> send_and_recover(Link& link);

}  // namespace rd

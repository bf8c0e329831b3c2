// The register driver program "kortodrv.exe": its command lines and running it.
//
// Command lines (one blank between items; port and speed in decimal without leading blanks):
//   readout   "kortodrv.exe if=data_in.txt af=T cp=<port> ct=20000 cs=<speed>"
//   send      "kortodrv.exe if=data_in.txt cp=<port> ct=20000 cs=<speed>"   (also the resend)
// A speed of 0 stands for 9600.
//
// After a run the callers rely on: "DATA_OUT.TXT" holding the sales read by a readout, and
// "ERROR.TXT" empty or absent after a run that succeeded (read it with ERROR_KORTO). The driver's
// exit code is not looked at; a driver that could not be started is reported (started == false).
//
// A driver that hangs must not hang the link: each run is waited for at most driver_time_limit()
// and then ended with everything it started. Such a run, and one ended by a signal, is "cut":
// nothing it left behind is taken as its work.
#pragma once

#include <string>
#include <string_view>

#include "core/context.h"
#include "exchange/activity_log.h"
#include "platform/process.h"

namespace rd {

inline constexpr std::string_view kDriverProgram = "kortodrv.exe";

// The readout command line for a COM port and speed.
std::string driver_readout_command(double port, double speed);
// The send command line (the send of the article list and the resend of refused articles).
std::string driver_send_command(double port, double speed);

// How long a run of `command_line` is waited for, in seconds: ten times the driver's own timeout
// (`ct=`, in milliseconds; 20000 when missing), never less than five minutes, plus ten times the
// time the upload file (`if=`) takes on the line at the speed `cs=` (10 bits a byte), so that a
// long article list is never cut while it is being sent.
double driver_time_limit(platform::FileSystem& fs, std::string_view command_line);

// Runs a driver command line in the working directory and waits for it to end, at most
// driver_time_limit(); past it the driver and everything it started are ended (timed_out).
// result.started is false, with the reason in result.error, when the program could not be found
// or started; the exchange files are then as the previous run left them, and the error log has a
// note of the command line and the reason (not repeated while the same failure goes on).
platform::ProcessResult run_driver(Context& ctx, std::string_view command_line);

// The readout / the send for the current register (PORT, PREDKOSC).
platform::ProcessResult run_driver_readout(Context& ctx);
platform::ProcessResult run_driver_send(Context& ctx);

// The text to show when the driver could not be started (CP852; it fits a screen row and the
// activity log, and names the error log where run_driver put the reason).
std::string driver_start_failure_text(const platform::ProcessResult& result);

// True when the run was cut: ended at its time limit or by a signal.
bool driver_run_cut(const platform::ProcessResult& result);
// What happened to a cut run, for the logs (CP852), e.g. "kortodrv.exe nie zakończył pracy w
// ciągu 300 s i został zatrzymany" or "kortodrv.exe przerwany sygnałem 9".
std::string driver_cut_text(const platform::ProcessResult& result);
// A cut run reported: the note `title` with `text` in the error log, and `text` in the activity
// log.
void report_driver_cut(platform::FileSystem& fs, platform::Clock& clock, ActivityLog& log,
                       std::string_view title, std::string_view text);

}  // namespace rd

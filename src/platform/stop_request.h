// A request from outside the program to end it: SIGTERM or SIGHUP on POSIX (a service manager
// stopping it, the terminal hung up). The program ends at its next safe point, never inside a
// posting, an article send or a table write: key waits see the request as Esc (every window
// closes as Esc would close it), the main loop takes it between cycles, and the pauses and
// alerts that run inside a table operation do not see it.
#pragma once

namespace rd::platform {

// From now on SIGTERM and SIGHUP request the stop (POSIX; nothing elsewhere). Async-signal-safe
// handlers: they only note the signal.
void install_stop_signals();

// Notes a request, as the signals do (0 takes it back: for tests).
void request_stop(int signal);

// The signal that asked for the stop; 0 when none has.
int stop_signal();
inline bool stop_requested() { return stop_signal() != 0; }

// "SIGTERM", "SIGHUP" or the number, for the logs.
const char* stop_signal_name(int signal);

}  // namespace rd::platform

// The stop request: one flag the signal handlers set and every key wait reads.
#include "platform/stop_request.h"

#include <signal.h>

#include <cstring>
#include <initializer_list>

namespace rd::platform {

namespace {

volatile sig_atomic_t requested_by = 0;

#if !defined(_WIN32)
void on_stop_signal(int sig) { requested_by = sig; }
#endif

}  // namespace

void install_stop_signals() {
#if !defined(_WIN32)
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_stop_signal;
  sigemptyset(&sa.sa_mask);
  // No SA_RESTART: a key wait in poll() returns at once and sees the request.
  for (int sig : {SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
#endif
}

void request_stop(int signal) { requested_by = signal; }

int stop_signal() { return requested_by; }

const char* stop_signal_name(int signal) {
#if !defined(_WIN32)
  if (signal == SIGTERM) return "SIGTERM";
  if (signal == SIGHUP) return "SIGHUP";
#endif
  return signal == 0 ? "" : "SIG?";
}

}  // namespace rd::platform

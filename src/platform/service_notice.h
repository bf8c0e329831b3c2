// Signs of life for the service manager that runs the program (systemd on Linux): ready after
// start-up, a keep-alive between cycles and while a window waits for a key, stopping at the end.
// Without a service manager listening (no NOTIFY_SOCKET in the environment), and on Windows,
// nothing is sent. A keep-alive goes at most once a second, however often it is asked for.
#pragma once

#include <string_view>

#include "platform/clock.h"

namespace rd::platform {

// Hands `state` ("READY=1", "WATCHDOG=1", ...) to the service manager; nothing when none listens.
void notify_service_manager(std::string_view state);

class ServiceNotice {
 public:
  explicit ServiceNotice(Clock& clock) : clock_(clock) {}
  // Start-up has ended: "READY=1" with this process as the service's main process (the program
  // runs inside a terminal session that the service started).
  void ready();
  // "WATCHDOG=1", unless one went less than a second ago.
  void keep_alive();
  // The program ends cleanly: "STOPPING=1".
  void stopping();

 private:
  Clock& clock_;
  double last_keep_alive_ = -1e9;
};

}  // namespace rd::platform

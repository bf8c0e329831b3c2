// The service manager's notices and their pace.
#include "platform/service_notice.h"

#include <string>

#include "platform/process.h"

namespace rd::platform {

namespace {

constexpr double kKeepAliveGap = 1.0;  // seconds between two keep-alives at least

}  // namespace

void ServiceNotice::ready() {
  notify_service_manager("READY=1\nMAINPID=" + std::to_string(current_process_id()));
  last_keep_alive_ = clock_.monotonic();
}

void ServiceNotice::keep_alive() {
  const double now = clock_.monotonic();
  if (now - last_keep_alive_ < kKeepAliveGap) return;
  last_keep_alive_ = now;
  notify_service_manager("WATCHDOG=1");
}

void ServiceNotice::stopping() { notify_service_manager("STOPPING=1"); }

}  // namespace rd::platform

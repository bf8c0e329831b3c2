// The service manager's notices on Linux, through libsystemd: sd_notify sends nothing when
// NOTIFY_SOCKET is not set.
#include <systemd/sd-daemon.h>

#include <string>

#include "platform/service_notice.h"

namespace rd::platform {

void notify_service_manager(std::string_view state) { sd_notify(0, std::string(state).c_str()); }

}  // namespace rd::platform

// The service manager's notices on Windows: there is no such manager to tell.
#include "platform/service_notice.h"

namespace rd::platform {

void notify_service_manager(std::string_view) {}

}  // namespace rd::platform

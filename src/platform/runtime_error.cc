// Formats a run-time error the way the alert box and error.log show it.
#include "platform/runtime_error.h"

namespace rd::platform {

std::string RuntimeError::message() const {
  return "Error " + subsystem + "/" + std::to_string(code) + "  " + description + ": " + operation;
}

}  // namespace rd::platform

// Formats a run-time error the way the alert box and error.log show it.
#include "platform/runtime_error.h"

namespace rd::platform {

std::string RuntimeError::message() const {
  std::string text =
      "Error " + subsystem + "/" + std::to_string(code) + "  " + description + ": " + operation;
  if (!cause.empty()) text += " - " + cause;
  return text;
}

}  // namespace rd::platform

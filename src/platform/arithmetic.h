// Arithmetic as the system's run time does it.
#pragma once

namespace rd::platform {

// Division where a zero divisor gives 0 without a word (the run time's answer to a division by
// zero), never infinity or NaN.
inline double divide(double dividend, double divisor) {
  return divisor == 0 ? 0 : dividend / divisor;
}

}  // namespace rd::platform

// Run-time errors of files and devices opened by name (subsystem "TERM"). The codes are shown in
// the alert box and written to error.log, so their values never change.
#pragma once

namespace rd::platform {

inline constexpr const char* kTermSubsystem = "TERM";

namespace term_error {
inline constexpr int kOpenFailed = 2;          // a file to print could not be opened
inline constexpr int kDeviceCreateFailed = 3;  // the printer device could not be opened
inline constexpr int kDeviceWriteFailed = 4;   // writing to the printer device failed
inline constexpr int kFileFailed = 2013;       // an exchange or settings file could not be made
}  // namespace term_error

}  // namespace rd::platform

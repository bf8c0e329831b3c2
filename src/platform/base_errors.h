// Run-time errors of the base language (subsystem "BASE"): variables, arithmetic and the settings
// file. The codes are shown in the alert box and written to error.log, so their values never
// change. Number 1003 is also a "TABLES" code (a missing file); the subsystem tells them apart.
#pragma once

namespace rd::platform {

inline constexpr const char* kBaseSubsystem = "BASE";

namespace base_error {
inline constexpr int kNoSuchVariable = 1003;      // a field or variable name that does not exist
inline constexpr int kZeroDivisor = 1340;         // division by zero (gives 0 without a word)
inline constexpr int kZeroModulus = 1341;         // modulus by zero (likewise)
inline constexpr int kSettingsOpenFailed = 2005;  // the settings file could not be read
}  // namespace base_error

}  // namespace rd::platform

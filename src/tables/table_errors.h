// Run-time errors of the table layer (subsystem "TABLES"): their codes and the one builder. The
// codes are shown in the alert box and written to error.log ("Error TABLES/1012 ..."), so their
// values never change.
#pragma once

#include <string>

#include "platform/file_error.h"
#include "platform/runtime_error.h"

namespace rd::tables {

inline constexpr const char* kTablesSubsystem = "TABLES";

namespace error_code {
inline constexpr int kOpenFailed = 1001;         // a table could not be opened (other than missing)
inline constexpr int kFileNotFound = 1003;       // the table or index file does not exist
inline constexpr int kCreateFailed = 1004;       // a new file could not be created
inline constexpr int kReadFailed = 1010;         // reading a file failed
inline constexpr int kWriteFailed = 1011;        // writing a file failed (also: the append lock
                                                 // of a shared table could not be taken)
inline constexpr int kCorruption = 1012;         // the bytes of a file are damaged (corruption.h)
inline constexpr int kDataType = 1020;           // a value of the wrong type for its field
inline constexpr int kDataWidth = 1021;          // a number too wide for its field
inline constexpr int kLockRequired = 1022;       // a shared table changed without its lock
inline constexpr int kExclusiveRequired = 1023;  // an operation that needs exclusive use
inline constexpr int kInvalidIndexKey = 1026;    // an index key expression or length is unusable
inline constexpr int kLockFailed = 1038;         // an index lock could not be taken
}  // namespace error_code

// A "TABLES" error; Default is always offered (the operation then fails quietly). `cause` is the
// system's reason when a file operation failed; its words follow the message (" - brak miejsca
// na dysku").
platform::RuntimeError tables_error(int code, const std::string& description,
                                    const std::string& operation, bool can_retry,
                                    const platform::FileError& cause = {});

}  // namespace rd::tables

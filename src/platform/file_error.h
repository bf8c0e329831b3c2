// Why a file operation failed: the system's own error (errno on POSIX, GetLastError() on
// Windows) sorted into the few kinds the operator is told about in short Polish words, with the
// system's text kept for every other one.
//
//   kind            told as                     from (POSIX / Windows)
//   kNoSpace        "brak miejsca na dysku"     ENOSPC, EDQUOT / ERROR_DISK_FULL,
//   ERROR_HANDLE_DISK_FULL kNoPermission   "brak uprawnień"            EACCES, EPERM, EROFS /
//   ERROR_ACCESS_DENIED,
//                                               ERROR_WRITE_PROTECT
//   kInUse          "plik w użyciu"             EBUSY, ETXTBSY, a refused share-mode lock /
//                                               ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION
//   kNoFolder       "brak folderu"              ENOENT with the folder missing, ENOTDIR /
//                                               ERROR_PATH_NOT_FOUND
//   kNotFound       "brak pliku"                ENOENT / ERROR_FILE_NOT_FOUND
//   kOther          the system's text           anything else
#pragma once

#include <string>
#include <string_view>

namespace rd::platform {

enum class FileErrorKind { kNone, kNoSpace, kNoPermission, kInUse, kNoFolder, kNotFound, kOther };

struct FileError {
  FileErrorKind kind = FileErrorKind::kNone;  // kNone: no failure, or its cause is not known
  int code = 0;                               // errno, or GetLastError() on Windows
  std::string system_text;                    // the system's words for `code` (CP852)

  bool known() const { return kind != FileErrorKind::kNone; }
  bool operator==(const FileError&) const = default;
};

// The error of an errno value (also what the Windows C runtime sets).
FileError file_error_from_errno(int err);

#ifdef _WIN32
// The error of a GetLastError() value.
FileError file_error_from_win32(unsigned long code);
#endif

// The operator's words for `error` (CP852): the short Polish form of a common kind, the system's
// text otherwise; empty when the cause is not known.
std::string file_error_text(const FileError& error);

// `message` followed by " - " and the words for `error`; `message` alone when the cause is not
// known. Every message that names a failed file says why this way, so that the old text stays
// its beginning.
std::string with_file_error(std::string_view message, const FileError& error);

}  // namespace rd::platform

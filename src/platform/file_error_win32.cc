// The kinds and words of the Windows system errors (GetLastError).
#include <windows.h>

#include <string>

#include "platform/cp852.h"
#include "platform/file_error.h"

namespace rd::platform {

namespace {

FileErrorKind kind_of_win32(DWORD code) {
  switch (code) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return FileErrorKind::kNoSpace;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return FileErrorKind::kNoPermission;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return FileErrorKind::kInUse;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:
      return FileErrorKind::kNoFolder;
    case ERROR_FILE_NOT_FOUND:
      return FileErrorKind::kNotFound;
    default:
      return FileErrorKind::kOther;
  }
}

// The system's message for `code` as CP852, without its line end and final full stop; a
// character CP852 lacks becomes "?".
std::string system_text(DWORD code) {
  wchar_t buffer[512];
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, buffer, 512, nullptr);
  std::string out;
  for (DWORD i = 0; i < n; ++i) out.push_back(cp852_of_unicode(buffer[i]));
  while (!out.empty() &&
         (out.back() == '\r' || out.back() == '\n' || out.back() == ' ' || out.back() == '.')) {
    out.pop_back();
  }
  return out;
}

}  // namespace

FileError file_error_from_win32(unsigned long code) {
  if (code == 0) return {};
  return {kind_of_win32(code), static_cast<int>(code), system_text(code)};
}

}  // namespace rd::platform

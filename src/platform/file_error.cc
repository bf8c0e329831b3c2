// Sorting the system's errors into the kinds the operator is told about, and their words.
#include "platform/file_error.h"

#include <errno.h>

#include <cstring>

#include "platform/cp852.h"

namespace rd::platform {

namespace {

// Turns an errno value into a FileError, and a FileError into words for a message. The number is
// sorted into a kind once, when the error is built; the number and the system's text travel along
// with it, so the wording can fall back on them later. Where no cause is known the words are
// empty, and the message builder takes that as the sign to add nothing.
FileErrorKind kind_of_errno(int err) {
  switch (err) {
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return FileErrorKind::kNoSpace;
    case EACCES:
    case EPERM:
    case EROFS:
      return FileErrorKind::kNoPermission;
    case EBUSY:
#ifdef ETXTBSY
    case ETXTBSY:
#endif
      return FileErrorKind::kInUse;
    case ENOTDIR:
      return FileErrorKind::kNoFolder;
    case ENOENT:
      return FileErrorKind::kNotFound;
    default:
      return FileErrorKind::kOther;
  }
}

}  // namespace

FileError file_error_from_errno(int err) {
  // Zero means no error was set, so the result keeps kNone and no reason is added to a message.
  if (err == 0) return {};
  // The C locale's texts are plain ASCII, so they are CP852 as they stand.
  return {kind_of_errno(err), err, std::strerror(err)};
}

std::string file_error_text(const FileError& error) {
  switch (error.kind) {
    case FileErrorKind::kNone:
      return {};
    case FileErrorKind::kNoSpace:
      return cp852("brak miejsca na dysku");
    case FileErrorKind::kNoPermission:
      return cp852("brak uprawnień");
    case FileErrorKind::kInUse:
      return cp852("plik w użyciu");
    case FileErrorKind::kNoFolder:
      return cp852("brak folderu");
    case FileErrorKind::kNotFound:
      return cp852("brak pliku");
    case FileErrorKind::kOther:
      break;
  }
  // Only kOther breaks out to here; with an empty system text, code 5 is told as "błąd systemu 5".
  if (!error.system_text.empty()) return error.system_text;
  return cp852("błąd systemu ") + std::to_string(error.code);
}

std::string with_file_error(std::string_view message, const FileError& error) {
  const std::string why = file_error_text(error);
  if (why.empty()) return std::string(message);
  return std::string(message) + " - " + why;
}

}  // namespace rd::platform

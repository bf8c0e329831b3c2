// The Windows file system: normalized names (CP852 bytes turned into UTF-16 for the wide API),
// positioned I/O, byte-range locks with LockFileEx/UnlockFileEx and native share modes.
//
// Share modes are the system's own: a table or index opened shared lets others read and write
// (FILE_SHARE_READ | FILE_SHARE_WRITE), opened exclusive shares nothing, and
// ERROR_SHARING_VIOLATION is the sharing conflict. Plain files (Share::None) share everything, so a
// log or an exchange file never blocks another station. Byte-range locks sit at the same offsets as
// on every other system; they belong to the handle, so two File objects of one process conflict
// like two stations. An unlock must name exactly a range that was locked (the callers always do).
//
// A table or index open also takes the share-mode byte (kShareModeByte, file_system.h) as the
// POSIX build does: a shared lock for a shared open, an exclusive one for an exclusive open,
// without waiting; a refusal (ERROR_LOCK_VIOLATION) is the sharing conflict too. Linux stations
// know nothing of Windows share modes but see that lock, and this build sees theirs, so the two
// builds refuse each other's exclusive opens. The byte is given back explicitly before the handle
// is closed (Windows frees the locks of a closed handle only in its own time). An exclusive open is
// made with write access even to read, as an exclusive lock seen from another system needs it.
// Removing or renaming a file is refused while another open holds that byte.
//
// Every failed call keeps GetLastError() as its reason (file_error.h); a share-mode byte another
// open holds is told as a file in use.
#include <windows.h>

#include <string>
#include <vector>

#include "platform/cp852.h"
#include "platform/file_error.h"
#include "platform/file_system.h"

namespace rd::platform {

namespace {

// The normalized CP852 name as UTF-16 for the wide API.
std::wstring wide_path(std::string_view name) {
  std::string n = normalize_file_name(name);
  std::wstring out;
  out.reserve(n.size());
  for (unsigned char c : n) out.push_back(static_cast<wchar_t>(unicode_of_cp852(c)));
  return out;
}

OVERLAPPED at(uint64_t offset) {
  OVERLAPPED ov{};
  ov.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  ov.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return ov;
}

// A lock length of 0 means "to the end of every possible file", as on POSIX.
void split_length(uint64_t length, DWORD* low, DWORD* high) {
  if (length == 0) length = ~0ULL;
  *low = static_cast<DWORD>(length & 0xFFFFFFFFu);
  *high = static_cast<DWORD>(length >> 32);
}

constexpr DWORD kChunk = 1u << 30;  // largest single ReadFile/WriteFile

// Takes the share-mode byte on `h` without waiting; false with the system's error when refused.
bool lock_share_byte(HANDLE h, LockKind kind) {
  OVERLAPPED ov = at(kShareModeByte);
  DWORD flags = LOCKFILE_FAIL_IMMEDIATELY;
  if (kind == LockKind::Exclusive) flags |= LOCKFILE_EXCLUSIVE_LOCK;
  return LockFileEx(h, flags, 0, 1, 0, &ov) != 0;
}

void unlock_share_byte(HANDLE h) {
  OVERLAPPED ov = at(kShareModeByte);
  UnlockFileEx(h, 0, 1, 0, &ov);
}

// The reason of the failed call just made.
FileError last_system_error() { return file_error_from_win32(GetLastError()); }

// True when another open holds `path` in a table mode: its share-mode byte cannot be taken
// exclusively, or the system refuses even an open that shares everything. `why` then says so.
bool held_elsewhere(const std::wstring& path, FileError* why) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    if (GetLastError() != ERROR_SHARING_VIOLATION) return false;
    *why = last_system_error();
    return true;
  }
  const bool held = !lock_share_byte(h, LockKind::Exclusive);
  if (held) {
    *why = last_system_error();
    why->kind = FileErrorKind::kInUse;
  } else {
    unlock_share_byte(h);
  }
  CloseHandle(h);
  return held;
}

class Win32File : public File {
 public:
  Win32File(HANDLE h, bool append_mode, bool share_byte)
      : h_(h), append_mode_(append_mode), share_byte_(share_byte) {}
  ~Win32File() override {
    if (h_ != INVALID_HANDLE_VALUE) close();
  }

  int64_t read_at(uint64_t offset, void* buffer, size_t length) override {
    size_t done = 0;
    char* p = static_cast<char*>(buffer);
    while (done < length) {
      DWORD want = static_cast<DWORD>(length - done < kChunk ? length - done : kChunk);
      OVERLAPPED ov = at(offset + done);
      DWORD got = 0;
      if (!ReadFile(h_, p + done, want, &got, &ov)) {
        if (GetLastError() == ERROR_HANDLE_EOF) break;
        return failed(-1);
      }
      if (got == 0) break;
      done += got;
    }
    return static_cast<int64_t>(done);
  }

  bool write_at(uint64_t offset, const void* data, size_t length) override {
    if (append_mode_) return append(data, length);
    size_t done = 0;
    const char* p = static_cast<const char*>(data);
    while (done < length) {
      DWORD want = static_cast<DWORD>(length - done < kChunk ? length - done : kChunk);
      OVERLAPPED ov = at(offset + done);
      DWORD put = 0;
      if (!WriteFile(h_, p + done, want, &put, &ov) || put == 0) return failed(false);
      done += put;
    }
    return true;
  }

  bool append(const void* data, size_t length) override {
    if (!append_mode_) {
      int64_t end = size();
      if (end < 0) return false;
      return write_at(static_cast<uint64_t>(end), data, length);
    }
    // Opened with append-only access: every write goes to the end of the file.
    size_t done = 0;
    const char* p = static_cast<const char*>(data);
    while (done < length) {
      DWORD want = static_cast<DWORD>(length - done < kChunk ? length - done : kChunk);
      DWORD put = 0;
      if (!WriteFile(h_, p + done, want, &put, nullptr) || put == 0) return failed(false);
      done += put;
    }
    return true;
  }

  int64_t size() override {
    LARGE_INTEGER s;
    if (!GetFileSizeEx(h_, &s)) return failed(-1);
    return static_cast<int64_t>(s.QuadPart);
  }

  bool truncate(uint64_t length) override {
    FILE_END_OF_FILE_INFO info{};
    info.EndOfFile.QuadPart = static_cast<LONGLONG>(length);
    return SetFileInformationByHandle(h_, FileEndOfFileInfo, &info, sizeof info) != 0 ||
           failed(false);
  }

  bool sync() override { return FlushFileBuffers(h_) != 0 || failed(false); }

  bool lock(uint64_t offset, uint64_t length, LockKind kind, LockWait wait) override {
    DWORD flags = 0;
    if (kind == LockKind::Exclusive) flags |= LOCKFILE_EXCLUSIVE_LOCK;
    if (wait == LockWait::FailAtOnce) flags |= LOCKFILE_FAIL_IMMEDIATELY;
    DWORD low, high;
    split_length(length, &low, &high);
    OVERLAPPED ov = at(offset);
    return LockFileEx(h_, flags, 0, low, high, &ov) != 0 || failed(false);
  }

  bool unlock(uint64_t offset, uint64_t length) override {
    DWORD low, high;
    split_length(length, &low, &high);
    OVERLAPPED ov = at(offset);
    return UnlockFileEx(h_, 0, low, high, &ov) != 0 || failed(false);
  }

  bool close() override {
    if (share_byte_) unlock_share_byte(h_);
    const HANDLE h = h_;
    h_ = INVALID_HANDLE_VALUE;
    return CloseHandle(h) != 0 || failed(false);
  }

  FileError last_error() const override { return error_; }

 private:
  // Keeps GetLastError() as the reason and returns `result`.
  template <typename T>
  T failed(T result) {
    error_ = last_system_error();
    return result;
  }

  HANDLE h_;
  FileError error_;
  bool append_mode_;
  bool share_byte_;  // holds the share-mode byte (a table or index open)
};

// A name from the wide API as CP852 bytes; a character CP852 does not have becomes "?".
std::string cp852_name(const wchar_t* wide) {
  std::string out;
  for (; *wide != L'\0'; ++wide) {
    unsigned char byte = '?';
    for (int c = 0; c < 256; ++c) {
      if (unicode_of_cp852(static_cast<unsigned char>(c)) == static_cast<char32_t>(*wide)) {
        byte = static_cast<unsigned char>(c);
        break;
      }
    }
    out.push_back(static_cast<char>(byte));
  }
  return out;
}

bool attributes(std::string_view name, WIN32_FILE_ATTRIBUTE_DATA* data) {
  return GetFileAttributesExW(wide_path(name).c_str(), GetFileExInfoStandard, data) != 0;
}

class Win32FileSystem : public FileSystem {
 public:
  std::unique_ptr<File> open(std::string_view name, OpenMode mode, Share share,
                             OpenStatus* status) override {
    OpenStatus dummy;
    if (!status) status = &dummy;
    std::wstring path = wide_path(name);
    if (path.empty()) {
      *status = OpenStatus::NotFound;
      error_ = file_error_from_win32(ERROR_FILE_NOT_FOUND);
      return nullptr;
    }
    if (share != Share::None && mode == OpenMode::Append) {
      *status = OpenStatus::Error;
      error_ = file_error_from_win32(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    DWORD access = 0, disposition = OPEN_EXISTING;
    switch (mode) {
      case OpenMode::Read:
        access = share == Share::Exclusive ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
        break;
      case OpenMode::ReadWrite:
        access = GENERIC_READ | GENERIC_WRITE;
        break;
      case OpenMode::Create:
        // Truncated only once the open is granted, so a refused create destroys nothing another
        // station has open.
        access = GENERIC_READ | GENERIC_WRITE;
        disposition = OPEN_ALWAYS;
        break;
      case OpenMode::Append:
        access = FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
        disposition = OPEN_ALWAYS;
        break;
    }
    DWORD share_mode = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    if (share == Share::Shared) share_mode = FILE_SHARE_READ | FILE_SHARE_WRITE;
    if (share == Share::Exclusive) share_mode = 0;
    HANDLE h = CreateFileW(path.c_str(), access, share_mode, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      DWORD err = GetLastError();
      error_ = file_error_from_win32(err);
      if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) {
        *status = OpenStatus::NotFound;
      } else if (err == ERROR_SHARING_VIOLATION) {
        *status = OpenStatus::SharingConflict;
      } else {
        *status = OpenStatus::Error;
      }
      return nullptr;
    }
    if (share != Share::None &&
        !lock_share_byte(h, share == Share::Exclusive ? LockKind::Exclusive : LockKind::Shared)) {
      DWORD err = GetLastError();
      CloseHandle(h);
      *status = err == ERROR_LOCK_VIOLATION ? OpenStatus::SharingConflict : OpenStatus::Error;
      error_ = file_error_from_win32(err);
      if (err == ERROR_LOCK_VIOLATION) error_.kind = FileErrorKind::kInUse;
      return nullptr;
    }
    auto file = std::make_unique<Win32File>(h, mode == OpenMode::Append, share != Share::None);
    if (mode == OpenMode::Create && !file->truncate(0)) {
      *status = OpenStatus::Error;
      error_ = file->last_error();
      return nullptr;
    }
    *status = OpenStatus::Ok;
    return file;
  }

  bool exists(std::string_view name) override {
    return GetFileAttributesW(wide_path(name).c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  bool remove(std::string_view name) override {
    const std::wstring path = wide_path(name);
    if (held_elsewhere(path, &error_)) return false;
    return DeleteFileW(path.c_str()) != 0 || refused();
  }

  bool rename(std::string_view from, std::string_view to) override {
    const std::wstring source = wide_path(from), target = wide_path(to);
    if (held_elsewhere(source, &error_) || held_elsewhere(target, &error_)) return false;
    // Written through: the new entry is on the disk when the call returns, as a folder sync
    // makes it on Linux.
    return MoveFileExW(source.c_str(), target.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0 ||
           refused();
  }

  bool make_directory(std::string_view name) override {
    std::wstring path = wide_path(name);
    if (CreateDirectoryW(path.c_str(), nullptr)) return true;
    const FileError why = last_system_error();
    DWORD a = GetFileAttributesW(path.c_str());
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) return true;
    error_ = why;
    return false;
  }

  int64_t file_size(std::string_view name) override {
    WIN32_FILE_ATTRIBUTE_DATA d;
    if (!attributes(name, &d)) return -1;
    return (static_cast<int64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
  }

  int64_t modified_ns(std::string_view name) override {
    WIN32_FILE_ATTRIBUTE_DATA d;
    if (!attributes(name, &d)) return -1;
    // FILETIME: 100-nanosecond ticks since 1601-01-01; 11,644,473,600 s lie before 1970.
    uint64_t ticks = (static_cast<uint64_t>(d.ftLastWriteTime.dwHighDateTime) << 32) |
                     d.ftLastWriteTime.dwLowDateTime;
    return (static_cast<int64_t>(ticks) - 116444736000000000LL) * 100;
  }

  std::vector<DirectoryEntry> list_directory(std::string_view name) override {
    std::vector<DirectoryEntry> entries;
    const std::wstring pattern = wide_path(name) + L"\\*";
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(pattern.c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return entries;
    do {
      const std::wstring entry = found.cFileName;
      if (entry == L"." || entry == L"..") continue;
      entries.push_back(
          {cp852_name(found.cFileName), (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileW(h, &found));
    FindClose(h);
    return entries;
  }

  bool remove_directory(std::string_view name) override {
    return RemoveDirectoryW(wide_path(name).c_str()) != 0 || refused();
  }

 private:
  // Keeps GetLastError() as the reason of the failed call and returns false.
  bool refused() {
    error_ = last_system_error();
    return false;
  }
};

}  // namespace

FileSystem& real_file_system() {
  static Win32FileSystem fs;
  return fs;
}

}  // namespace rd::platform

// The POSIX file system: names found as Windows finds them, positioned I/O, byte-range locks and
// share modes.
//
// Names
// -----
// The real file system finds a name the program forms whatever the case of its entries on disk
// (case_insensitive_lookup.h), so the wholesale program's "AS.DBF" is found as "as.dbf" and a new
// file is created in lower case. The file system for names a person gave uses them as written.
//
// Why open-file-description locks
// -------------------------------
// Classic POSIX record locks (F_SETLK) belong to the process: two descriptors of one file in one
// process never conflict, and closing ANY descriptor of the file drops every lock the process holds
// on it. A program that opens one table in two work areas (or opens an index file a second time to
// check it) would then silently lose its record locks, and its two work areas would not exclude
// each other. Open-file-description locks (F_OFD_SETLK / F_OFD_SETLKW, Linux 3.15+) belong to the
// open file description, i.e. to our File object: two File objects conflict like two stations, and
// closing one leaves the other's locks alone. They conflict with classic locks of other processes
// as well, so a station using classic locks still sees ours.
//
// Share modes
// -----------
// Windows refuses an open that conflicts with the share mode of an earlier open. POSIX has no such
// thing, so each table and index file opened with Share::Shared or Share::Exclusive takes an OFD
// lock, without waiting, on one reserved byte:
//
//   OFFSET              SIZE  DESCRIPTION
//   4,294,967,296 (2^32)  1   share-mode byte: shared lock = shared open, exclusive = exclusive
//
// The byte lies past every lock position of the table and index layout (those stay below 2^32:
// 1,000,000,000 .. 2,000,000,000 and 4,000,000,000 .. 4,294,967,295), so share-mode locks never
// collide with record, table, header or index locks. A refused lock is the sharing conflict.
// The file is never grown to that offset: a lock beyond the end of a file is allowed.
//
// Erasing and renaming honour the share mode as Windows does: a file that anyone (this process
// included) holds open shared or exclusive is neither unlinked nor renamed, nor replaced by a
// rename, because unlinking it would leave the holder working on a file no one else sees.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <sstream>

#include "platform/case_insensitive_lookup.h"
#include "platform/file_system.h"

namespace rd::platform {

namespace {

constexpr uint64_t kShareModeByte = 0x100000000ULL;

bool ofd_lock(int fd, short type, uint64_t offset, uint64_t length, bool wait) {
  struct flock fl;
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  fl.l_pid = 0;  // required for OFD locks
  for (;;) {
    if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// True when someone holds `path` open with a share mode. While the answer is false the caller
// holds the share-mode byte exclusively through `*guard` (closed by the caller after the change),
// so no one can open the file with a share mode meanwhile. A file that is missing or cannot be
// opened for writing is not held as far as this test can tell.
bool held_open(const std::string& path, int* guard) {
  *guard = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
  if (*guard < 0) return false;
  if (ofd_lock(*guard, F_WRLCK, kShareModeByte, 1, false)) return false;
  const bool conflict = errno == EAGAIN || errno == EACCES;
  ::close(*guard);
  *guard = -1;
  return conflict;
}

// Runs `change` unless one of `paths` is held open; false (errno EBUSY) when one is.
template <typename Change>
bool unless_held_open(std::initializer_list<const std::string*> paths, Change change) {
  int guards[2] = {-1, -1};
  bool held = false;
  int n = 0;
  for (const std::string* path : paths) held = held || held_open(*path, &guards[n++]);
  const bool done = !held && change();
  const int saved = errno;
  for (int fd : guards) {
    if (fd >= 0) ::close(fd);
  }
  errno = held ? EBUSY : saved;
  return done;
}

class PosixFile : public File {
 public:
  PosixFile(int fd, bool append_mode) : fd_(fd), append_mode_(append_mode) {}
  ~PosixFile() override { ::close(fd_); }

  int64_t read_at(uint64_t offset, void* buffer, size_t length) override {
    size_t done = 0;
    char* p = static_cast<char*>(buffer);
    while (done < length) {
      ssize_t n = ::pread(fd_, p + done, length - done, static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        return -1;
      }
      if (n == 0) break;
      done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
  }

  bool write_at(uint64_t offset, const void* data, size_t length) override {
    if (append_mode_) return append(data, length);
    size_t done = 0;
    const char* p = static_cast<const char*>(data);
    while (done < length) {
      ssize_t n = ::pwrite(fd_, p + done, length - done, static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      done += static_cast<size_t>(n);
    }
    return true;
  }

  bool append(const void* data, size_t length) override {
    if (!append_mode_) {
      int64_t end = size();
      if (end < 0) return false;
      return write_at(static_cast<uint64_t>(end), data, length);
    }
    size_t done = 0;
    const char* p = static_cast<const char*>(data);
    while (done < length) {
      ssize_t n = ::write(fd_, p + done, length - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      done += static_cast<size_t>(n);
    }
    return true;
  }

  int64_t size() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
  }

  bool truncate(uint64_t length) override {
    return ::ftruncate(fd_, static_cast<off_t>(length)) == 0;
  }

  bool sync() override { return ::fdatasync(fd_) == 0; }

  bool lock(uint64_t offset, uint64_t length, LockKind kind, LockWait wait) override {
    return ofd_lock(fd_, kind == LockKind::Shared ? F_RDLCK : F_WRLCK, offset, length,
                    wait == LockWait::UntilGranted);
  }

  bool unlock(uint64_t offset, uint64_t length) override {
    return ofd_lock(fd_, F_UNLCK, offset, length, false);
  }

 private:
  int fd_;
  bool append_mode_;
};

class PosixFileSystem : public FileSystem {
 public:
  explicit PosixFileSystem(bool ignoring_case) : ignoring_case_(ignoring_case) {}

  std::unique_ptr<File> open(std::string_view name, OpenMode mode, Share share,
                             OpenStatus* status) override {
    OpenStatus dummy;
    if (!status) status = &dummy;
    std::string path = on_disk(name);
    int flags = O_CLOEXEC;
    switch (mode) {
      case OpenMode::Read:
        // An exclusive share lock needs a descriptor open for writing.
        flags |= share == Share::Exclusive ? O_RDWR : O_RDONLY;
        break;
      case OpenMode::ReadWrite:
        flags |= O_RDWR;
        break;
      case OpenMode::Create:
        // Truncated only after the share-mode lock is granted, so a refused create destroys
        // nothing another station has open.
        flags |= O_RDWR | O_CREAT;
        break;
      case OpenMode::Append:
        flags |= O_WRONLY | O_CREAT | O_APPEND;
        break;
    }
    if (path.empty()) {
      *status = OpenStatus::NotFound;
      return nullptr;
    }
    int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) {
      *status = errno == ENOENT ? OpenStatus::NotFound : OpenStatus::Error;
      return nullptr;
    }
    if (share != Share::None) {
      if (mode == OpenMode::Append) {
        ::close(fd);
        *status = OpenStatus::Error;
        return nullptr;
      }
      short type = share == Share::Shared ? F_RDLCK : F_WRLCK;
      if (!ofd_lock(fd, type, kShareModeByte, 1, false)) {
        int err = errno;
        ::close(fd);
        *status =
            (err == EAGAIN || err == EACCES) ? OpenStatus::SharingConflict : OpenStatus::Error;
        return nullptr;
      }
    }
    if (mode == OpenMode::Create && ::ftruncate(fd, 0) != 0) {
      ::close(fd);
      *status = OpenStatus::Error;
      return nullptr;
    }
    *status = OpenStatus::Ok;
    return std::make_unique<PosixFile>(fd, mode == OpenMode::Append);
  }

  bool exists(std::string_view name) override {
    struct stat st;
    return ::stat(on_disk(name).c_str(), &st) == 0;
  }

  bool remove(std::string_view name) override {
    const std::string path = on_disk(name);
    return unless_held_open({&path}, [&] { return ::unlink(path.c_str()) == 0; });
  }

  bool rename(std::string_view from, std::string_view to) override {
    const std::string source = on_disk(from), target = on_disk(to);
    return unless_held_open({&source, &target},
                            [&] { return ::rename(source.c_str(), target.c_str()) == 0; });
  }

  bool make_directory(std::string_view name) override {
    std::string path = on_disk(name);
    if (::mkdir(path.c_str(), 0777) == 0) return true;
    struct stat st;
    return errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }

  int64_t file_size(std::string_view name) override {
    struct stat st;
    if (::stat(on_disk(name).c_str(), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
  }

  int64_t modified_ns(std::string_view name) override {
    struct stat st;
    if (::stat(on_disk(name).c_str(), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  }

 private:
  // The path of the entry `name` stands for.
  std::string on_disk(std::string_view name) const {
    std::string path = normalize_file_name(name);
    return ignoring_case_ ? find_path_ignoring_case(path) : path;
  }

  bool ignoring_case_;
};

}  // namespace

std::string normalize_file_name(std::string_view name) {
  size_t b = 0, e = name.size();
  while (b < e && (name[b] == ' ' || name[b] == '\t')) ++b;
  while (e > b && (name[e - 1] == ' ' || name[e - 1] == '\t')) --e;
  std::string out(name.substr(b, e - b));
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

FileSystem& real_file_system() {
  static PosixFileSystem fs(true);
  return fs;
}

FileSystem& given_name_file_system() {
  static PosixFileSystem fs(false);
  return fs;
}

}  // namespace rd::platform

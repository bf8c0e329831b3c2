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
// lock, without waiting, on the share-mode byte (kShareModeByte, 2^32, file_system.h): a shared
// lock for a shared open, an exclusive one for an exclusive open. A refused lock is the sharing
// conflict. The Windows build takes the same byte, so the two builds see each other's opens.
// The file is never grown to that offset: a lock beyond the end of a file is allowed.
//
// Removing or replacing a file takes that byte exclusively first (through a descriptor of its
// own, held until the name is gone), so a table or index open anywhere in a table mode stays, as
// Windows keeps a file open without delete sharing.
//
// Network mounts
// --------------
// On a mounted Windows share the server enforces the Windows stations' share modes: an open of a
// file another station holds exclusively is refused by the server with a sharing violation, which
// the Linux SMB client returns as EBUSY (its SMB1 and SMB2/3 error tables both map the sharing
// violation to EBUSY). EBUSY and ETXTBSY ("file busy") are therefore sharing conflicts. EACCES is
// not: it is also the lasting refusal of a file without permission, which a retrying caller would
// wait on for ever.
//
// Errors
// ------
// Every failed call keeps errno as its reason (file_error.h), in the file for the calls on an open
// file and in the file system for open, remove, rename and the folder calls. A missing entry
// whose folder is missing too is told as a missing folder; a share-mode byte another open holds
// as a file in use.
#include "platform/file_system_posix.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/case_insensitive_lookup.h"
#include "platform/file_system.h"

namespace rd::platform {

namespace {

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

// The errors of open(2) that mean another station holds the file (see "Network mounts").
bool busy_elsewhere(int err) { return err == EBUSY || err == ETXTBSY; }

// The folder part of `path` ("." for a bare name).
std::string disk_folder_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The error `err` met on `path`: a missing entry whose folder is missing too is a missing folder.
FileError error_on(int err, const std::string& path) {
  FileError error = file_error_from_errno(err);
  struct stat st;
  if (err == ENOENT && (::stat(disk_folder_of(path).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
    error.kind = FileErrorKind::kNoFolder;
  }
  return error;
}

// A share-mode byte another open holds: the file is in use.
FileError in_use(int err) {
  FileError error = file_error_from_errno(err);
  error.kind = FileErrorKind::kInUse;
  return error;
}

// The share-mode byte of one file taken exclusively through a descriptor of its own, for as long
// as this object lives: while it is held nobody opens the file in a table mode. held_elsewhere()
// tells that it was refused; a file that cannot be opened for writing is not claimed at all
// (then nothing is known, and the caller goes on as the system lets it).
class ExclusiveClaim {
 public:
  ExclusiveClaim(const OpenCall& open_call, const std::string& path) {
    fd_ = open_call(path.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd_ < 0) {
      held_elsewhere_ = busy_elsewhere(errno);
      if (held_elsewhere_) error_ = in_use(errno);
    } else if (!ofd_lock(fd_, F_WRLCK, kShareModeByte, 1, false)) {
      held_elsewhere_ = errno == EAGAIN || errno == EACCES;
      if (held_elsewhere_) error_ = in_use(errno);
    }
  }
  ~ExclusiveClaim() {
    if (fd_ >= 0) ::close(fd_);
  }
  ExclusiveClaim(const ExclusiveClaim&) = delete;
  ExclusiveClaim& operator=(const ExclusiveClaim&) = delete;
  bool held_elsewhere() const { return held_elsewhere_; }
  // Why it is held (kInUse), when it is.
  const FileError& error() const { return error_; }

 private:
  int fd_ = -1;
  bool held_elsewhere_ = false;
  FileError error_;
};

class PosixFile : public File {
 public:
  PosixFile(int fd, bool append_mode) : fd_(fd), append_mode_(append_mode) {}
  int descriptor() const { return fd_; }
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  int64_t read_at(uint64_t offset, void* buffer, size_t length) override {
    size_t done = 0;
    char* p = static_cast<char*>(buffer);
    while (done < length) {
      ssize_t n = ::pread(fd_, p + done, length - done, static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        return failed(-1);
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
        return failed(false);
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
        return failed(false);
      }
      done += static_cast<size_t>(n);
    }
    return true;
  }

  int64_t size() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return failed(-1);
    return static_cast<int64_t>(st.st_size);
  }

  bool truncate(uint64_t length) override {
    return ::ftruncate(fd_, static_cast<off_t>(length)) == 0 || failed(false);
  }

  bool sync() override { return ::fdatasync(fd_) == 0 || failed(false); }

  bool lock(uint64_t offset, uint64_t length, LockKind kind, LockWait wait) override {
    return ofd_lock(fd_, kind == LockKind::Shared ? F_RDLCK : F_WRLCK, offset, length,
                    wait == LockWait::UntilGranted) ||
           failed(false);
  }

  bool unlock(uint64_t offset, uint64_t length) override {
    return ofd_lock(fd_, F_UNLCK, offset, length, false) || failed(false);
  }

  bool close() override {
    const int fd = fd_;
    fd_ = -1;
    // The descriptor is gone whatever close(2) answers (EINTR included): never closed twice.
    return ::close(fd) == 0 || failed(false);
  }

  FileError last_error() const override { return error_; }

 private:
  // Keeps errno as the reason and returns `result`.
  template <typename T>
  T failed(T result) {
    error_ = file_error_from_errno(errno);
    return result;
  }

  int fd_;
  bool append_mode_;
  FileError error_;
};

class PosixFileSystem : public FileSystem {
 public:
  PosixFileSystem(bool ignoring_case, OpenCall open_call)
      : ignoring_case_(ignoring_case), open_(std::move(open_call)) {}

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
      error_ = file_error_from_errno(ENOENT);
      return nullptr;
    }
    int fd = open_(path.c_str(), flags, 0666);
    if (fd < 0) {
      const int err = errno;
      *status = err == ENOENT         ? OpenStatus::NotFound
                : busy_elsewhere(err) ? OpenStatus::SharingConflict
                                      : OpenStatus::Error;
      error_ = error_on(err, path);
      return nullptr;
    }
    if (share != Share::None) {
      if (mode == OpenMode::Append) {
        ::close(fd);
        *status = OpenStatus::Error;
        error_ = file_error_from_errno(EINVAL);
        return nullptr;
      }
      short type = share == Share::Shared ? F_RDLCK : F_WRLCK;
      if (!ofd_lock(fd, type, kShareModeByte, 1, false)) {
        int err = errno;
        ::close(fd);
        const bool held = err == EAGAIN || err == EACCES;
        *status = held ? OpenStatus::SharingConflict : OpenStatus::Error;
        error_ = held ? in_use(err) : file_error_from_errno(err);
        return nullptr;
      }
    }
    if (mode == OpenMode::Create && ::ftruncate(fd, 0) != 0) {
      error_ = file_error_from_errno(errno);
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
    ExclusiveClaim claim(open_, path);
    if (claim.held_elsewhere()) return refused(claim.error());
    return ::unlink(path.c_str()) == 0 || refused(error_on(errno, path));
  }

  bool rename(std::string_view from, std::string_view to) override {
    const std::string source = on_disk(from), target = on_disk(to);
    if (source != target) {
      ExclusiveClaim source_claim(open_, source);
      ExclusiveClaim target_claim(open_, target);
      if (source_claim.held_elsewhere()) return refused(source_claim.error());
      if (target_claim.held_elsewhere()) return refused(target_claim.error());
      if (::rename(source.c_str(), target.c_str()) == 0) return true;
    } else if (::rename(source.c_str(), target.c_str()) == 0) {
      return true;
    }
    const int err = errno;
    struct stat st;
    return refused(error_on(err, ::stat(source.c_str(), &st) == 0 ? target : source));
  }

  bool make_directory(std::string_view name) override {
    std::string path = on_disk(name);
    if (::mkdir(path.c_str(), 0777) == 0) return true;
    const int err = errno;
    struct stat st;
    if (err == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
    return refused(error_on(err, path));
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

  std::vector<DirectoryEntry> list_directory(std::string_view name) override {
    const std::string path = on_disk(name);
    std::vector<DirectoryEntry> entries;
    DIR* d = ::opendir(path.c_str());
    if (d == nullptr) return entries;
    while (const struct dirent* e = ::readdir(d)) {
      const std::string entry = e->d_name;
      if (entry == "." || entry == "..") continue;
      struct stat st;
      const bool directory = ::stat((path + "/" + entry).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
      entries.push_back({entry, directory});
    }
    ::closedir(d);
    return entries;
  }

  bool remove_directory(std::string_view name) override {
    const std::string path = on_disk(name);
    return ::rmdir(path.c_str()) == 0 || refused(error_on(errno, path));
  }

  bool sync_directory(std::string_view name) override {
    const std::string path = name.empty() ? "." : on_disk(name);
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return refused(error_on(errno, path));
    const bool synced = ::fsync(fd) == 0;
    const int err = errno;
    ::close(fd);
    return synced || refused(error_on(err, path));
  }

  // One flush of each file system the files are on: its cost does not grow with their number.
  bool sync_files(const std::vector<File*>& files) override {
    std::vector<dev_t> flushed;
    bool all = true;
    for (File* file : files) {
      const auto* posix = dynamic_cast<const PosixFile*>(file);
      struct stat st;
      if (!posix || ::fstat(posix->descriptor(), &st) != 0) {
        all = file->sync() && all;
        continue;
      }
      if (std::find(flushed.begin(), flushed.end(), st.st_dev) != flushed.end()) continue;
      flushed.push_back(st.st_dev);
#ifdef __linux__
      if (::syncfs(posix->descriptor()) != 0) all = refused(file_error_from_errno(errno));
#else
      all = file->sync() && all;
#endif
    }
    return all;
  }

 private:
  // Keeps `why` as the reason of the failed call and returns false.
  bool refused(FileError why) {
    error_ = std::move(why);
    return false;
  }

  // The path of the entry `name` stands for.
  std::string on_disk(std::string_view name) const {
    std::string path = normalize_file_name(name);
    return ignoring_case_ ? find_path_ignoring_case(path) : path;
  }

  bool ignoring_case_;
  OpenCall open_;
};

int system_open(const char* path, int flags, unsigned mode) {
  return ::open(path, flags, static_cast<mode_t>(mode));
}

}  // namespace

FileSystem& real_file_system() {
  static PosixFileSystem fs(true, system_open);
  return fs;
}

FileSystem& given_name_file_system() {
  static PosixFileSystem fs(false, system_open);
  return fs;
}

std::unique_ptr<FileSystem> posix_file_system(OpenCall open_call) {
  return std::make_unique<PosixFileSystem>(true, std::move(open_call));
}

}  // namespace rd::platform

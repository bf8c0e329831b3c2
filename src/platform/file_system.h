// Files, positioned I/O, byte-range locks and share modes behind one narrow interface, so tests can
// swap in doubles that count, fail or kill at the Nth write.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_error.h"

namespace rd::platform {

// Every name handed to a file operation goes through this: blanks trimmed at both ends. On POSIX
// "\" becomes "/" and the case is kept (the real file system then finds the entry whatever its
// case); on Windows letters are lowered (ASCII and CP852), which that file system ignores anyway.
std::string normalize_file_name(std::string_view name);

// True when two names stand for one file: equal once normalized, without regard to case.
bool same_file_name(std::string_view a, std::string_view b);

enum class Share {
  None,       // plain file, no share-mode emulation (exchange files, logs, printer output)
  Shared,     // table/index opened shared: denies nothing, refused while someone holds it exclusive
  Exclusive,  // table/index opened exclusive: refused while anyone else has it open
};

// The share-mode byte. Every build takes a byte-range lock here on each table and index file it
// opens shared (shared lock) or exclusive (exclusive lock), without waiting; a refusal is the
// sharing conflict. POSIX has no share modes, so there it is the only guard; Windows has them and
// takes the byte as well, so that a Windows and a Linux station sharing one database refuse each
// other's exclusive opens. A table or index held this way is also not removed or replaced.
//
//   OFFSET                SIZE  DESCRIPTION
//   4,294,967,296 (2^32)  1     shared lock = shared open, exclusive lock = exclusive open
//
// It lies past every lock position of the table and index layout (all below 2^32), so it never
// collides with record, table, header or index locks; the file is never grown to it.
inline constexpr uint64_t kShareModeByte = 0x100000000ULL;

enum class OpenMode {
  Read,       // existing file, read only
  ReadWrite,  // existing file, read and write
  Create,     // create or truncate, read and write
  Append,     // create if missing, writes go to the end
};

enum class OpenStatus { Ok, NotFound, SharingConflict, Error };

enum class LockKind { Shared, Exclusive };

// One entry of a directory listing.
struct DirectoryEntry {
  std::string name;  // as on disk, without the directory
  bool directory = false;
};
enum class LockWait { FailAtOnce, UntilGranted };

class File {
 public:
  virtual ~File() = default;
  // Positioned read; returns the bytes read (fewer at end of file), -1 on error.
  virtual int64_t read_at(uint64_t offset, void* buffer, size_t length) = 0;
  // Positioned write of all bytes; false on error (the error is never swallowed by callers).
  virtual bool write_at(uint64_t offset, const void* data, size_t length) = 0;
  virtual bool append(const void* data, size_t length) = 0;
  virtual int64_t size() = 0;
  virtual bool truncate(uint64_t length) = 0;
  virtual bool sync() = 0;
  // Byte-range lock on this open file (open-file-description lock on POSIX: it belongs to this
  // handle, not to the process, so two handles of one process conflict like two stations).
  virtual bool lock(uint64_t offset, uint64_t length, LockKind kind, LockWait wait) = 0;
  virtual bool unlock(uint64_t offset, uint64_t length) = 0;
  // Closes the file; false when the system reports an error at the close (a write it had kept
  // back and could not make, as a network share may). No other call may follow. A file not
  // closed this way is closed when it is destroyed, without a word.
  virtual bool close() { return true; }
  // Why the latest failed call on this file failed (kNone when not known).
  virtual FileError last_error() const { return {}; }
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens `name` (normalized here). `status` tells why a null result came back.
  virtual std::unique_ptr<File> open(std::string_view name, OpenMode mode, Share share,
                                     OpenStatus* status = nullptr) = 0;
  virtual bool exists(std::string_view name) = 0;
  // Both refuse (false) while another open holds the file (or the target) in a table mode.
  virtual bool remove(std::string_view name) = 0;
  virtual bool rename(std::string_view from, std::string_view to) = 0;
  virtual bool make_directory(std::string_view name) = 0;
  virtual int64_t file_size(std::string_view name) = 0;  // -1 when missing
  // Modification time in nanoseconds since the epoch, -1 when missing.
  virtual int64_t modified_ns(std::string_view name) = 0;
  // The entries of the directory `name` ("." and ".." left out) in no set order; empty when it is
  // missing or cannot be read.
  virtual std::vector<DirectoryEntry> list_directory(std::string_view name) = 0;
  // Removes the directory `name` when it is empty; false when it is not removed.
  virtual bool remove_directory(std::string_view name) = 0;
  // Whole-file helpers for small text files (exchange files, logs), built on open() and the
  // positioned calls of File, so every backend and test double shares them.
  // write_file and append_file succeed only when the open, the write and the close all did.
  virtual bool read_file(std::string_view name, std::string* out);
  virtual bool write_file(std::string_view name, std::string_view data);
  virtual bool append_file(std::string_view name, std::string_view data);
  // Why the latest failed open, remove, rename, make_directory, remove_directory or whole-file
  // helper call failed (kNone when not known). Read it right after the failure: the next failure
  // replaces it.
  virtual FileError last_error() const { return error_; }

  // Durability, for what a later step or the next start relies on after a power cut.
  // The entries of folder `name` ("" for the working directory) as they stand now: a file
  // created, renamed or removed in it stays so. False when it cannot be made sure. A file system
  // that keeps its folders' entries itself (Windows) has nothing to do.
  virtual bool sync_directory(std::string_view name);
  // The bytes of every file in `files` as they stand now, by the cheapest means the system has
  // (on Linux one flush of each file system they are on, whatever their number; elsewhere each
  // file's own). False when any could not be made sure.
  virtual bool sync_files(const std::vector<File*>& files);

 protected:
  FileError error_;  // kept by the calls above when they fail
};

// Writes `data` whole into `temp`, syncs it and renames it over `name`, and syncs their folder,
// so that `name` holds either its old bytes or all the new ones, whatever stop or power cut comes
// in between. False when any step fails (`temp` is then removed).
bool write_file_synced(FileSystem& fs, std::string_view temp, std::string_view name,
                       std::string_view data);

// True when no file `name` is left: it was removed, or there was none. False, with the reason in
// fs.last_error(), when it is still there.
bool remove_if_present(FileSystem& fs, std::string_view name);

// The folder part of `name` ("robrd\\arch" of "robrd\\arch\\odczyt.txt"; "" for a bare name), for
// sync_directory.
std::string folder_of(std::string_view name);

// The real file system of this machine, relative to the process's working directory, for the
// names the program forms: on POSIX each relative name is found without regard to case, as on
// Windows, and a new file or folder gets a lower-case name (case_insensitive_lookup.h). A name
// matching two entries that differ only in case throws FileNameClash (file_name_clash.h).
FileSystem& real_file_system();

// The same files for names a person gave (command-line paths): used as written, only trimmed and
// with backslashes turned into slashes.
FileSystem& given_name_file_system();

}  // namespace rd::platform

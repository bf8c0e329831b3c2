// The whole-file helpers of every file system, over its open() and the positioned file calls, and
// the normalizing and comparison of file names.
#include "platform/file_system.h"

#include <algorithm>

#include "platform/cp852.h"
#include "platform/text.h"

namespace rd::platform {

// Puts file names into one form and builds whole-file reads, writes and replacements on open() and
// the calls of File. The read, write and append helpers copy the reason from the open file into
// error_ before that file is destroyed; when the open itself fails they return without touching
// error_.
std::string normalize_file_name(std::string_view name) {
  const std::string_view bare = trimmed(name, kBlankOrTab);
#ifdef _WIN32
  return cp852_lower_text(bare);
#else
  std::string out(bare);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
#endif
}

bool same_file_name(std::string_view a, std::string_view b) {
  // Lowering both sides after normalizing makes "Dane\A.TXT" and "dane/a.txt" equal on POSIX,
  // where normalizing alone keeps the case.
  return cp852_lower_text(normalize_file_name(a)) == cp852_lower_text(normalize_file_name(b));
}

#ifdef _WIN32
// Windows finds names without regard to case itself: one file system serves both kinds of name.
FileSystem& given_name_file_system() { return real_file_system(); }
#endif

bool FileSystem::read_file(std::string_view name, std::string* out) {
  auto f = open(name, OpenMode::Read, Share::None, nullptr);
  if (!f) return false;
  int64_t n = f->size();
  int64_t got = -1;
  // A failed size() leaves got at -1, so it shares the error path of a failed read.
  if (n >= 0) {
    out->assign(static_cast<size_t>(n), '\0');
    got = f->read_at(0, out->data(), out->size());
  }
  if (got < 0) {
    error_ = f->last_error();
    return false;
  }
  // The file may have shrunk since size() was asked; this cuts off the zeros that were not read
  // over.
  out->resize(static_cast<size_t>(got));
  return true;
}

bool FileSystem::write_file(std::string_view name, std::string_view data) {
  auto f = open(name, OpenMode::Create, Share::None, nullptr);
  if (!f) return false;
  // close() runs only after a full write, and its result counts because a kept-back write may fail
  // only there.
  if (f->write_at(0, data.data(), data.size()) && f->close()) return true;
  error_ = f->last_error();
  return false;
}

bool FileSystem::append_file(std::string_view name, std::string_view data) {
  auto f = open(name, OpenMode::Append, Share::None, nullptr);
  if (!f) return false;
  if (f->append(data.data(), data.size()) && f->close()) return true;
  error_ = f->last_error();
  return false;
}

bool FileSystem::sync_directory(std::string_view) { return true; }

bool FileSystem::sync_files(const std::vector<File*>& files) {
  bool all = true;
  // sync() stands first so that a failure does not keep the remaining files from being synced.
  for (File* file : files) all = file->sync() && all;
  return all;
}

std::string folder_of(std::string_view name) {
  const size_t end = name.find_last_of("\\/");
  return end == std::string_view::npos ? std::string() : std::string(name.substr(0, end));
}

bool remove_if_present(FileSystem& fs, std::string_view name) {
  // exists() keeps no error: the removal's reason stays the latest.
  return fs.remove(name) || !fs.exists(name);
}

bool write_file_synced(FileSystem& fs, std::string_view temp, std::string_view name,
                       std::string_view data) {
  auto file = fs.open(temp, OpenMode::Create, Share::None);
  if (!file) return false;
  const bool written = file->write_at(0, data.data(), data.size()) && file->sync();
  // The handle is gone before the rename or the removal, so neither meets a temp file still open
  // here.
  file.reset();
  // The bytes are synced before the rename, else a power cut could leave the new name on
  // incomplete data. If only the folder sync fails, the result is false although `name` already
  // holds the new bytes.
  if (written && fs.rename(temp, name)) return fs.sync_directory(folder_of(name));
  fs.remove(temp);
  return false;
}

}  // namespace rd::platform

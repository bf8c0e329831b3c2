// Case-insensitive lookup of program-formed names on POSIX (see case_insensitive_lookup.h).
//
// Directory listings are remembered, keyed by the directory's path, with its device, inode and
// modification time. A remembered listing is used only to find an entry that is then confirmed
// to exist; "no such entry", "two such entries" and any change of the directory always read the
// directory again. So the memory can save a read but never hide a file another program has just
// written (which would make the program create a twin in lower case beside it).
#include <dirent.h>
#include <sys/stat.h>

#include <map>
#include <mutex>
#include <vector>

#include "platform/case_insensitive_lookup.h"
#include "platform/cp852.h"
#include "platform/file_name_clash.h"

namespace rd::platform {

namespace {

// More directories than a database has are never needed; past this the memory starts afresh.
constexpr size_t kRememberedDirectories = 64;

struct Listing {
  dev_t device = 0;
  ino_t inode = 0;
  int64_t modified_ns = 0;
  std::vector<std::string> names;
};

std::mutex listings_mutex;
std::map<std::string, Listing>& listings() {
  static std::map<std::string, Listing> remembered;
  return remembered;
}

bool entry_exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

std::string joined(const std::string& dir, std::string_view name) {
  return dir.empty() ? std::string(name) : dir + "/" + std::string(name);
}

int64_t modified_ns_of(const struct stat& st) {
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

std::vector<std::string> matching(const std::vector<std::string>& names,
                                  const std::string& folded) {
  std::vector<std::string> out;
  for (const std::string& n : names) {
    if (n.size() == folded.size() && cp852_lower_text(n) == folded) out.push_back(n);
  }
  return out;
}

// Reads `dir` ("" is the working directory) into `listing`; false when it cannot be read.
bool read_directory(const std::string& dir, const struct stat& st, Listing* listing) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return false;
  listing->device = st.st_dev;
  listing->inode = st.st_ino;
  listing->modified_ns = modified_ns_of(st);
  listing->names.clear();
  while (const struct dirent* e = ::readdir(d)) {
    std::string_view n = e->d_name;
    if (n != "." && n != "..") listing->names.emplace_back(n);
  }
  ::closedir(d);
  return true;
}

// The entry of `dir` equal to `name` without regard to case, or "" when there is none.
std::string entry_ignoring_case(const std::string& dir, std::string_view name) {
  struct stat st;
  if (::stat(dir.empty() ? "." : dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  const std::string folded = cp852_lower_text(name);
  std::lock_guard<std::mutex> guard(listings_mutex);
  auto& remembered = listings();
  auto it = remembered.find(dir);
  if (it != remembered.end() && it->second.device == st.st_dev && it->second.inode == st.st_ino &&
      it->second.modified_ns == modified_ns_of(st)) {
    std::vector<std::string> found = matching(it->second.names, folded);
    if (found.size() == 1 && entry_exists(joined(dir, found[0]))) return found[0];
  }
  if (remembered.size() >= kRememberedDirectories) remembered.clear();
  Listing& listing = remembered[dir];
  if (!read_directory(dir, st, &listing)) {
    remembered.erase(dir);
    return {};
  }
  std::vector<std::string> found = matching(listing.names, folded);
  if (found.size() > 1) throw FileNameClash(joined(dir, found[0]), joined(dir, found[1]));
  return found.empty() ? std::string() : found[0];
}

}  // namespace

std::string find_path_ignoring_case(std::string_view path) {
  if (path.empty() || path.front() == '/') return std::string(path);
  std::string whole(path);
  if (entry_exists(whole)) return whole;  // the exact name: no directory is read
  std::string out;
  bool found_so_far = true;
  size_t start = 0;
  for (;;) {
    size_t slash = path.find('/', start);
    std::string_view part =
        path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
    std::string entry(part);
    if (part.empty() || part == "." || part == "..") {
      // kept as written
    } else if (!found_so_far) {
      entry = cp852_lower_text(part);
    } else if (!entry_exists(joined(out, part))) {
      entry = entry_ignoring_case(out, part);
      if (entry.empty()) {
        found_so_far = false;
        entry = cp852_lower_text(part);
      }
    }
    out = joined(out, entry);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return out;
}

void forget_directory_listings() {
  std::lock_guard<std::mutex> guard(listings_mutex);
  listings().clear();
}

}  // namespace rd::platform

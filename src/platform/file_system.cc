// The whole-file helpers of every file system, over its open() and the positioned file calls.
#include "platform/file_system.h"

namespace rd::platform {

bool FileSystem::read_file(std::string_view name, std::string* out) {
  auto f = open(name, OpenMode::Read, Share::None, nullptr);
  if (!f) return false;
  int64_t n = f->size();
  if (n < 0) return false;
  out->assign(static_cast<size_t>(n), '\0');
  int64_t got = f->read_at(0, out->data(), out->size());
  if (got < 0) return false;
  out->resize(static_cast<size_t>(got));
  return true;
}

bool FileSystem::write_file(std::string_view name, std::string_view data) {
  auto f = open(name, OpenMode::Create, Share::None, nullptr);
  return f && f->write_at(0, data.data(), data.size());
}

bool FileSystem::append_file(std::string_view name, std::string_view data) {
  auto f = open(name, OpenMode::Append, Share::None, nullptr);
  return f && f->append(data.data(), data.size());
}

}  // namespace rd::platform

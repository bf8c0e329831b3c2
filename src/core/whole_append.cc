// Whole-or-nothing appends.
#include "core/whole_append.h"

#include <algorithm>
#include <cstdint>

namespace rd {

WholeAppend append_whole(platform::FileSystem& fs, std::string_view name, std::string_view text) {
  const int64_t before = std::max<int64_t>(fs.file_size(name), 0);
  auto file = fs.open(name, platform::OpenMode::Append, platform::Share::None);
  if (!file) return WholeAppend::kNotWritten;
  const bool appended = file->append(text.data(), text.size());
  if (appended && file->close()) return WholeAppend::kWritten;
  if (appended) {
    // The close failed: what it kept of the write is looked at through a new handle.
    file.reset();
    file = fs.open(name, platform::OpenMode::ReadWrite, platform::Share::None);
    if (!file)
      return fs.file_size(name) == before ? WholeAppend::kNotWritten : WholeAppend::kLeftCut;
  }
  // A file still of its size took nothing and needs no write (none may be possible).
  if (file->size() == before) return WholeAppend::kNotWritten;
  return file->truncate(static_cast<uint64_t>(before)) ? WholeAppend::kNotWritten
                                                       : WholeAppend::kLeftCut;
}

}  // namespace rd

// The one file-name failure that stops the program: a name the program forms matches two entries
// of a directory that differ only in case, neither spelled exactly as asked. Windows and file
// servers cannot hold such a pair, so the database was changed by hand; which of the two the
// wholesale program uses is unknown, and guessing could post into the wrong table.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace rd::platform {

class FileNameClash : public std::runtime_error {
 public:
  // `first` and `second` are the two paths as they lie on disk.
  FileNameClash(std::string first, std::string second)
      : std::runtime_error("two files differ only in case: " + first + " and " + second),
        first_(std::move(first)),
        second_(std::move(second)) {}
  const std::string& first() const { return first_; }
  const std::string& second() const { return second_; }

 private:
  std::string first_;
  std::string second_;
};

}  // namespace rd::platform

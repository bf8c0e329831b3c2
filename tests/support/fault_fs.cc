// The fault-injecting file system: wrapped files report each write before doing it.
#include "support/fault_fs.h"

#include <unistd.h>

#include <cctype>

namespace rd::test {

namespace {

class FaultFile : public ForwardingFile {
 public:
  FaultFile(FaultFileSystem& fs, std::unique_ptr<platform::File> real, std::string name)
      : ForwardingFile(std::move(real)), fs_(fs), name_(std::move(name)) {}
  bool write_at(uint64_t offset, const void* data, size_t length) override {
    return go_ahead(fs_.before_write(inner(), name_, offset, data, length)) &&
           inner().write_at(offset, data, length);
  }
  bool append(const void* data, size_t length) override {
    int64_t end = inner().size();
    return go_ahead(fs_.before_write(inner(), name_, static_cast<uint64_t>(end < 0 ? 0 : end), data,
                                     length)) &&
           inner().append(data, length);
  }
  bool truncate(uint64_t length) override {
    return go_ahead(fs_.before_write(inner(), name_, length, nullptr, 0)) &&
           inner().truncate(length);
  }
  bool close() override {
    const bool closed = inner().close();
    return go_ahead(fs_.before_close(name_)) && closed;
  }
  platform::FileError last_error() const override {
    return injected_.known() ? injected_ : inner().last_error();
  }

 private:
  // True when the call may go on; otherwise keeps `err` as its reason.
  bool go_ahead(int err) {
    injected_ = err == 0 ? platform::FileError{} : platform::file_error_from_errno(err);
    return err == 0;
  }

  FaultFileSystem& fs_;
  std::string name_;
  platform::FileError injected_;  // the reason of this file's latest failure made by the double
};

// The last component of a path, lower-cased.
std::string base_name(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  std::string out(slash == std::string_view::npos ? path : path.substr(slash + 1));
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

bool FaultFileSystem::is_failing_file(std::string_view name) const {
  return !failing_file_.empty() && base_name(name) == base_name(failing_file_);
}

int FaultFileSystem::before_write(platform::File& file, std::string_view name, uint64_t offset,
                                  const void* data, size_t length) {
  const int err = write_fault(file, name, offset, data, length);
  if (err != 0 && tear_failed_ && data && length > 1) file.write_at(offset, data, length / 2);
  return err;
}

int FaultFileSystem::write_fault(platform::File& file, std::string_view name, uint64_t offset,
                                 const void* data, size_t length) {
  log_.push_back({std::string(name), offset, length, file.size()});
  if (is_failing_file(name)) {
    if (failing_point_ != Point::kWrite) return 0;
    return ++failing_writes_ >= failing_from_ ? failing_errno_ : 0;
  }
  ++writes_;
  if (fault_ == Fault::Full && nth_ > 0 && writes_ >= nth_) return fault_errno_;
  if (writes_ != nth_) return 0;
  switch (fault_) {
    case Fault::None:
      return 0;
    case Fault::Fail:
    case Fault::Full:
      return fault_errno_;
    case Fault::TornKill:
      if (data && length > 1) file.write_at(offset, data, length / 2);
      [[fallthrough]];
    case Fault::Kill:
      _exit(kKilledExitCode);
  }
  return 0;
}

int FaultFileSystem::before_close(std::string_view name) const {
  return is_failing_file(name) && failing_point_ == Point::kClose ? failing_errno_ : 0;
}

std::unique_ptr<platform::File> FaultFileSystem::open(std::string_view name,
                                                      platform::OpenMode mode,
                                                      platform::Share share,
                                                      platform::OpenStatus* status) {
  own_error_ = false;
  if (is_failing_file(name) && failing_point_ == Point::kOpen && mode != platform::OpenMode::Read) {
    if (status) *status = platform::OpenStatus::Error;
    error_ = platform::file_error_from_errno(failing_errno_);
    own_error_ = true;
    return nullptr;
  }
  auto file = real_.open(name, mode, share, status);
  if (!file) return nullptr;
  return std::make_unique<FaultFile>(*this, std::move(file), std::string(name));
}

bool FaultFileSystem::refused(std::string_view name) {
  own_error_ = is_failing_file(name) && failing_point_ == Point::kRemove;
  if (own_error_) error_ = platform::file_error_from_errno(failing_errno_);
  return own_error_;
}

bool FaultFileSystem::remove(std::string_view name) { return !refused(name) && real_.remove(name); }

bool FaultFileSystem::rename(std::string_view from, std::string_view to) {
  return !refused(from) && !refused(to) && real_.rename(from, to);
}

bool FaultFileSystem::write_file(std::string_view name, std::string_view data) {
  auto f = open(name, platform::OpenMode::Create, platform::Share::None);
  if (!f) return false;
  if (f->write_at(0, data.data(), data.size()) && f->close()) return true;
  error_ = f->last_error();
  own_error_ = true;
  return false;
}

bool FaultFileSystem::append_file(std::string_view name, std::string_view data) {
  auto f = open(name, platform::OpenMode::Append, platform::Share::None);
  if (!f) return false;
  if (f->append(data.data(), data.size()) && f->close()) return true;
  error_ = f->last_error();
  own_error_ = true;
  return false;
}

platform::FileError FaultFileSystem::last_error() const {
  return own_error_ ? error_ : real_.last_error();
}

}  // namespace rd::test

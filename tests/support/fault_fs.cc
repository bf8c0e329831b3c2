// The fault-injecting file system: wrapped files report each write before doing it.
#include "support/fault_fs.h"

#include <unistd.h>

#include <cctype>

namespace rd::test {

namespace {

class FaultFile : public platform::File {
 public:
  FaultFile(FaultFileSystem& fs, std::unique_ptr<platform::File> real, std::string name)
      : fs_(fs), real_(std::move(real)), name_(std::move(name)) {}
  int64_t read_at(uint64_t o, void* b, size_t n) override { return real_->read_at(o, b, n); }
  bool write_at(uint64_t offset, const void* data, size_t length) override {
    return !fs_.before_write(*real_, name_, offset, data, length) &&
           real_->write_at(offset, data, length);
  }
  bool append(const void* data, size_t length) override {
    int64_t end = real_->size();
    return !fs_.before_write(*real_, name_, static_cast<uint64_t>(end < 0 ? 0 : end), data,
                             length) &&
           real_->append(data, length);
  }
  int64_t size() override { return real_->size(); }
  bool truncate(uint64_t length) override {
    return !fs_.before_write(*real_, name_, length, nullptr, 0) && real_->truncate(length);
  }
  bool sync() override { return real_->sync(); }
  bool lock(uint64_t o, uint64_t n, platform::LockKind k, platform::LockWait w) override {
    return real_->lock(o, n, k, w);
  }
  bool unlock(uint64_t o, uint64_t n) override { return real_->unlock(o, n); }

 private:
  FaultFileSystem& fs_;
  std::unique_ptr<platform::File> real_;
  std::string name_;
};

// The last component of a path, lower-cased.
std::string base_name(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  std::string out(slash == std::string_view::npos ? path : path.substr(slash + 1));
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

bool FaultFileSystem::before_write(platform::File& file, std::string_view name, uint64_t offset,
                                   const void* data, size_t length) {
  log_.push_back({std::string(name), offset, length, file.size()});
  if (!failing_file_.empty() && base_name(name) == base_name(failing_file_)) return true;
  ++writes_;
  if (fault_ == Fault::Full && nth_ > 0 && writes_ >= nth_) return true;
  if (writes_ != nth_) return false;
  switch (fault_) {
    case Fault::None:
      return false;
    case Fault::Fail:
    case Fault::Full:
      return true;
    case Fault::TornKill:
      if (data && length > 1) file.write_at(offset, data, length / 2);
      [[fallthrough]];
    case Fault::Kill:
      _exit(kKilledExitCode);
  }
  return false;
}

std::unique_ptr<platform::File> FaultFileSystem::open(std::string_view name,
                                                      platform::OpenMode mode,
                                                      platform::Share share,
                                                      platform::OpenStatus* status) {
  auto file = real_.open(name, mode, share, status);
  if (!file) return nullptr;
  return std::make_unique<FaultFile>(*this, std::move(file), std::string(name));
}

bool FaultFileSystem::write_file(std::string_view name, std::string_view data) {
  auto f = open(name, platform::OpenMode::Create, platform::Share::None);
  return f && f->write_at(0, data.data(), data.size());
}

bool FaultFileSystem::append_file(std::string_view name, std::string_view data) {
  auto f = open(name, platform::OpenMode::Append, platform::Share::None);
  return f && f->append(data.data(), data.size());
}

}  // namespace rd::test

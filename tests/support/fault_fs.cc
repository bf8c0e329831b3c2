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
    return !fs_.before_write(inner(), name_, offset, data, length) &&
           inner().write_at(offset, data, length);
  }
  bool append(const void* data, size_t length) override {
    int64_t end = inner().size();
    return !fs_.before_write(inner(), name_, static_cast<uint64_t>(end < 0 ? 0 : end), data,
                             length) &&
           inner().append(data, length);
  }
  bool truncate(uint64_t length) override {
    return !fs_.before_write(inner(), name_, length, nullptr, 0) && inner().truncate(length);
  }

 private:
  FaultFileSystem& fs_;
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

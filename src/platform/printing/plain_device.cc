// Plain printer output: a parallel port device or a file created anew.
#include "platform/printing/plain_device.h"

#include <errno.h>
#include <fcntl.h>

#include "platform/file_system.h"
#include "platform/text.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace rd::platform {

namespace {

class StdioDevice : public PlainDevice {
 public:
  explicit StdioDevice(FILE* f) : f_(f) {}
  ~StdioDevice() override { close(); }
  bool write(std::string_view bytes) override {
    if (f_ && std::fwrite(bytes.data(), 1, bytes.size(), f_) == bytes.size()) return true;
    error_ = file_error_from_errno(errno);
    return false;
  }
  bool close() override {
    if (!f_) return true;
    // What the stream still holds is written here: a full disk shows at the latest now.
    bool ok = std::fclose(f_) == 0;
    if (!ok) error_ = file_error_from_errno(errno);
    f_ = nullptr;
    return ok;
  }
  FileError last_error() const override { return error_; }

 private:
  FILE* f_;
  FileError error_;
};

// Keeps errno as the reason in `why` (when given) and returns null.
std::unique_ptr<PlainDevice> refused(FileError* why) {
  if (why != nullptr) *why = file_error_from_errno(errno);
  return nullptr;
}

}  // namespace

bool is_port_name(std::string_view name) {
  std::string n = upper_ascii(trimmed(name, kBlankOrTab));
  return n == "LPT1" || n == "LPT2";
}

std::string plain_device_path(std::string_view name) {
  std::string n = upper_ascii(trimmed(name, kBlankOrTab));
#ifdef _WIN32
  if (n == "LPT1" || n == "LPT2") return n;
#else
  if (n == "LPT1") return "/dev/lp0";
  if (n == "LPT2") return "/dev/lp1";
#endif
  return normalize_file_name(name);
}

std::unique_ptr<PlainDevice> open_port_device(const std::string& path, FileError* why) {
  // Write only, without O_CREAT: a missing device is an error, not a new file.
#ifdef _WIN32
  int fd = _open(path.c_str(), _O_WRONLY | _O_BINARY);
#else
  int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
#endif
  if (fd < 0) return refused(why);
#ifdef _WIN32
  FILE* f = _fdopen(fd, "wb");
  if (!f) _close(fd);
#else
  FILE* f = fdopen(fd, "wb");
  if (!f) ::close(fd);
#endif
  if (!f) return refused(why);
  return std::make_unique<StdioDevice>(f);
}

std::unique_ptr<PlainDevice> open_plain_device(std::string_view name, FileError* why) {
  if (is_port_name(name)) return open_port_device(plain_device_path(name), why);
  FILE* f = std::fopen(plain_device_path(name).c_str(), "wb");  // a file is created anew
  if (!f) {
    const bool no_folder = errno == ENOENT;  // a file being created: its folder is missing
    refused(why);
    if (no_folder && why != nullptr) why->kind = FileErrorKind::kNoFolder;
    return nullptr;
  }
  return std::make_unique<StdioDevice>(f);
}

}  // namespace rd::platform

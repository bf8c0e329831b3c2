// Plain printer output: a parallel port device or a file created anew.
#include "platform/printing/plain_device.h"

#include <cctype>

#include "platform/file_system.h"

namespace rd::platform {

namespace {

std::string upper_trimmed(std::string_view name) {
  while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
  std::string out;
  for (char c : name) out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  return out;
}

class StdioDevice : public PlainDevice {
 public:
  explicit StdioDevice(FILE* f) : f_(f) {}
  ~StdioDevice() override { close(); }
  bool write(std::string_view bytes) override {
    return f_ && std::fwrite(bytes.data(), 1, bytes.size(), f_) == bytes.size();
  }
  bool close() override {
    if (!f_) return true;
    bool ok = std::fclose(f_) == 0;
    f_ = nullptr;
    return ok;
  }

 private:
  FILE* f_;
};

}  // namespace

bool is_port_name(std::string_view name) {
  std::string n = upper_trimmed(name);
  return n == "LPT1" || n == "LPT2";
}

std::string plain_device_path(std::string_view name) {
  std::string n = upper_trimmed(name);
  if (n == "LPT1") return "/dev/lp0";
  if (n == "LPT2") return "/dev/lp1";
  return normalize_file_name(name);
}

std::unique_ptr<PlainDevice> open_plain_device(std::string_view name) {
  // A port is written without truncation (it is a device); a file is created anew.
  FILE* f = std::fopen(plain_device_path(name).c_str(), is_port_name(name) ? "ab" : "wb");
  if (!f) return nullptr;
  return std::make_unique<StdioDevice>(f);
}

}  // namespace rd::platform

// The plain printer device: bytes sent as they are to a parallel port ("LPT1" is /dev/lp0,
// "LPT2" is /dev/lp1 on POSIX; the devices LPT1 and LPT2 on Windows) or to a file of any other
// name, created anew. A port is only ever opened, never created: on a machine without the port
// the open fails (and the caller reports it) instead of filling a new regular file.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file_error.h"

namespace rd::platform {

class PlainDevice {
 public:
  virtual ~PlainDevice() = default;
  virtual bool write(std::string_view bytes) = 0;
  virtual bool close() = 0;
  // Why the latest failed write or close failed.
  virtual FileError last_error() const = 0;
};

// True for "LPT1" and "LPT2" (any case, trimmed).
bool is_port_name(std::string_view name);
// The device path behind a name: the port device or the normalized file name.
std::string plain_device_path(std::string_view name);
// Opens the device for writing; a file is truncated. Null when it cannot be opened (the system's
// reason in `why`, when given).
std::unique_ptr<PlainDevice> open_plain_device(std::string_view name, FileError* why = nullptr);
// Opens `path` for writing as a port: it must exist already; nothing is created or truncated.
std::unique_ptr<PlainDevice> open_port_device(const std::string& path, FileError* why = nullptr);

}  // namespace rd::platform

// The printer configuration file "vat.ini": a "System" section with the defaults shared by every
// workstation and a section per workstation (named as COMPUTERNAME) with its own values. Each
// request reads the file afresh, so an edit counts at the next print.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "viewer/ini_file.h"

namespace rd {

inline constexpr std::string_view kConfigFile = "vat.ini";
inline constexpr std::string_view kSystemSection = "System";

// The configuration for one request: bound to "vat.ini" and loaded at New.
class CONFIG {
 public:
  static CONFIG New(platform::FileSystem& fs);

  // The name a key has in the file ("PRINTERNAME" -> "PrinterName"); other keys unchanged.
  static std::string CheckName(std::string_view key);
  // The key's value from `section`, or from "System" when that is empty or missing there.
  std::optional<std::string> ReadValue(std::string_view section, std::string_view key) const;

  TINIFILE_X ini;
};

// This workstation's name (environment variable COMPUTERNAME), empty when unset.
std::string workstation_name();

// The value of `key` for this workstation, falling back to "System"; no value when neither
// holds it.
std::optional<std::string> GETCFGVALUE(platform::FileSystem& fs, std::string_view key);
std::optional<std::string> GETCFGVALUE(platform::FileSystem& fs, std::string_view key,
                                       std::string_view section);

}  // namespace rd

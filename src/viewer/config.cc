// Configuration values for the printing: key names, station scope and the "System" fallback.
#include "viewer/config.h"

#include <cctype>
#include <cstdlib>

namespace rd {

namespace {

struct KeyName {
  std::string_view asked;
  std::string_view in_file;
};

// Every key the system asks for; all of them are station values falling back to "System".
constexpr KeyName kKeys[] = {{"PRINTERNAME", "PrinterName"}, {"PRINTERTYPE", "PrinterType"}};

}  // namespace

CONFIG CONFIG::New(platform::FileSystem& fs) {
  CONFIG config;
  config.ini = TINIFILE_X::New(fs, kConfigFile);
  return config;
}

std::string CONFIG::CheckName(std::string_view key) {
  for (const KeyName& k : kKeys)
    if (k.asked == key) return std::string(k.in_file);
  return std::string(key);
}

std::optional<std::string> CONFIG::ReadValue(std::string_view section, std::string_view key) const {
  const std::string name = CheckName(key);
  std::optional<std::string> value = ini.ReadString(section, name);
  if (!value || value->empty()) {
    std::optional<std::string> fallback = ini.ReadString(kSystemSection, name);
    if (fallback) value = fallback;
  }
  return value;
}

std::string workstation_name() {
  const char* name = std::getenv("COMPUTERNAME");
  return name ? std::string(name) : std::string();
}

std::optional<std::string> GETCFGVALUE(platform::FileSystem& fs, std::string_view key) {
  return GETCFGVALUE(fs, key, workstation_name());
}

std::optional<std::string> GETCFGVALUE(platform::FileSystem& fs, std::string_view key,
                                       std::string_view section) {
  CONFIG config = CONFIG::New(fs);
  return config.ReadValue(section, key);
}

}  // namespace rd

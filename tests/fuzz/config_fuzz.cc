// Fuzz target: reading "vat.ini" from arbitrary bytes. No entry may hold a line end, the
// lookups must not fail, and a value read back must be text the file holds (LF bytes aside).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "viewer/ini_file.h"

namespace {

void check(const std::vector<rd::IniEntry>& entries) {
  for (const rd::IniEntry& e : entries) {
    if (e.key.find_first_of("\r\n") != std::string::npos) std::abort();
    if (e.value.find_first_of("\r\n") != std::string::npos) std::abort();
    if (e.kind != rd::IniEntry::Kind::Section && !e.entries.empty()) std::abort();
    check(e.entries);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;  // bounded input
  const std::string text(reinterpret_cast<const char*>(data), size);
  rd::TINIFILE_X ini = rd::TINIFILE_X::FromText(text);
  std::string without_lf;  // LF bytes are dropped by the reader
  for (char c : text)
    if (c != '\n') without_lf.push_back(c);
  check(ini.Contents);
  for (const char* section : {"", "System", "system", "KASA1"}) {
    for (const char* key : {"PrinterName", "PRINTERTYPE", ""}) {
      std::optional<std::string> value = ini.ReadString(section, key);
      if (value && !value->empty() && without_lf.find(*value) == std::string::npos) std::abort();
    }
  }
  return 0;
}

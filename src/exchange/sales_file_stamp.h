// What identifies one writing of the sales file (size, modification time, content hash), and the
// per-register marker in ROBRD that remembers the writing last posted for that register.
//
// The sales file is posted only when the readout's driver run wrote it: the driver started, the
// file's stamp changed during the run, and it differs from the stamp last posted for the register.
// The marker survives restarts, so a file left over from before a restart is not booked twice.
//
// Marker file "robrd\sd<NR_KASY>.pst", one line:
//   <size> <modification time in ns> <content hash, 16 hex digits> [<document>] CR LF
// where the document (for example "SD 124") is the one the file was posted in, when there was one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace rd {

struct SalesFileStamp {
  int64_t size = -1;  // -1: no file
  int64_t modified_ns = -1;
  uint64_t hash = 0;  // FNV-1a of the content
  bool exists() const { return size >= 0; }
  bool operator==(const SalesFileStamp&) const = default;
};

SalesFileStamp stamp_of(platform::FileSystem& fs, std::string_view file);

std::string posted_marker_name(std::string_view register_number);
// Nothing when the register has no marker or it cannot be read.
std::optional<SalesFileStamp> read_posted_marker(platform::FileSystem& fs,
                                                 std::string_view register_number);
bool write_posted_marker(platform::FileSystem& fs, std::string_view register_number,
                         const SalesFileStamp& stamp, std::string_view document = {});
// The document the marked file was posted in; empty when the marker names none.
std::string read_posted_document(platform::FileSystem& fs, std::string_view register_number);

}  // namespace rd

// The folder "robrd\odl" of work kept aside while the wholesale database was busy: sales files
// that could not get their document number (deferred_sales.h) and stock changes whose stock
// record stayed held (deferred_stock.h). Both are this system's own files; the wholesale files
// keep their formats.
//
// Layout (names as the file system layer takes them, lower case on disk):
//   robrd\odl\<order>-<try>.sd   sales of one readout waiting for their register's next cycle
//   robrd\odl\<order>.st         one stock change waiting for the next cycle
//   robrd\odl\*.tmp              one of them being written (renamed when synced)
// <order> is 16 digits, yyyymmddhhmmss and a two-digit serial, taken when the work was first
// kept: waiting work is taken up in the order of its names. A sales file kept again gets the
// next <try> under the same order. A name is never given twice while the posting journal still
// names it.
//
// Each file: CP852 text, one entry a line, the key, a TAB and the value (the value of an entry
// that holds several fields separates them by TAB), every line ending in CR LF. The first entry
// is the tag of the file kind and the format version. Files are written whole through a
// temporary file, synced and renamed, so a file that exists is whole.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/file_system.h"

namespace rd {

inline constexpr std::string_view kDeferredFolder = "robrd\\odl";
// How long kept work waits before it is named in the error log for a person instead.
inline constexpr double kDeferredNamingAfter = 3600;  // seconds

struct DeferredEntry {
  std::string key, value;
};
using DeferredEntries = std::vector<DeferredEntry>;

// Writes `entries` after the tag `tag` into the folder as `name` (without the folder), whole or
// not at all. False when it cannot be written.
bool write_deferred_file(platform::FileSystem& fs, std::string_view name, std::string_view tag,
                         const DeferredEntries& entries);

// The entries after the tag of the kept file `name` (without the folder); nothing when it is
// missing or not of kind `tag`.
std::optional<DeferredEntries> read_deferred_file(platform::FileSystem& fs, std::string_view name,
                                                  std::string_view tag);

// The value of the first entry `key` (empty when there is none).
std::string entry_value(const DeferredEntries& entries, std::string_view key);

// The names (without the folder) of the kept files ending in `extension` (".sd", ".st"), in
// their order.
std::vector<std::string> deferred_file_names(platform::FileSystem& fs, std::string_view extension);

// Removes the files a stop left half written (never renamed, so never waiting work).
void drop_unfinished_deferred_files(platform::FileSystem& fs);

// A new order for work kept at `now`, in no name of the folder and in none of `taken`; empty
// when a hundred orders of that second are in use.
std::string new_deferred_order(platform::FileSystem& fs, const platform::Stamp& now,
                               const std::vector<std::string>& taken);

// The folder's path of a kept file's name.
std::string deferred_path(std::string_view name);

// A clock reading as entry text ("<day> <seconds>") and back (a day of 0 when unreadable).
std::string stamp_entry(const platform::Stamp& stamp);
platform::Stamp stamp_from_entry(const std::string& text);

// Seconds from `since` to `now` (negative when the clock went back).
double seconds_between(const platform::Stamp& since, const platform::Stamp& now);

}  // namespace rd

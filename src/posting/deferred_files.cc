// Writing, reading and naming the files of work kept aside.
#include "posting/deferred_files.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "exchange/exchange_files.h"

namespace rd {
namespace {

constexpr std::string_view kTemporaryExtension = ".tmp";
constexpr int kMostSerials = 100;

bool ends_with(std::string_view text, std::string_view end) {
  // The size is compared first, because the subtraction would wrap around for a text shorter than
  // the ending.
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

std::string deferred_path(std::string_view name) {
  return std::string(kDeferredFolder) + "\\" + std::string(name);
}

bool write_deferred_file(platform::FileSystem& fs, std::string_view name, std::string_view tag,
                         const DeferredEntries& entries) {
  std::string text = std::string(tag) + "\t1" + std::string(kCrLf);
  // Nothing is escaped: a key must hold no TAB, and neither key nor value a line feed, or the
  // reader would split the entry elsewhere.
  for (const DeferredEntry& e : entries) text += e.key + "\t" + e.value + std::string(kCrLf);
  // The parent folder comes first, as the kept folder lies inside it.
  fs.make_directory("robrd");
  fs.make_directory(kDeferredFolder);
  const std::string path = deferred_path(name);
  // Until the rename the name ends in ".tmp", so a listing by ".sd" or ".st" passes over it and
  // drop_unfinished_deferred_files can find what a stop left.
  return platform::write_file_synced(fs, path + std::string(kTemporaryExtension), path, text);
}

std::optional<DeferredEntries> read_deferred_file(platform::FileSystem& fs, std::string_view name,
                                                  std::string_view tag) {
  std::string text;
  const std::string path = deferred_path(name);
  if (!fs.exists(path) || !fs.read_file(path, &text)) return std::nullopt;
  DeferredEntries entries;
  bool first = true;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) break;  // written whole: a line without its end is none
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t tab = line.find('\t');
    // Only the first TAB divides, so a value keeps its own: "K<TAB>a<TAB>b" gives key "K" and
    // value "a<TAB>b". A line without a TAB is all key.
    DeferredEntry e{line.substr(0, tab), tab == std::string::npos ? "" : line.substr(tab + 1)};
    // The tag line is checked by its key and not handed on as an entry.
    if (first) {
      if (e.key != tag) return std::nullopt;
      first = false;
    } else {
      entries.push_back(std::move(e));
    }
  }
  // No complete line means no tag was seen. A file holding just its tag gives an empty list
  // instead.
  if (first) return std::nullopt;
  return entries;
}

// A missing key and an empty value look the same here, and a key that repeats must be collected by
// walking the entries.
std::string entry_value(const DeferredEntries& entries, std::string_view key) {
  for (const DeferredEntry& e : entries) {
    if (e.key == key) return e.value;
  }
  return {};
}

std::vector<std::string> deferred_file_names(platform::FileSystem& fs, std::string_view extension) {
  std::vector<std::string> names;
  for (const platform::DirectoryEntry& entry : fs.list_directory(kDeferredFolder)) {
    if (!entry.directory && ends_with(entry.name, extension)) names.push_back(entry.name);
  }
  // The order opens each name at a fixed width, so sorting by name puts the oldest work first.
  std::sort(names.begin(), names.end());
  return names;
}

void drop_unfinished_deferred_files(platform::FileSystem& fs) {
  for (const std::string& name : deferred_file_names(fs, kTemporaryExtension)) {
    fs.remove(deferred_path(name));
  }
}

std::string new_deferred_order(platform::FileSystem& fs, const platform::Stamp& now,
                               const std::vector<std::string>& taken) {
  int y = 0, m = 0, d = 0;
  platform::ymd_from_julian(now.day, &y, &m, &d);
  // Held within one day, so the hour stays at most 23 and each time field keeps its two digits.
  const int seconds = std::clamp(static_cast<int>(now.seconds), 0, 86399);
  char base[32];
  // Second 36610 of 15 May 2024 gives "20240515101010".
  std::snprintf(base, sizeof base, "%04d%02d%02d%02d%02d%02d", y, m, d, seconds / 3600,
                seconds / 60 % 60, seconds % 60);
  std::vector<std::string> in_use = taken;
  for (const platform::DirectoryEntry& entry : fs.list_directory(kDeferredFolder)) {
    in_use.push_back(entry.name);
  }
  for (int serial = 0; serial < kMostSerials; ++serial) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", serial);
    const std::string order = std::string(base) + buf;
    const bool used = std::any_of(in_use.begin(), in_use.end(), [&](const std::string& name) {
      // Searched for anywhere in the name, since a try and an extension may follow:
      // "2024051510101000-2.sd" rules out serial 00, and 01 is tested next.
      return name.find(order) != std::string::npos;
    });
    if (!used) return order;
  }
  return {};
}

std::string stamp_entry(const platform::Stamp& stamp) {
  char buf[64];
  // Seconds are kept to three decimals, so a stamp read back can differ slightly from the one
  // written.
  std::snprintf(buf, sizeof buf, "%" PRId64 " %.3f", stamp.day, stamp.seconds);
  return buf;
}

platform::Stamp stamp_from_entry(const std::string& text) {
  platform::Stamp stamp;
  long long day = 0;
  double seconds = 0;
  // Both numbers must be read before either is taken, so a damaged entry never yields half a
  // stamp.
  if (std::sscanf(text.c_str(), "%lld %lf", &day, &seconds) == 2) {
    stamp.day = day;
    stamp.seconds = seconds;
  }
  return stamp;
}

double seconds_between(const platform::Stamp& since, const platform::Stamp& now) {
  // From day 100 at 86390 to day 101 at 20 this is 86400 - 86370, or 30 seconds.
  return static_cast<double>(now.day - since.day) * 86400 + (now.seconds - since.seconds);
}

}  // namespace rd

// Keeping each readout's sales file in the archive, and removing the days past keeping.
#include "exchange/readout_archive.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <tuple>
#include <utility>
#include <vector>

#include "exchange/activity_log.h"
#include "exchange/exchange_files.h"
#include "exchange/sales_file_stamp.h"
#include "platform/clock.h"
#include "platform/cp852.h"
#include "platform/text.h"

namespace rd {
namespace {

constexpr int kMostDays = 100000;  // a setting above this is taken as a typing error
constexpr int kMostSameSecond = 99;
constexpr std::string_view kReadoutNote = "robrd\\arch\\odczyt.txt";
constexpr std::string_view kReadoutNoteTemp = "robrd\\arch\\odczyt.tmp";

// A name ending in ".txt", ".tmp" or ".odl" (after at least one other character): a readout
// file, one being written, or the note that its sales were kept aside.
bool is_readout_file(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view extension = name.substr(dot);
  return extension == ".txt" || extension == ".tmp" || extension == ".odl";
}

// The name of the kept-aside note of `archive_file` (its ".txt" replaced); empty when it names
// no archive file.
std::string kept_aside_note(std::string_view archive_file) {
  if (archive_file.size() <= 4 || archive_file.substr(archive_file.size() - 4) != ".txt") return {};
  return std::string(archive_file.substr(0, archive_file.size() - 4)) + ".odl";
}

std::string stamp_text(const SalesFileStamp& stamp) {
  char buf[96];
  std::snprintf(buf, sizeof buf, " %" PRId64 " %" PRId64 " %016" PRIx64, stamp.size,
                stamp.modified_ns, stamp.hash);
  return buf;
}

// Written aside and renamed over the note, so that a stop leaves the note whole, old or new.
void write_readout_note(platform::FileSystem& fs, const std::string& register_number,
                        const std::string& rest) {
  fs.make_directory("robrd");
  fs.make_directory(kArchiveFolder);
  if (fs.write_file(kReadoutNoteTemp, register_number + rest + std::string(kCrLf))) {
    fs.rename(kReadoutNoteTemp, kReadoutNote);
  }
}

// Writes `content` to `stem`.tmp in `folder`, syncs it, renames it to `stem`.txt and syncs the
// folder, so that the copy outlasts a power cut. A readout
// note (`note` after the register) is written between the sync and the rename: a stop in between
// leaves the note claiming a file that has no name yet, so the file is never archived twice.
bool write_synced(platform::FileSystem& fs, const std::string& folder, const std::string& stem,
                  std::string_view content, const std::string& register_number,
                  const std::string& note) {
  const std::string temp = folder + "\\" + stem + ".tmp";
  auto file = fs.open(temp, platform::OpenMode::Create, platform::Share::None);
  if (!file) return false;
  bool ok = file->write_at(0, content.data(), content.size()) && file->sync();
  file.reset();
  if (ok && !note.empty()) write_readout_note(fs, register_number, note);
  ok = ok && fs.rename(temp, folder + "\\" + stem + ".txt");
  if (ok) fs.sync_directory(folder);  // a folder that cannot be synced still holds the copy
  if (!ok) {
    fs.remove(temp);
    if (!note.empty()) write_readout_note(fs, register_number, "");
  }
  return ok;
}

// Keeps `content`, the sales file of register `register_number` taken at `taken`, in the archive
// under that date and time, with the readout note of write_synced. A copy that cannot be kept is
// said in the activity log and noted in the gaps file.
std::string archive_as(platform::FileSystem& fs, ActivityLog& log, const platform::Stamp& taken,
                       const std::string& register_number, std::string_view content,
                       const std::string& note) {
  const int64_t day = taken.day;
  const double seconds = taken.seconds;
  const std::string folder = archive_day_folder(day);
  fs.make_directory("robrd");
  fs.make_directory(kArchiveFolder);
  const bool new_day = !fs.exists(folder);
  fs.make_directory(folder);
  if (new_day) fs.sync_directory(kArchiveFolder);
  const std::string base = archive_file_stem(register_number, seconds);
  std::string stem = base;
  for (int n = 2; fs.exists(folder + "\\" + stem + ".txt") && n <= kMostSameSecond; ++n) {
    stem = base + "-" + std::to_string(n);
  }
  // The note names the file too, so that a stop between its write and its rename is completed
  // at the next start (archive_left_sales_file).
  const std::string named_note = note.empty() ? note : note + " " + folder + "\\" + stem;
  if (!fs.exists(folder + "\\" + stem + ".txt") &&
      write_synced(fs, folder, stem, content, register_number, named_note)) {
    return folder + "\\" + stem + ".txt";
  }
  log.add(cp852(" błąd zapisu archiwum kasy ") + register_number + " (" + folder + "\\" + stem +
          ".txt)");
  note_archive_gap(fs, taken, register_number);
  return {};
}

}  // namespace

int64_t archive_folder_day(const std::string& name) {
  int y = 0, m = 0, d = 0;
  char tail = 0;
  if (name.size() != 10 || std::sscanf(name.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3) {
    return 0;
  }
  const int64_t julian = platform::julian_from_ymd(y, m, d);
  int yy = 0, mm = 0, dd = 0;
  platform::ymd_from_julian(julian, &yy, &mm, &dd);
  return (yy == y && mm == m && dd == d) ? julian : 0;
}

int64_t archive_file_day(std::string_view archive_file) {
  const size_t folder_end = archive_file.rfind('\\');
  if (folder_end == std::string_view::npos || folder_end == 0) return 0;
  const size_t before = archive_file.rfind('\\', folder_end - 1);
  const size_t start = before == std::string_view::npos ? 0 : before + 1;
  return archive_folder_day(std::string(archive_file.substr(start, folder_end - start)));
}

std::string archive_day_folder(int64_t julian) {
  int y = 0, m = 0, d = 0;
  platform::ymd_from_julian(julian, &y, &m, &d);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
  return std::string(kArchiveFolder) + "\\" + buf;
}

std::string archive_register_name(std::string_view register_number) {
  std::string nr;
  for (char c : register_number) {
    if (c == ' ') {
      nr += '0';
    } else {
      nr += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
  }
  return nr;
}

bool note_archive_gap(platform::FileSystem& fs, const platform::Stamp& taken,
                      const std::string& register_number) {
  const std::string folder = archive_day_folder(taken.day);
  const std::string line = folder.substr(kArchiveFolder.size() + 1) + " " +
                           platform::time_of_day_text(taken.seconds) + " " +
                           archive_register_name(register_number) + std::string(kCrLf);
  std::string text;
  if (fs.exists(kArchiveGapsFile) && !fs.read_file(kArchiveGapsFile, &text)) return false;
  return fs.write_file(kArchiveGapsFile, text + line);
}

bool parse_archive_gap(const std::string& line, int64_t* day, std::string* register_number) {
  // "yyyy-mm-dd hh:mm:ss NN"
  if (line.size() < 22 || line[10] != ' ' || line[19] != ' ') return false;
  *day = archive_folder_day(line.substr(0, 10));
  *register_number = platform::trim(line.substr(20), platform::kWhiteSpace);
  return *day != 0 && !register_number->empty();
}

std::string archive_file_stem(std::string_view register_number, double seconds) {
  const std::string nr = archive_register_name(register_number);
  int total = seconds < 0 ? 0 : static_cast<int>(seconds);
  char time[16];
  std::snprintf(time, sizeof time, "%02d%02d%02d", (total / 3600) % 24, (total / 60) % 60,
                total % 60);
  return nr + "-" + time;
}

void note_readout_start(platform::FileSystem& fs, const std::string& register_number) {
  write_readout_note(fs, register_number, "");
}

std::string archive_sales_file(platform::FileSystem& fs, platform::Clock& clock, ActivityLog& log,
                               const std::string& register_number) {
  std::string content;
  const platform::Stamp now = clock.now();  // date and time from one reading of the clock
  if (!fs.read_file(kSalesFile, &content)) {
    log.add(cp852(" błąd zapisu archiwum kasy ") + register_number + " (" +
            std::string(kSalesFile) + cp852(" nieczytelny)"));
    note_archive_gap(fs, now, register_number);
    return {};
  }
  return archive_as(fs, log, now, register_number, content, stamp_text(stamp_of(fs, kSalesFile)));
}

bool note_readout_kept_aside(platform::FileSystem& fs, std::string_view archive_file) {
  const std::string note = kept_aside_note(archive_file);
  return !note.empty() && (fs.exists(note) || fs.write_file(note, ""));
}

bool readout_kept_aside(platform::FileSystem& fs, std::string_view archive_file) {
  const std::string note = kept_aside_note(archive_file);
  return !note.empty() && fs.exists(note);
}

std::string archive_left_sales_file(platform::FileSystem& fs, platform::Clock& clock,
                                    ActivityLog& log) {
  std::string note, content;
  if (!fs.exists(kReadoutNote) || !fs.read_file(kReadoutNote, &note)) return {};
  const size_t end = note.find_first_of(" \r\n");
  const std::string register_number = note.substr(0, end);
  if (register_number.empty() || !fs.read_file(kSalesFile, &content)) return {};
  const std::string rest = end == std::string::npos ? "" : note.substr(end);
  const std::string stamp = stamp_text(stamp_of(fs, kSalesFile));
  if (rest.compare(0, stamp.size(), stamp) == 0) {
    // Archived before the stop, or written and synced but not yet renamed: the rename is done now.
    const std::string stem = platform::trim(rest.substr(stamp.size()), platform::kWhiteSpace);
    if (stem.empty()) return {};
    if (!fs.exists(stem + ".txt") && fs.exists(stem + ".tmp")) {
      fs.rename(stem + ".tmp", stem + ".txt");
    }
    return stem + ".txt";
  }
  // Filed under the time the driver wrote it, not the time of this start; a time after the
  // clock's (a file server's clock ahead of this machine's) is taken as now.
  const platform::Stamp now = clock.now();
  const int64_t written = fs.modified_ns(kSalesFile);
  platform::Stamp taken = written > 0 ? platform::local_stamp_of_epoch_ns(written) : now;
  if (taken.day <= 0 || std::tie(taken.day, taken.seconds) > std::tie(now.day, now.seconds)) {
    taken = now;
  }
  return archive_as(fs, log, taken, register_number, content, stamp);
}

int archive_days(platform::FileSystem& fs) {
  std::string text;
  if (!fs.exists(kArchiveSettingsFile)) return kDefaultArchiveDays;
  if (!fs.read_file(kArchiveSettingsFile, &text)) return kDefaultArchiveDays;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? end : end - start);
    start = end == std::string::npos ? text.size() : end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    line.erase(0, line.find_first_not_of(' '));
    if (line.size() < 4) continue;
    if (platform::upper_ascii(line.substr(0, 4)) != "DNI=") continue;
    const std::string value = line.substr(4);
    char* end_of_number = nullptr;
    const long days = std::strtol(value.c_str(), &end_of_number, 10);
    if (value.empty() || *end_of_number != '\0' || days < 1 || days > kMostDays) break;
    return static_cast<int>(days);
  }
  return kDefaultArchiveDays;
}

void prune_readout_archive(platform::FileSystem& fs, platform::Clock& clock, ActivityLog* log) {
  const int days = archive_days(fs);
  std::vector<std::pair<int64_t, std::string>> day_folders;
  int64_t newest = 0;
  for (const platform::DirectoryEntry& entry : fs.list_directory(kArchiveFolder)) {
    const int64_t day = archive_folder_day(entry.name);
    if (day == 0 || !entry.directory) continue;
    day_folders.emplace_back(day, std::string(kArchiveFolder) + "\\" + entry.name);
    newest = std::max(newest, day);
  }
  // Counted back from the newest readout kept, or from today when the clock is behind it: a
  // clock set ahead removes nothing that the days to keep still cover.
  const int64_t oldest_kept = std::min(newest, clock.today()) - days + 1;
  int removed = 0;
  for (const auto& [day, folder] : day_folders) {
    if (day >= oldest_kept) continue;
    // Only the readout files are removed one by one; a day folder holding anything else stays.
    for (const platform::DirectoryEntry& entry : fs.list_directory(folder)) {
      if (!is_readout_file(entry.name)) continue;
      const std::string path = folder + "\\" + entry.name;
      if (entry.directory) {
        fs.remove_directory(path);
      } else {
        fs.remove(path);
      }
    }
    if (fs.remove_directory(folder)) ++removed;
  }
  if (log && removed > 0) {
    log->add(cp852(" archiwum odczytów: usunięto dni ") + std::to_string(removed) +
             cp852(" sprzed ") + archive_day_folder(oldest_kept).substr(kArchiveFolder.size() + 1) +
             " (DNI=" + std::to_string(days) + ")");
  }
}

}  // namespace rd

// The readout archive: every sales file a driver run hands over is kept byte for byte in this
// system's own folder, whatever then happens to it (posted, refused as a repeat, kept aside), so
// that a day's sales can be reconciled afterwards against the documents and the error log
// ("rd5471-dbcheck reconcile").
//
// Layout (all names as the file system layer takes them, lower case on disk):
//   robrd\arch\<yyyy-mm-dd>\<NN>-<hhmmss>.txt   one readout: register NN, the date and time the
//                                              sales file was taken; a second readout of the
//                                              same register in the same second gets "-2", "-3"
//   robrd\arch\<yyyy-mm-dd>\<NN>-<hhmmss>.tmp   a readout being written (renamed when synced)
//   robrd\arch\<yyyy-mm-dd>\<NN>-<hhmmss>.odl   the readout's sales were kept aside for a later
//                                              cycle (the database was busy): its document may
//                                              have been written after the next readout; empty
//   robrd\arch\odczyt.txt                      the readout under way: "<NR_KASY>" CR LF written
//                                              before the driver runs, "<NR_KASY> <stamp> <folder
//                                              \stem>" CR LF (sales_file_stamp.h) once its file
//                                              is synced, before its rename to <stem>.txt
//   robrd\arch\odczyt.tmp                      the note being written (renamed over it)
//   5471arch.brk                               the readouts that could not be kept: one line
//                                              "<yyyy-mm-dd> <hh:mm:ss> <NN>" CR LF each (the
//                                              time the sales file was taken, the register as
//                                              the archive names it); their days cannot be
//                                              reconciled
//   5471arch.ini                               the setting: "DNI=<n>", how many days are kept
//                                              (default 400, also when the file is missing or
//                                              holds no sound setting); other lines are passed
//                                              over
//
// Invariant: an archive file whose name ends in ".txt" holds the whole sales file, synced before
// the posting of that file began.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "exchange/activity_log.h"
#include "platform/clock.h"
#include "platform/file_system.h"

namespace rd {

inline constexpr std::string_view kArchiveFolder = "robrd\\arch";
inline constexpr std::string_view kArchiveSettingsFile = "5471arch.ini";
inline constexpr std::string_view kArchiveGapsFile = "5471arch.brk";
inline constexpr int kDefaultArchiveDays = 400;

// The day folder of a Julian day ("robrd\arch\2026-12-15").
std::string archive_day_folder(int64_t julian);

// The Julian day of a day folder's name ("2026-12-15"); 0 when the name is no date.
int64_t archive_folder_day(const std::string& name);

// The Julian day of an archive file from its day folder ("robrd\arch\2026-12-15\01-140533.txt");
// 0 when the name holds no day folder.
int64_t archive_file_day(std::string_view archive_file);

// The archive file name (without folder and extension) of register `register_number` at
// `seconds` past midnight ("01-140533"); characters other than letters and digits in the number
// become "_" so that a register number can never name another folder.
std::string archive_file_stem(std::string_view register_number, double seconds);

// The register number as archive file names carry it ("01"; "_x" for "/x"): archive_file_stem's
// register part.
std::string archive_register_name(std::string_view register_number);

// Appends the line of a readout of register `register_number` taken at `taken` that could not be
// kept to the gaps file. False when that cannot be written either.
bool note_archive_gap(platform::FileSystem& fs, const platform::Stamp& taken,
                      const std::string& register_number);

// The day and register of one line of the gaps file; false for a line that is none.
bool parse_archive_gap(const std::string& line, int64_t* day, std::string* register_number);

// Before the driver's readout of the current register: notes the register, so that a sales file
// the run leaves behind unarchived (the program stopped in between) is archived under it later.
void note_readout_start(platform::FileSystem& fs, const std::string& register_number);

// Keeps the sales file "DATA_OUT.TXT" as it is now, just taken from the driver run of register
// `register_number`, in the archive, and notes it as archived. Its name, or empty when it could
// not be read or written: the activity log then says so, and the posting goes on.
std::string archive_sales_file(platform::FileSystem& fs, platform::Clock& clock, ActivityLog& log,
                               const std::string& register_number);

// Notes beside the archive file `archive_file` ("...\01-140533.txt") that its sales were kept aside
// to be posted at a later cycle. False when the note cannot be written.
bool note_readout_kept_aside(platform::FileSystem& fs, std::string_view archive_file);

// Whether the readout of `archive_file` had its sales kept aside (the note above stands).
bool readout_kept_aside(platform::FileSystem& fs, std::string_view archive_file);

// At start-up, when the sales file a stopped readout left was handed over and no run took it:
// archives it under the register of that readout and the time the file was written (the time
// of the start when the file's time is later), unless it was archived already; one synced but
// stopped before its rename is renamed now. Its archive file (".txt"), or empty when there is
// none: nothing without a note of a readout.
std::string archive_left_sales_file(platform::FileSystem& fs, platform::Clock& clock,
                                    ActivityLog& log);

// The number of days to keep, from the settings file (the default when it says nothing sound).
int archive_days(platform::FileSystem& fs);

// At start-up: removes the day folders older than the days to keep, counted back from the newest
// day folder (the first of them; today when the clock is behind it, so that a clock set ahead or
// back removes no day that is still to be kept), and says in `log` how many days went.
void prune_readout_archive(platform::FileSystem& fs, platform::Clock& clock,
                           ActivityLog* log = nullptr);

}  // namespace rd

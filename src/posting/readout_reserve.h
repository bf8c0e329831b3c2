// Whether a readout of a register may start: the register's memory is the safest place for its
// sales, so the driver reads them out only when this program can record what it reads.
//   - the previous readout is settled: the posting journal "5471SD.JRN" is finished (or there is
//     none, or it is a readout journal whose sales file a run took: it is settled then); an
//     unfinished one still names sales the next start must settle, and a new readout would
//     overwrite it;
//   - a reserve of space stands: the file "robrd\rezerwa.bin", kReserveBytes of zeros written out
//     (not a sparse file: its blocks are taken). It is given back just before the driver runs, so
//     that the readout's sales file, its archive copy, the journal and error-log records find room
//     on a disk that others fill, and made again before the next readout.
// 1 MiB holds all of that for a readout of about a thousand sales lines of ~120 bytes: the sales
// file and its archive copy (120 KB each), the journal's S and POZ entries (~300 KB) and the row
// entries after them, and an error-log record for every line (~150 KB).
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/file_system.h"

namespace rd {

inline constexpr std::string_view kReserveFile = "robrd\\rezerwa.bin";
inline constexpr int64_t kReserveBytes = int64_t{1} << 20;

// Why a readout may not start now.
enum class ReadoutHold {
  kNone,       // it may start: the journal is settled and the reserve stands
  kUnsettled,  // the posting journal is unfinished
  kNoRoom,     // the reserve could not be made (a full disk)
};

// Makes the reserve when it does not stand whole, once the journal is settled; says what holds
// the readout back.
ReadoutHold readout_hold(platform::FileSystem& fs);

// Gives the reserve's room back for the readout about to run.
void give_back_reserve(platform::FileSystem& fs);

}  // namespace rd

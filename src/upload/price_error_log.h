// The error-log record of an article whose price is too large for the article line's ten
// characters (100,000,000.00 and above). Such an article is never sent; the record tells the
// operator which one. A complaint already in the log (same register, article, name and price) is
// not written again, so the 20-second cycle does not fill the log with it; once the log is erased
// (F8) an article still too dear is reported afresh.
//
// One record, byte for byte (the frame of every error-log record):
//   CR LF
//   "Nie wyslano " hh ":" mm " " dd "." mm CR LF
//   "Kasa " NR_KASY " - cena za duza: " KOD13 " " name " " price CR LF
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/decimal.h"
#include "platform/file_system.h"

namespace rd {

std::string price_error_record(std::string_view nr_kasy, std::string_view kod13,
                               std::string_view name, const platform::Decimal& price,
                               double seconds, int64_t julian);

// The third line of the record (without its CR LF): what identifies the complaint.
std::string price_error_line(std::string_view nr_kasy, std::string_view kod13,
                             std::string_view name, const platform::Decimal& price);

// Adds the record of register `nr_kasy`, stamped now, at the end of "5471ERRO.TXT" unless the log
// already holds its third line. False when nothing was written.
bool log_price_too_large(platform::FileSystem& fs, platform::Clock& clock, std::string_view nr_kasy,
                         std::string_view kod13, std::string_view name,
                         const platform::Decimal& price);

}  // namespace rd

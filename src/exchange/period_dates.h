// Month boundaries of a working period and the date given to the sales documents of a readout.
// A period is named as the period directory HH: two-digit year, a separator, two-digit month
// ("24\05" is May 2024). Two-digit years 90-99 are 1990-1999, 00-89 are 2000-2089.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rd {

// First day of the period's month as "dd.mm.yyyy" ("01.05.2024").
std::string P_MIES(std::string_view month);
// Last day of the period's month as "dd.mm.yyyy" ("31.05.2024", "29.02.2024"). A month number
// outside 01-12 gets the February rule, as the wholesale program's own routine does.
std::string K_MIES_FK(std::string_view month);

// The period name of a date: "yy\mm".
std::string period_of(int64_t julian);
// A "dd.mm.yyyy" text as a Julian day; 0 when it is no valid date.
int64_t julian_from_text(std::string_view ddmmyyyy);

// The date of the sales documents read on `today` while the wholesale program works in period
// `hh`: today in that period; the period's last day when today lies after it; its first day when
// today lies before it. When `hh` names no valid month (01-12) the documents are dated today.
int64_t document_date(int64_t today, std::string_view hh);

}  // namespace rd

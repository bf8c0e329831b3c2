// Month boundaries of a working period and the document date of a readout.
#include "exchange/period_dates.h"

#include <cstdio>

#include "platform/clock.h"
#include "platform/text.h"

namespace rd {
namespace {

// Turns a period text, two year digits, a separator and two month digits, into dates. P_MIES() and
// K_MIES_FK() give its first and last day as text, and julian_from_text() makes day numbers of
// them. document_date() uses these to keep a date inside the period. This helper pads short input
// with blanks, so later digit checks reject it instead of substr() throwing.
std::string chars(std::string_view text, size_t from, size_t count) {
  if (from >= text.size()) return std::string(count, ' ');
  std::string out(text.substr(from, count));
  out.resize(count, ' ');
  return out;
}

// "19" + yy when yy begins with 9, else "20" + yy.
std::string four_digit_year(const std::string& yy) { return (yy[0] == '9' ? "19" : "20") + yy; }

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

// P_MIES, "start of the month": the first day of the period's month.
std::string P_MIES(std::string_view month) {
  std::string yy = chars(month, 0, 2), mm = chars(month, 3, 2);
  return "01." + mm + "." + four_digit_year(yy);
}

// K_MIES_FK, "end of the month (accounts)": the last day of the period's month.
std::string K_MIES_FK(std::string_view month) {
  std::string yy = chars(month, 0, 2), mm = chars(month, 3, 2);
  std::string year = four_digit_year(yy);
  std::string days;
  if (mm == "01" || mm == "03" || mm == "05" || mm == "07" || mm == "08" || mm == "10" ||
      mm == "12") {
    days = "31";
  } else if (mm == "04" || mm == "06" || mm == "09" || mm == "11") {
    days = "30";
  } else {
    int y2 = platform::leading_digits(yy), y4 = platform::leading_digits(year);
    // For "24\02", 24 divides by 4 and 2024 not by 100, giving 29; "00" means 2000, which passes
    // by the 400 rule.
    bool leap = y2 % 4 == 0 && (y4 % 100 != 0 || y4 % 400 == 0);
    days = leap ? "29" : "28";
  }
  return days + "." + mm + "." + year;
}

std::string period_of(int64_t julian) {
  int y, m, d;
  platform::ymd_from_julian(julian, &y, &m, &d);
  char buf[16];
  // Adding 100 before the second remainder keeps the year part within 00 to 99 even for a negative
  // year.
  std::snprintf(buf, sizeof buf, "%02d\\%02d", ((y % 100) + 100) % 100, m);
  return buf;
}

int64_t julian_from_text(std::string_view t) {
  if (t.size() != 10 || t[2] != '.' || t[5] != '.') return 0;
  std::string_view dd = t.substr(0, 2), mm = t.substr(3, 2), yyyy = t.substr(6, 4);
  if (!all_digits(dd) || !all_digits(mm) || !all_digits(yyyy)) return 0;
  int d = platform::leading_digits(dd), m = platform::leading_digits(mm),
      y = platform::leading_digits(yyyy);
  if (m < 1 || m > 12 || d < 1) return 0;
  int64_t j = platform::julian_from_ymd(y, m, d);
  int yc, mc, dc;
  platform::ymd_from_julian(j, &yc, &mc, &dc);
  // Converting back catches a day the month lacks, such as 31.04, since only the same day, month
  // and year are accepted.
  return (yc == y && mc == m && dc == d) ? j : 0;
}

int64_t document_date(int64_t today, std::string_view hh) {
  // The texts must match exactly, backslash included.
  if (period_of(today) == hh) return today;
  int64_t first = julian_from_text(P_MIES(hh));
  int64_t last = julian_from_text(K_MIES_FK(hh));
  // Month 13 gets 28 days from K_MIES_FK() but becomes 0 in julian_from_text(), so today is
  // returned.
  if (hh.size() < 5 || !all_digits(hh.substr(0, 2)) || first == 0 || last == 0) return today;
  // For "24\02", a today of 05.03.2024 gives 29.02.2024, and one of 20.01.2024 gives 01.02.2024.
  if (today > last) return last;
  return first;
}

}  // namespace rd

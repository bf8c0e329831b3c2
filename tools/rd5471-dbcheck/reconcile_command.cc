// rd5471-dbcheck reconcile: the arguments, the sources read in the working directory, the report.
//
// Report, one block per register and day, then one summary line ("waiting" only when a line
// waits in a kept file, to be posted at a later cycle; that is no fault):
//   register 01  2026-12-15  handed over 14  posted 12  named 2  [waiting 1]
//     neither       robrd\arch\2026-12-15\01-140533.txt  14:05:33  <sales line>
//     in both       ...  <sales line>  (SD 7 (26\12) and 5471erro.txt)
//     posted twice  ...  <sales line>  (SD 7 (26\12) and SD 8 (26\12))
//     waiting       ...  <sales line>  (oczekuje: robrd\odl\2026121510000000-1.sd)
//   total: 2 readouts, handed over 14, posted 12, named 2, neither 0, in both 0, posted twice 0
//          [, waiting 1]
#include "reconcile_command.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <system_error>

#include "exchange/period_dates.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "reconcile_match.h"
#include "reconcile_sources.h"

namespace rd::dbcheck {
namespace {

constexpr int64_t kNoDay = 0;
constexpr int64_t kLastDay = 1LL << 40;

// "yyyy-mm-dd" or "dd.mm.yyyy" as a Julian day; 0 when it is no valid date.
int64_t parse_day(const std::string& text) {
  int y = 0, m = 0, d = 0;
  char tail = 0;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3 &&
      std::sscanf(text.c_str(), "%2d.%2d.%4d%c", &d, &m, &y, &tail) != 3) {
    return 0;
  }
  const int64_t j = platform::julian_from_ymd(y, m, d);
  int yy = 0, mm = 0, dd = 0;
  platform::ymd_from_julian(j, &yy, &mm, &dd);
  return (yy == y && mm == m && dd == d && text.size() == 10) ? j : 0;
}

std::string day_text(int64_t day) {
  int y = 0, m = 0, d = 0;
  platform::ymd_from_julian(day, &y, &m, &d);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
  return buf;
}

std::string time_text(int seconds) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return buf;
}

struct Arguments {
  std::string dir, only_register;
  int64_t from = kNoDay, to = kLastDay;
};

bool parse_arguments(const std::vector<std::string>& args, Arguments* a, std::ostream& err) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool has_value = i + 1 < args.size();
    if ((arg == "--from" || arg == "--to") && has_value) {
      const int64_t day = parse_day(args[++i]);
      if (day == 0) {
        err << "rd5471-dbcheck reconcile: not a date: \"" << args[i]
            << "\" (yyyy-mm-dd or dd.mm.yyyy)\n";
        return false;
      }
      (arg == "--from" ? a->from : a->to) = day;
    } else if (arg == "--register" && has_value) {
      std::string nr = args[++i];
      if (nr.size() == 1) nr = "0" + nr;
      if (nr.size() != 2 || !std::isdigit(static_cast<unsigned char>(nr[0])) ||
          !std::isdigit(static_cast<unsigned char>(nr[1]))) {
        err << "rd5471-dbcheck reconcile: not a register number: \"" << args[i] << "\"\n";
        return false;
      }
      a->only_register = nr;
    } else if (!arg.empty() && arg[0] != '-' && a->dir.empty()) {
      a->dir = arg;
    } else {
      err << "rd5471-dbcheck reconcile: unexpected argument \"" << arg << "\"\n";
      return false;
    }
  }
  if (a->dir.empty()) {
    err << "rd5471-dbcheck reconcile: no directory given\n";
    return false;
  }
  if (a->from > a->to) {
    err << "rd5471-dbcheck reconcile: --from is after --to\n";
    return false;
  }
  return true;
}

// The periods a readout of `day` can have been posted into: the day's month, the months before
// and after it, and the company table's working period; those whose document table exists.
std::set<std::string> periods_of(const std::vector<Readout>& readouts, const std::string& working) {
  std::set<std::string> periods;
  if (!working.empty()) periods.insert(working);
  std::set<int64_t> days;
  for (const Readout& r : readouts) days.insert(r.day);
  for (int64_t day : days) {
    const std::string month = period_of(day);
    const int64_t first = julian_from_text(P_MIES(month));
    const int64_t last = julian_from_text(K_MIES_FK(month));
    periods.insert(month);
    periods.insert(period_of(first - 1));
    periods.insert(period_of(last + 1));
  }
  std::set<std::string> existing;
  for (const std::string& p : periods) {
    if (platform::real_file_system().exists(p + "\\dowod.dbf")) existing.insert(p);
  }
  return existing;
}

const char* outcome_label(Outcome o) {
  switch (o) {
    case Outcome::kNeither:
      return "neither     ";
    case Outcome::kInBoth:
      return "in both     ";
    case Outcome::kPostedTwice:
      return "posted twice";
    case Outcome::kWaiting:
      return "waiting     ";
    default:
      return "";
  }
}

}  // namespace

int reconcile_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Arguments a;
  if (!parse_arguments(args, &a, err)) {
    err << "usage: rd5471-dbcheck " << kReconcileCommands[0].usage << "\n";
    return 2;
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(a.dir, ec)) {
    err << "rd5471-dbcheck reconcile: no such directory: " << a.dir << "\n";
    return 2;
  }
  // Every name below is the program's own, relative to its working directory.
  std::filesystem::current_path(a.dir, ec);
  if (ec) {
    err << "rd5471-dbcheck reconcile: cannot enter " << a.dir << ": " << ec.message() << "\n";
    return 2;
  }

  SourceProblems problems;
  check_posting_journal(problems);
  const std::vector<Readout> readouts = read_archive(a.from, a.to, a.only_register);
  std::vector<NamedLine> named = read_named_lines();
  std::vector<Document> documents;
  std::map<std::string, Register> registers;
  if (!readouts.empty()) {
    registers = read_registers(problems);
    std::set<std::string> archived_registers;
    for (const Readout& r : readouts) archived_registers.insert(r.register_number);
    for (const std::string& nr : archived_registers) {
      if (!registers.count(nr)) {
        problems.lines.push_back("register " + nr +
                                 " is not in rd5471.dbf with a description: its documents "
                                 "cannot be found");
      }
    }
    for (const std::string& period : periods_of(readouts, working_period(problems))) {
      for (Document& d : read_documents(period, registers, problems)) {
        documents.push_back(std::move(d));
      }
    }
  }
  const Reconciliation rec = reconcile(readouts, documents, named, read_waiting_sales());

  // Per register and day.
  std::map<std::pair<std::string, int64_t>, std::vector<size_t>> groups;
  for (size_t r = 0; r < readouts.size(); ++r) {
    groups[{readouts[r].register_number, readouts[r].day}].push_back(r);
  }
  size_t handed = 0, posted = 0, named_count = 0, neither = 0, both = 0, twice = 0, waiting = 0;
  for (const auto& [key, members] : groups) {
    size_t g_handed = 0, g_posted = 0, g_named = 0, g_waiting = 0;
    std::vector<std::string> listed;
    for (size_t r : members) {
      for (size_t i = 0; i < readouts[r].lines.size(); ++i) {
        const LineResult& res = rec.results[r][i];
        ++g_handed;
        switch (res.outcome) {
          case Outcome::kPosted:
            ++g_posted;
            continue;
          case Outcome::kNamed:
            ++g_named;
            continue;
          case Outcome::kWaiting:
            ++g_waiting;
            break;
          case Outcome::kNeither:
            ++neither;
            break;
          case Outcome::kInBoth:
            ++both;
            break;
          case Outcome::kPostedTwice:
            ++twice;
            break;
        }
        listed.push_back(std::string("  ") + outcome_label(res.outcome) + "  " + readouts[r].file +
                         "  " + time_text(readouts[r].seconds) + "  " + readouts[r].lines[i].text +
                         (res.where.empty() ? "" : "  (" + res.where + ")"));
      }
    }
    out << "register " << key.first << "  " << day_text(key.second) << "  handed over " << g_handed
        << "  posted " << g_posted << "  named " << g_named
        << (g_waiting > 0 ? "  waiting " + std::to_string(g_waiting) : "") << "\n";
    for (const std::string& line : listed) out << line << "\n";
    handed += g_handed;
    posted += g_posted;
    named_count += g_named;
    waiting += g_waiting;
  }
  for (const std::string& note : rec.notes) out << "note: " << note << "\n";
  for (const std::string& fault : rec.faults) out << "fault: " << fault << "\n";
  for (const std::string& problem : problems.lines) out << "fault: " << problem << "\n";
  const bool sound = neither + both + twice == 0 && rec.faults.empty() && problems.lines.empty();
  out << "total: " << readouts.size() << " readouts, handed over " << handed << ", posted "
      << posted << ", named " << named_count << ", neither " << neither << ", in both " << both
      << ", posted twice " << twice << (waiting > 0 ? ", waiting " + std::to_string(waiting) : "")
      << (sound ? ": every line accounted for once" : ": NOT every line accounted for once")
      << "\n";
  return sound ? 0 : 1;
}

}  // namespace rd::dbcheck

// rd5471-dbcheck reconcile: the arguments, the sources read in the working directory, the report.
//
// Report, one block per register and day, then the lines the next start takes over that no
// archived readout holds, what was passed by, the faults, one summary line and the verdict:
//   kasa 01  2026-12-15  odczytano 14  wgrano 11  czeka na program 1  do wpisania ręcznie 2
//     do wpisania     kasa 01  14:05:33  kod 5901234123457  ilość 2.000  wartość 5.00
//     (5471erro.txt) czeka           kasa 01  14:05:33  kod ...  (oczekuje:
//     robrd/odl/2026121510000000-1.sd) NIGDZIE         kasa 01  14:05:33  kod ...
//     robrd/arch/2026-12-15/01-140533.txt W OBU           ...  (SD 7 (26\12) and 5471erro.txt)
//     <archive file> DWA RAZY        ...  (SD 7 (26\12) and SD 8 (26\12))  <archive file>
//   razem: odczytów 2, odczytano 14, wgrano 11, czeka na program 1, do wpisania ręcznie 2, ...
//   wynik: ...
// The texts are built in CP852, as every text of the program, and shown in the console's
// encoding (UTF-8 on Linux), with "/" between folders on Linux.
#include "reconcile_command.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

#include "exchange/period_dates.h"
#include "exchange/readout_archive.h"
#include "platform/clock.h"
#include "platform/cp852.h"
#include "platform/file_system.h"
#include "platform/text.h"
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

std::string outcome_label(Outcome o) {
  switch (o) {
    case Outcome::kNamed:
      return "do wpisania   ";
    case Outcome::kNeither:
      return "NIGDZIE       ";
    case Outcome::kInBoth:
      return "W OBU         ";
    case Outcome::kPostedTwice:
      return "DWA RAZY      ";
    case Outcome::kWaiting:
      return "czeka         ";
    case Outcome::kWaitingStart:
      return "czeka na start";
    default:
      return "";
  }
}

// What a person needs to enter a line by hand: its article code and name, quantity and value, or
// the line itself when it holds no readable sale.
std::string sale_text(const HandedLine& line) {
  if (!line.sale) return "wiersz: " + line.text;
  const size_t name_start = line.text.find(';') + 1;  // a sale has its ";" after the code
  const std::string name =
      line.text.substr(name_start, line.text.find(';', name_start) - name_start);
  return "kod " + platform::trim(line.sale->code) + "  " + platform::trim(name) +
         cp852("  ilość ") + line.sale->quantity.fixed(3) + cp852("  wartość ") +
         line.sale->value.fixed(2);
}

std::string sale_text(const std::string& text) {
  HandedLine line;
  line.text = text;
  line.sale = parse_sales_line(text);
  return sale_text(line);
}

// A file name as the console shows it: "/" between folders outside Windows.
std::string shown_path(std::string name) {
#ifndef _WIN32
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
#endif
  return name;
}

// The CP852 report in the console's encoding: UTF-8 outside Windows; on Windows the console's
// code page when it is UTF-8, else CP852 (the code page of the program's texts).
std::string console_text(const std::string& cp852_text) {
#ifdef _WIN32
  if (GetConsoleOutputCP() != CP_UTF8) return cp852_text;
#endif
  return platform::utf8_from_cp852(cp852_text);
}

// Why the reconciliation cannot be done in the working directory, or empty: a folder that is no
// database root (a period folder, another folder), a register table that does not read, or a
// register asked for that is not served.
std::string wrong_question(const Arguments& a, const std::map<std::string, Register>& registers,
                           const SourceProblems& problems) {
  if (!platform::real_file_system().exists("firma.dbf")) {
    return cp852("to nie folder bazy danych programu (brak firma.dbf): ") + a.dir;
  }
  if (registers.empty() && !problems.lines.empty()) return problems.lines.front();
  if (!a.only_register.empty() && !registers.count(a.only_register)) {
    return cp852("kasy ") + a.only_register + cp852(" nie ma w rd5471.dbf (wśród obsługiwanych)");
  }
  return {};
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
  const std::map<std::string, Register> registers = read_registers(problems);
  if (const std::string why = wrong_question(a, registers, problems); !why.empty()) {
    err << "rd5471-dbcheck reconcile: " << console_text(why) << "\n";
    return 2;
  }
  const std::vector<Readout> readouts = read_archive(a.from, a.to, a.only_register);
  const std::vector<ArchiveGap> gaps = read_archive_gaps(a.from, a.to, a.only_register);
  std::optional<StartSales> start = read_sales_for_next_start();
  if (start && !a.only_register.empty() &&
      archive_register_name(start->register_number) != a.only_register) {
    start.reset();
  }
  std::vector<NamedLine> named = read_named_lines();
  std::vector<Document> documents;
  if (!readouts.empty()) {
    std::set<std::string> archived_registers;
    for (const Readout& r : readouts) archived_registers.insert(r.register_number);
    for (const std::string& nr : archived_registers) {
      if (!registers.count(nr)) {
        problems.lines.push_back(cp852("kasy ") + nr +
                                 cp852(" nie ma w rd5471.dbf wśród obsługiwanych: jej dowodów "
                                       "nie da się znaleźć"));
      }
    }
    for (const std::string& period : periods_of(readouts, working_period(problems))) {
      for (Document& d : read_documents(period, registers, problems)) {
        documents.push_back(std::move(d));
      }
    }
  }
  const Reconciliation rec = reconcile(readouts, documents, named, read_waiting_sales(), start);

  std::ostringstream report;
  // Per register and day.
  std::map<std::pair<std::string, int64_t>, std::vector<size_t>> groups;
  for (size_t r = 0; r < readouts.size(); ++r) {
    groups[{readouts[r].register_number, readouts[r].day}].push_back(r);
  }
  size_t handed = 0, posted = 0, by_hand = 0, waiting = 0, neither = 0, both = 0, twice = 0;
  for (const auto& [key, members] : groups) {
    size_t g_handed = 0, g_posted = 0, g_by_hand = 0, g_waiting = 0;
    std::vector<std::string> listed;
    for (size_t r : members) {
      const Readout& readout = readouts[r];
      for (size_t i = 0; i < readout.lines.size(); ++i) {
        const LineResult& res = rec.results[r][i];
        ++g_handed;
        bool fault = false;
        switch (res.outcome) {
          case Outcome::kPosted:
            ++g_posted;
            continue;
          case Outcome::kNamed:
            ++g_by_hand;
            break;
          case Outcome::kWaiting:
          case Outcome::kWaitingStart:
            ++g_waiting;
            break;
          case Outcome::kNeither:
            ++neither;
            fault = true;
            break;
          case Outcome::kInBoth:
            ++both;
            fault = true;
            break;
          case Outcome::kPostedTwice:
            ++twice;
            fault = true;
            break;
        }
        listed.push_back("  " + outcome_label(res.outcome) + "  kasa " + key.first + "  " +
                         time_text(readout.seconds) + "  " + sale_text(readout.lines[i]) +
                         (res.where.empty() ? "" : "  (" + shown_path(res.where) + ")") +
                         (fault ? "  " + shown_path(readout.file) : ""));
      }
    }
    report << "kasa " << key.first << "  " << day_text(key.second) << "  odczytano " << g_handed
           << "  wgrano " << g_posted << "  czeka na program " << g_waiting
           << cp852("  do wpisania ręcznie ") << g_by_hand << "\n";
    for (const std::string& line : listed) report << line << "\n";
    handed += g_handed;
    posted += g_posted;
    by_hand += g_by_hand;
    waiting += g_waiting;
  }
  if (start && !rec.start_unarchived.empty()) {
    const std::string reg = archive_register_name(start->register_number);
    report << "kasa " << reg << "  " << shown_path(start->file)
           << ", jeszcze nie w archiwum: czeka na start programu " << rec.start_unarchived.size()
           << "\n";
    for (const std::string& line : rec.start_unarchived) {
      report << "  " << outcome_label(Outcome::kWaitingStart) << "  kasa " << reg << "  "
             << sale_text(line) << "\n";
    }
    waiting += rec.start_unarchived.size();
  }
  if (start && start->lines.empty()) {
    problems.lines.push_back(cp852("przerwane wgrywanie kasy ") + start->register_number + " (" +
                             shown_path(start->file) +
                             cp852(") jeszcze nie dokończone: uruchomić program raz i sprawdzić "
                                   "ponownie"));
  }
  for (const ArchiveGap& gap : gaps) {
    problems.lines.push_back(cp852("kasa ") + gap.register_number + "  " + day_text(gap.day) +
                             cp852(": dzień nie do sprawdzenia - odczytu nie zapisano w "
                                   "archiwum (") +
                             std::string(kArchiveGapsFile) + ": " + gap.line + ")");
  }
  for (const std::string& note : problems.notes) report << "uwaga: " << note << "\n";
  for (const std::string& note : rec.notes) report << "uwaga: " << shown_path(note) << "\n";
  for (const std::string& fault : rec.faults)
    report << cp852("BŁĄD: ") << shown_path(fault) << "\n";
  for (const std::string& problem : problems.lines) {
    report << cp852("BŁĄD: ") << shown_path(problem) << "\n";
  }
  const bool sound = neither + both + twice == 0 && rec.faults.empty() && problems.lines.empty();
  const bool nothing = readouts.empty() && waiting == 0;
  report << cp852("razem: odczytów ") << readouts.size() << ", odczytano " << handed << ", wgrano "
         << posted << ", czeka na program " << waiting << cp852(", do wpisania ręcznie ") << by_hand
         << ", nigdzie " << neither << ", w obu " << both << ", dwa razy " << twice << "\n";
  if (!sound) {
    report << cp852("wynik: BŁĘDY - nie każda sprzedaż jest rozliczona dokładnie raz (wyżej)\n");
  } else if (nothing) {
    report << cp852("wynik: w archiwum nie ma odczytów z tych dni - nic nie sprawdzono\n");
  } else if (by_hand + waiting > 0) {
    report << cp852("wynik: nie wszystko wgrane - do wpisania ręcznie ") << by_hand
           << ", czeka na program " << waiting << "\n";
  } else {
    report << cp852("wynik: wszystkie sprzedaże wgrane do dowodów\n");
  }
  out << console_text(report.str());
  return sound && !nothing && by_hand + waiting == 0 ? 0 : 1;
}

}  // namespace rd::dbcheck

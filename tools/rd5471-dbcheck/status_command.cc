// rd5471-dbcheck status: the status file read back, a verdict for monitoring, one line per
// register.
#include "status_command.h"

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>

#include "platform/clock.h"
#include "platform/cp852.h"
#include "platform/process.h"

namespace rd::dbcheck {

namespace {

using nlohmann::json;

// Turns the status file into an exit code, a summary and one line per register. status_command
// parses the file and hands the JSON with a single clock reading to judge, which fills a Verdict
// and the register lines; summary then words the Verdict. Problems found in the data are collected
// rather than ending the run, so several reasons can be printed while the exit code is the worst
// level. Absent or wrongly typed fields read as an empty text or 0, and the checks build on that.
constexpr int kOk = 0, kWarning = 1, kCritical = 2;
constexpr double kStaleCycle = 5 * 60;     // seconds since the last cycle's end: stuck or stopped
constexpr double kStaleReadout = 10 * 60;  // seconds since a register's readout: not read
constexpr int kCyclesFresh = 3;            // a readout this many cycle times old is recent

// The verdict: the worst level found, and why.
struct Verdict {
  int code = kOk;
  std::vector<std::string> reasons;
  void raise(int level, const std::string& why) {
    // The level can only rise, so a later warning does not lower an earlier critical finding; the
    // reason is kept either way, in the order found.
    if (level > code) code = level;
    reasons.push_back(why);
  }
};

// A value of another type counts as absent, so callers need to test only for an empty string.
std::string text_of(const json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

double number_of(const json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_number() ? it->get<double>() : 0;
}

// Seconds from the local time `text` ("2026-05-15T10:20:31") to `now` into `age`; false when it
// is not one.
bool age_of(const std::string& text, const platform::Stamp& now, double* age) {
  // Requires all six numbers; `age` is left untouched on failure, which lets judge keep its -1 for
  // "unknown".
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &year, &month, &day, &hour, &minute,
                  &second) != 6) {
    return false;
  }
  // Whole days first, then the difference within the day, so midnight needs no special case: from
  // 23:59:50 to 00:00:20 the next day is 86400 + 20 - 86390 = 30 seconds.
  const int64_t days = now.day - platform::julian_from_ymd(year, month, day);
  *age = static_cast<double>(days) * 86400 + now.seconds - (hour * 3600 + minute * 60 + second);
  return true;
}

std::string seconds_text(double seconds) {
  std::ostringstream text;
  // Fractions are cut off, not rounded: 119.9 gives "119 s temu", 150 gives "2 min temu".
  if (seconds < 120) {
    text << static_cast<long>(seconds < 0 ? 0 : seconds) << " s temu";
  } else {
    text << static_cast<long>(seconds / 60) << " min temu";
  }
  return text.str();
}

// `age`: seconds since the readout, negative when unknown.
std::string readout_text(const json& readout, double age) {
  // judge passes a null value for a register without a readout, which ends up here.
  if (!readout.is_object()) return "jeszcze nie odczytana";
  const std::string result = text_of(readout, "result");
  std::string what;
  if (result == "document") {
    what = "dowód " + text_of(readout, "document") +
           " (sprzedaży: " + std::to_string(static_cast<long>(number_of(readout, "sales"))) + ")";
  } else if (result == "no_document") {
    what = "bez nowego dowodu";
  } else if (result == "held") {
    what = "odczyt wstrzymany";
  } else {
    // Also taken when the result is missing or unknown, so a new result value needs its own branch
    // above.
    what = "błąd: " + text_of(readout, "error");
  }
  // Without a usable age the stored time is printed as it stands in the file.
  return "odczyt " + (age >= 0 ? seconds_text(age) : text_of(readout, "at")) + ", " + what;
}

std::string send_text(const json& send) {
  if (!send.is_object()) return "artykuły: nic nie wysłano";
  const std::string result = text_of(send, "result");
  if (result == "sent") return "artykuły wysłane";
  if (result == "refused") return "artykuł odrzucony: " + text_of(send, "error");
  return "artykuły niewysłane: " + text_of(send, "error");
}

// The verdict on the whole file at `now`, and the register lines into `lines`.
Verdict judge(const json& status, const platform::Stamp& now, std::vector<std::string>* lines) {
  Verdict verdict;
  const std::string machine = text_of(status, "machine");
  const int pid = static_cast<int>(number_of(status, "pid"));
  // A pid means something only on the machine that issued it, so elsewhere this check is skipped
  // and a stopped program shows through the age of its last cycle. The name is converted to UTF-8
  // because the JSON text is UTF-8.
  if (machine == platform::utf8_from_cp852(platform::machine_name()) &&
      !platform::process_running(pid)) {
    verdict.raise(kCritical, "program nie działa (pid " + std::to_string(pid) + ")");
  }
  const std::string cycle_end = text_of(status, "last_cycle_end");
  double cycle_age = 0;
  // Before the first cycle has ended the start time stands in, which gives a new process five
  // minutes: started at 10:00:00, it passes at 10:04:00 (240 s) and is critical at 10:06:00 (360
  // s).
  if (!age_of(cycle_end.empty() ? text_of(status, "started") : cycle_end, now, &cycle_age) ||
      cycle_age > kStaleCycle) {
    verdict.raise(kCritical, cycle_end.empty()
                                 ? "żaden cykl się nie zakończył"
                                 : "ostatni cykl zakończony " + seconds_text(cycle_age));
  }
  // The recency limit follows the running pace: 60 + 12 gives a cycle time of 72 s, so a readout
  // older than 216 s warns.
  const double cycle_time =
      number_of(status, "cycle_seconds") + number_of(status, "last_cycle_seconds");
  const auto registers = status.find("registers");
  if (registers == status.end() || !registers->is_array()) return verdict;
  for (const json& r : *registers) {
    const std::string number = text_of(r, "number");
    const json& readout = r.contains("readout") ? r["readout"] : json();
    // Stays -1 unless the readout has a time that parses; readout_text tells the two cases apart
    // by the sign.
    double age = -1;
    const bool read = readout.is_object() && age_of(text_of(readout, "at"), now, &age);
    const double waiting = number_of(r, "sales_waiting");
    const double named = number_of(r, "sales_named_today");
    // Tested before the cycle limit so one register gives one reason about its age, the graver
    // one. With cycle times of 200 s or more, three cycles reach ten minutes and only this branch
    // can apply.
    if (!read || age > kStaleReadout) {
      verdict.raise(kCritical, "kasa " + number + " nieodczytana od 10 min");
    } else if (age > kCyclesFresh * cycle_time) {
      verdict.raise(kWarning, "kasa " + number + " odczytana " + seconds_text(age));
    }
    if (waiting > 0) {
      verdict.raise(kWarning, "kasa " + number + ": sprzedaży czeka " +
                                  std::to_string(static_cast<long>(waiting)));
    }
    if (named > 0) {
      verdict.raise(kWarning, "kasa " + number + ": sprzedaży w 5471ERRO.TXT dziś " +
                                  std::to_string(static_cast<long>(named)));
    }
    lines->push_back("kasa " + number + " " + text_of(r, "description") + ": " +
                     readout_text(readout, age) + "; " + send_text(r.value("send", json())) +
                     "; czeka " + std::to_string(static_cast<long>(waiting)) +
                     ", w 5471ERRO.TXT dziś " + std::to_string(static_cast<long>(named)));
  }
  return verdict;
}

std::string summary(const Verdict& verdict, size_t registers) {
  // Indexed by the verdict's code, so the order must match kOk, kWarning and kCritical.
  static const char* const kLevel[] = {"OK", "UWAGA", "KRYTYCZNY"};
  std::string line = std::string(kLevel[verdict.code]) + " - ";
  if (verdict.reasons.empty()) {
    return line + "kasy odczytane: " + std::to_string(registers) + ", nic nie czeka";
  }
  for (size_t i = 0; i < verdict.reasons.size(); ++i) {
    line += (i ? "; " : "") + verdict.reasons[i];
  }
  return line;
}

}  // namespace

int status_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const bool as_json = args.size() == 2 && args[1] == "--json";
  if (args.empty() || args.size() > 2 || (args.size() == 2 && !as_json)) {
    err << "usage: rd5471-dbcheck status DIR [--json]\n";
    // A wrong call ends with the critical code too, so a misconfigured check does not pass as OK.
    return kCritical;
  }
  const std::string name = args[0] + "/5471stat.json";
  std::ifstream in(name, std::ios::binary);
  if (!in) {
    out << "KRYTYCZNY - brak pliku " << name << "\n";
    return kCritical;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The last argument turns exceptions off: malformed text gives a discarded value, tested below.
  const json status = json::parse(text, nullptr, false);
  if (status.is_discarded() || !status.is_object()) {
    out << "KRYTYCZNY - plik " << name << " nieczytelny\n";
    return kCritical;
  }
  std::vector<std::string> lines;
  const Verdict verdict = judge(status, platform::real_clock().now(), &lines);
  // The file's text goes out unchanged, but the exit code still carries the verdict.
  if (as_json) {
    out << text;
  } else {
    out << summary(verdict, lines.size()) << "\n";
    for (const std::string& line : lines) out << line << "\n";
  }
  return verdict.code;
}

}  // namespace rd::dbcheck

// The driver command lines and running the driver program through the process layer.
#include "exchange/driver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/error_note.h"
#include "exchange/activity_log.h"
#include "platform/cp852.h"

namespace rd {

namespace {

// A whole number in decimal without leading blanks (port and speed are whole numbers; a fraction
// is rounded half away from zero, a negative value kept with its sign).
std::string whole_number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", std::round(value));
  return text;
}

std::string speed_text(double speed) { return whole_number(speed == 0 ? 9600 : speed); }

std::string command(bool readout, double port, double speed) {
  std::string line(kDriverProgram);
  line += " if=data_in.txt";
  if (readout) line += " af=T";
  line += " cp=" + whole_number(port);
  line += " ct=20000";
  line += " cs=" + speed_text(speed);
  return line;
}

// The limit: this many times the driver's own timeout, and never less than the shortest limit.
constexpr double kTimeoutsPerLimit = 10;
constexpr double kShortestLimitSeconds = 5 * 60;
constexpr double kDefaultTimeoutMs = 20000, kDefaultSpeed = 9600;
constexpr double kBitsPerByte = 10;  // start bit, 8 data bits, stop bit

// The value of `key=` on the command line as a positive number, or `fallback`.
double number_argument(const std::vector<std::string>& words, std::string_view key,
                       double fallback) {
  for (const std::string& w : words) {
    if (w.size() <= key.size() || w.compare(0, key.size(), key) != 0) continue;
    char* end = nullptr;
    const double v = std::strtod(w.c_str() + key.size(), &end);
    if (end && *end == '\0' && v > 0 && std::isfinite(v)) return v;
  }
  return fallback;
}

}  // namespace

double driver_time_limit(platform::FileSystem& fs, std::string_view command_line) {
  const std::vector<std::string> words = platform::split_command_line(command_line);
  const double timeout = number_argument(words, "ct=", kDefaultTimeoutMs) / 1000;
  double limit = std::max(kTimeoutsPerLimit * timeout, kShortestLimitSeconds);
  for (const std::string& w : words) {
    if (w.rfind("if=", 0) != 0) continue;
    const int64_t bytes = fs.file_size(w.substr(3));
    const double speed = number_argument(words, "cs=", kDefaultSpeed);
    if (bytes > 0) limit += kTimeoutsPerLimit * static_cast<double>(bytes) * kBitsPerByte / speed;
  }
  return limit;
}

std::string driver_readout_command(double port, double speed) { return command(true, port, speed); }

std::string driver_send_command(double port, double speed) { return command(false, port, speed); }

platform::ProcessResult run_driver(Context& ctx, std::string_view command_line) {
  platform::ProcessResult result =
      ctx.processes.run(command_line, ctx.clock, driver_time_limit(ctx.fs, command_line));
  if (!result.started) {
    // The system's reason is too long for a screen row and not in the operator's language; the
    // row names the error log, which holds it.
    append_error_note(ctx.fs, ctx.clock, cp852("Nie uruchomiono ") + std::string(kDriverProgram),
                      std::string(command_line) + ": " + result.error, NoteRepeat::kNotTwiceInARow);
  }
  return result;
}

platform::ProcessResult run_driver_readout(Context& ctx) {
  return run_driver(ctx, driver_readout_command(ctx.PORT, ctx.PREDKOSC));
}

platform::ProcessResult run_driver_send(Context& ctx) {
  return run_driver(ctx, driver_send_command(ctx.PORT, ctx.PREDKOSC));
}

std::string driver_start_failure_text(const platform::ProcessResult& /*result*/) {
  return cp852("nie można uruchomić ") + std::string(kDriverProgram) +
         cp852(" - przyczyna w 5471ERRO.TXT");
}

bool driver_run_cut(const platform::ProcessResult& result) {
  return result.started && (result.timed_out || result.signal != 0);
}

std::string driver_cut_text(const platform::ProcessResult& result) {
  std::string text(kDriverProgram);
  if (result.timed_out) {
    return text + cp852(" zatrzymany po limicie czasu");
  }
  return text + cp852(" przerwany sygnałem ") + std::to_string(result.signal);
}

void report_driver_cut(platform::FileSystem& fs, platform::Clock& clock, ActivityLog& log,
                       std::string_view title, std::string_view text) {
  append_error_note(fs, clock, title, text);
  log.add(" " + std::string(text));
}

}  // namespace rd

// The driver command lines and running the driver program through the process layer.
#include "exchange/driver.h"

#include <cmath>
#include <cstdio>

#include "exchange/error_note.h"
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

}  // namespace

std::string driver_readout_command(double port, double speed) { return command(true, port, speed); }

std::string driver_send_command(double port, double speed) { return command(false, port, speed); }

platform::ProcessResult run_driver(Context& ctx, std::string_view command_line) {
  platform::ProcessResult result = ctx.processes.run(command_line);
  if (!result.started) {
    // The system's reason is too long for a screen row and not in the operator's language; the
    // row names the error log, which holds it.
    append_error_note(ctx, cp852("Nie uruchomiono ") + std::string(kDriverProgram),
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

}  // namespace rd

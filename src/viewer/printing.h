// Printing a viewed text file: the prompt to prepare the printer (with its ready test and the
// port menu when "LPT.TXT" exists), the left-margin prompt, and the job itself, sent to the page
// printer or the plain printer device as the configuration file says.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/console/screen.h"
#include "platform/file_system.h"
#include "platform/keyboard.h"
#include "viewer/printer_choice.h"

namespace rd {

class Context;

inline constexpr std::string_view kPortMarkerFile = "LPT.TXT";

// Shows the "PRZYGOTUJ DRUKARKE" prompt and waits for a key. True when printing may go ahead:
// not Esc, and the printer is ready (or LPT2 was chosen). The prompt is left on screen. Tab,
// with "LPT.TXT" present, shows the port menu, whose choice is kept in `printer`.
bool DRUKOWAC(Context& ctx, PrinterChoice& printer);

// With "LPT.TXT" present and a port chosen, makes that port the printer device. True.
bool MOJSET_LPT(platform::FileSystem& fs, PrinterChoice& printer);

// Asks for a left margin (0-99); that many blanks, or empty after Esc or 0.
std::string MARGINES(platform::Screen& screen, platform::Keyboard& keyboard);

// Prints `file` (lines `from` to `to`, texts holding line numbers; the whole file without them).
// A last key of F5 asks for a margin first. A plain job makes its printer the printer device
// (printer.printer_device) while it runs and puts the one before back. False when nothing was
// sent.
bool FILETOPRINTER(Context& ctx, PrinterChoice& printer, std::string_view file,
                   std::optional<std::string_view> from = std::nullopt,
                   std::optional<std::string_view> to = std::nullopt);

// The ready test: a printer that is a file (a PDF named as the page printer, or a file named as
// the plain device) is always ready; otherwise the state of the system's default printer.
bool printer_ready(platform::FileSystem& fs);

}  // namespace rd

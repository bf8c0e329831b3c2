// The print prompt, the port menu, the margin prompt and the choice of output routine.
#include "viewer/printing.h"

#include <cstdlib>

#include "core/context.h"
#include "platform/console/entry_form.h"
#include "platform/printing/page_printer.h"
#include "platform/printing/plain_device.h"
#include "platform/text.h"
#include "viewer/config.h"
#include "viewer/escape_printer.h"

namespace rd {

namespace {

namespace key = platform::key;
using platform::parse_colour;

struct ConfiguredPrinter {
  std::string name;  // trimmed as configured (may be empty)
  std::string type;  // as configured
};

ConfiguredPrinter configured_printer(platform::FileSystem& fs) {
  ConfiguredPrinter choice;
  choice.name = platform::trim(GETCFGVALUE(fs, "PRINTERNAME").value_or(""), platform::kBlankOrTab);
  choice.type = GETCFGVALUE(fs, "PRINTERTYPE").value_or("");
  return choice;
}

// The two-line port menu; the choice goes to M_LPT, Esc keeps it. The selection is shown in
// colours of its own: the colour set in force (the viewer's black on white) may give the
// standard and the enhanced colour alike.
void port_menu(platform::Screen& s, platform::Keyboard& keyboard, std::string& M_LPT) {
  const char* items[2] = {"1. LPT1", "2. LPT2"};
  const platform::Attr item = parse_colour("W/N"), selected = parse_colour("N/W");
  int current = M_LPT == "LPT2" ? 1 : 0;
  for (;;) {
    for (int i = 0; i < 2; ++i) s.put(16 + i, 48, items[i], i == current ? selected : item);
    s.flush();
    int k = keyboard.wait_key();
    if (k == key::kEsc) return;
    if (k == key::kUp || k == key::kDown) current = 1 - current;
    if (k == '1' || k == '2') current = k - '1';
    if (k == key::kEnter || k == '1' || k == '2') {
      M_LPT = current == 1 ? "LPT2" : "LPT1";
      return;
    }
  }
}

int64_t line_number(std::optional<std::string_view> text, int64_t missing) {
  if (!text) return missing;
  return std::strtoll(platform::trim(*text, platform::kBlankOrTab).c_str(), nullptr, 10);
}

}  // namespace

bool printer_ready(platform::FileSystem& fs) {
  ConfiguredPrinter choice = configured_printer(fs);
  if (platform::is_pdf_printer_name(choice.name)) return true;
  if (choice.type != "WIN32" && !choice.name.empty() && !platform::is_port_name(choice.name) &&
      platform::upper_ascii(choice.name).rfind("DEFAULT", 0) != 0)
    return true;
  return platform::default_printer_ready();
}

// DRUKOWAC, "print?": asks to prepare the printer and says whether printing may go ahead.
bool DRUKOWAC(Context& ctx, PrinterChoice& printer) {
  Routine routine(ctx, "DRUKOWAC");
  platform::Screen& s = ctx.screen;
  const platform::ColourSet colours = s.colours;
  s.show_cursor(false);
  s.clear(15, 30, 19, 72);
  s.box(15, 30, 19, 72, platform::kDoubleBox, parse_colour("0/7"));
  s.put(17, 37, "    PRZYGOTUJ  DRUKARKE", parse_colour("7+/0"));
  s.clear(18, 37, 20, 65);
  s.box(18, 37, 20, 65, platform::kSingleBox, platform::kDefaultAttr);
  s.put(19, 38, "  Wcisnij dowolny klawisz", platform::kDefaultAttr);
  s.flush();
  int k = ctx.keyboard.wait_key();
  s.colours = colours;
  if (k == key::kEsc) return false;
  if (k == key::kTab && ctx.fs.exists(kPortMarkerFile)) {
    s.put(17, 37, std::string(23, ' '), platform::kDefaultAttr);
    port_menu(s, ctx.keyboard, printer.M_LPT);
  }
  MOJSET_LPT(ctx.fs, printer);
  if (printer_ready(ctx.fs) || printer.M_LPT == "LPT2") return true;
  s.put(17, 39, "DRUKARKA NIE JEST GOTOWA ", parse_colour("7+/0"));
  s.colours = colours;
  s.flush();
  if (ctx.keyboard.wait_key() == key::kEsc) return false;
  return printer_ready(ctx.fs);
}

// MOJSET_LPT, "my LPT setting": makes the port chosen in the print prompt the printer device.
bool MOJSET_LPT(platform::FileSystem& fs, PrinterChoice& printer) {
  if (fs.exists(kPortMarkerFile) && (printer.M_LPT == "LPT1" || printer.M_LPT == "LPT2"))
    printer.printer_device = printer.M_LPT;
  return true;
}

// MARGINES, "margin": asks for the left margin of a print.
std::string MARGINES(platform::Screen& s, platform::Keyboard& keyboard) {
  const platform::ColourSet colours = s.colours;
  platform::SavedArea saved = s.save(15, 30, 20, 72);
  s.clear(15, 30, 19, 72);
  s.box(15, 30, 19, 72, platform::kDoubleBox, parse_colour("0/7"));
  const std::string label = "Lewy margines:";
  s.put(17, 43, label, s.colours.standard);
  platform::EntryForm form(s, keyboard);
  form.add_number(17, 43 + static_cast<int>(label.size()) + 1, "99", 0);
  s.show_cursor(true);
  const bool entered = form.run();
  s.show_cursor(false);
  s.colours = colours;
  s.restore(saved);
  s.flush();
  const int n = static_cast<int>(form.field(0).number());
  if (!entered || n <= 0) return std::string();
  return std::string(static_cast<size_t>(n), ' ');
}

bool FILETOPRINTER(Context& ctx, PrinterChoice& printer, std::string_view file,
                   std::optional<std::string_view> from, std::optional<std::string_view> to) {
  Routine routine(ctx, "FILETOPRINTER");
  const int last_key = ctx.keyboard.lastkey();
  if (last_key == key::kEsc) return false;
  const int margin =
      last_key == key::kF5 ? static_cast<int>(MARGINES(ctx.screen, ctx.keyboard).size()) : 0;
  const int64_t first = line_number(from, 0);
  const int64_t last = line_number(to, kLastLineOfFile);
  if (first >= last) return false;

  ConfiguredPrinter choice = configured_printer(ctx.fs);
  std::string name = choice.name;
  if (name.empty()) {
    // The port chosen in the prompt's menu stands in for the default port.
    name = ctx.fs.exists(kPortMarkerFile) && !printer.M_LPT.empty() ? printer.M_LPT : "LPT1";
  } else if (platform::upper_ascii(name).rfind("DEFAULT", 0) == 0) {
    name = platform::default_printer_name();
  }
  if (choice.type == "WIN32") {
    W32TYPEFILE_X(ctx, file, name, margin, first, last);
  } else {
    const std::string before = printer.printer_device;
    printer.printer_device = name;
    PRNTYPEFILE_X(ctx, printer, file, margin, first, last);
    printer.printer_device = before;
  }
  return true;
}

}  // namespace rd

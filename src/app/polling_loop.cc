// The polling loop, the cycle over the registers and the keyboard commands.
#include "app/polling_loop.h"

#include <set>

#include "app/register_cycle.h"
#include "app/startup.h"
#include "app/status_file.h"
#include "core/error_note.h"
#include "core/message_window.h"
#include "platform/console/screen.h"
#include "platform/cp852.h"
#include "platform/file_error.h"
#include "platform/file_system.h"
#include "platform/keyboard.h"
#include "platform/stop_request.h"
#include "platform/text.h"
#include "registers/register_check.h"
#include "registers/register_editor.h"
#include "upload/resend.h"
#include "upload/send_report.h"
#include "viewer/text_viewer.h"
#include "wholesale/database.h"
#include "wholesale/table_helpers.h"

namespace rd {

namespace {

namespace key = platform::key;

// Runs a command over a saved screen, which is put back afterwards.
template <typename F>
void with_saved_screen(platform::Screen& screen, F command) {
  const platform::SavedArea saved = screen.save(0, 0, platform::kRows - 1, platform::kCols - 1);
  const int row = screen.cursor_row(), col = screen.cursor_col();
  command();
  screen.restore(saved);
  screen.set_cursor(row, col);
  screen.flush();
}

// Erases `names` in order and stops at the first that stays; a file that was not there is no
// failure. The one that stays is said in the activity log (and, with `noted`, in the error log)
// with the reason.
void erase_files(Link& link, std::initializer_list<const char*> names, bool noted) {
  Context& ctx = link.ctx;
  for (const char* name : names) {
    if (platform::remove_if_present(ctx.fs, name)) continue;
    const std::string failure =
        platform::with_file_error(cp852("nie skasowano pliku ") + name, ctx.fs.last_error());
    link.log.add(" " + failure);
    if (noted) append_error_note(ctx.fs, ctx.clock, "Nie skasowano", failure);
    return;
  }
}

// After the editor and the viewer: keys typed meanwhile are dropped, and the blank put in their
// place replaces the Esc that closed them as the last key read.
void drop_typed_keys(platform::Keyboard& keyboard) {
  empty_keyboard(keyboard);
  keyboard.put(' ');
}

// True when the error log holds nothing to read: missing, or only blanks and line ends (as the
// start leaves it, or as an erased one is made again).
bool error_log_empty(platform::FileSystem& fs) {
  if (!FILE_X(fs, "5471ERRO.TXT")) return true;
  constexpr int64_t kLongestBlank = 4096;
  const int64_t size = fs.file_size("5471ERRO.TXT");
  if (size > kLongestBlank) return false;
  std::string text;
  if (size > 0 && !fs.read_file("5471ERRO.TXT", &text)) return false;  // the viewer says why
  return text.find_first_not_of(" \r\n\x1A") == std::string::npos;
}

}  // namespace

bool cycle_due(Link& link) {
  return link.ctx.clock.monotonic() - link.last_cycle_end_monotonic > kCyclePeriod;
}

void run_cycle(Link& link) {
  Context& ctx = link.ctx;
  Routine routine(ctx, "CYKL");
  begin_cycle_status(link);
  if (!INIT_DBF(ctx)) end_for_database(ctx);
  ctx.areas.select(kAreaRegisters);
  tables::Table* registers = ctx.areas.current();
  // Rows named at start-up and after the editor for a bad port or a repeated number are passed by.
  const std::set<uint32_t> unserved =
      registers != nullptr ? unserved_records(register_faults(*registers)) : std::set<uint32_t>{};
  if (registers != nullptr) registers->go_top();
  // A stop request ends the cycle after the register being served.
  while (registers != nullptr && !registers->eof() && !platform::stop_requested()) {
    const bool described =
        registers->get_string("POPIS").find_first_not_of(' ') != std::string::npos;
    if (described && !unserved.contains(registers->recno())) serve_register(link);
    // The per-register work selects other areas; the walk goes on in the register table.
    ctx.areas.select(kAreaRegisters);
    registers = ctx.areas.current();
    if (registers != nullptr) registers->skip();
  }
  ZAMKNIECIE_ZB(ctx);
  mark_cycle_end(link);
  end_cycle_status(link);
}

bool handle_key(Link& link, int key) {
  Context& ctx = link.ctx;
  switch (key) {
    case key::kF8:
      _OKNO_(ctx.screen, ctx.keyboard, "Kasuje plik 5471ERRO.TXT");
      // The error log itself is what stays: it is not written into.
      erase_files(link, {"5471ERRO.TXT"}, false);
      return true;
    case key::kF9:
      _OKNO_(ctx.screen, ctx.keyboard, "Kasuje plik AS5471.DBF");
      // The ledger first: held lines erased while the ledger stays would never go again.
      erase_files(link, {"AS5471.DBF", "AS5471.NTX", "AS3X.DBF", "AS3X.NTX"}, true);
      return true;
    case key::kAltP:
      with_saved_screen(ctx.screen, [&] { PAR_KORTO(ctx); });
      name_unserved_registers(link);
      link.log.redraw();  // a line the window's closing added is shown over the screen put back
      drop_typed_keys(ctx.keyboard);
      mark_cycle_end(link);
      return true;
    case key::kAltE:
      with_saved_screen(ctx.screen, [&] {
        if (error_log_empty(ctx.fs)) {
          _OKNO_(ctx.screen, ctx.keyboard, "Brak bledow");
        } else {
          VIEW_DRUK(ctx, link.viewer, "", "5471ERRO.TXT");
        }
      });
      link.log.redraw();
      drop_typed_keys(ctx.keyboard);
      mark_cycle_end(link);
      return true;
    case key::kAltW:
      with_saved_screen(ctx.screen, [&] {
        if (!FILE_X(ctx.fs, "AS3X.DBF")) {
          _OKNO_(ctx.screen, ctx.keyboard, "Brak bledow");
          link.log.add(nothing_held_message());
        } else {
          TWORZ_UX(ctx, link.log);
        }
      });
      // What the resend said in the activity log is shown over the screen put back.
      link.log.redraw();
      ctx.screen.flush();
      mark_cycle_end(link);
      return true;
    case key::kEsc:
      ctx.screen.clear_all();
      ctx.screen.flush();
      return false;
    default:
      return true;
  }
}

// The program asked to stop (stop_request.h) ends here, between cycles: said in the activity log
// and the error log, then the run ends as after Esc.
bool end_on_request(Link& link) {
  Context& ctx = link.ctx;
  const std::string why = platform::stop_signal_name(platform::stop_signal());
  link.log.add(cp852(" zatrzymano na żądanie (") + why + ")");
  append_error_note(ctx.fs, ctx.clock, "Zatrzymano",
                    cp852("program zakończony na żądanie systemu (") + why + ")");
  ctx.screen.clear_all();
  ctx.screen.flush();
  return false;
}

bool poll_once(Link& link) {
  if (platform::stop_requested()) return end_on_request(link);
  if (cycle_due(link)) run_cycle(link);
  if (platform::stop_requested()) return end_on_request(link);
  link.service.keep_alive();
  return handle_key(link, link.ctx.keyboard.inkey(kKeySlice));
}

void close_idle_windows(Link& link) {
  link.ctx.keyboard.set_idle_limit(link.window_idle_limit, [&link] {
    link.log.add(cp852(" okno zamknięte po 3 min bez klawisza"));
  });
  link.ctx.keyboard.set_keep_alive([&link] { link.service.keep_alive(); });
}

void polling_loop(Link& link) {
  begin_status(link);
  link.service.ready();
  close_idle_windows(link);
  while (poll_once(link)) {
  }
  link.service.stopping();
  link.ctx.keyboard.set_idle_limit(0, nullptr);
  link.ctx.keyboard.set_keep_alive(nullptr);
}

}  // namespace rd

// The polling loop, the cycle over the registers and the keyboard commands.
#include "app/polling_loop.h"

#include "app/main_screen.h"
#include "app/message_window.h"
#include "app/startup.h"
#include "platform/console/screen.h"
#include "platform/keyboard.h"
#include "platform/text.h"
#include "wholesale/database.h"
#include "wholesale/table_helpers.h"

namespace rd {

namespace {

namespace key = platform::key;

using platform::trim;

// Sends the upload file when it holds at least one article line after its 12-byte header, then
// hands a refusal to the recovery.
void send_upload(Context& ctx) {
  if (ctx.fs.file_size("data_in.txt") <= 15) return;
  ctx.screen.put(kMainStatusRow, 0, "Przesylam dane kasa " + ctx.NR_KASY + " - czekac...",
                 platform::kDefaultAttr);
  ctx.screen.flush();
  // A driver that did not run left no answer: the error file is from an earlier run.
  const bool ran = ctx.hooks.send ? ctx.hooks.send(ctx) : false;
  ctx.BLAD.clear();
  if (!ran) {
    clear_status_row(ctx);
    return;
  }
  if (ctx.hooks.driver_error) ctx.BLAD = trim(ctx.hooks.driver_error(ctx));
  if (!ctx.BLAD.empty() && ctx.hooks.recover) ctx.hooks.recover(ctx);
  clear_status_row(ctx);
}

void serve_register(Context& ctx) {
  take_current_register(ctx);
  if (ctx.hooks.readout) ctx.hooks.readout(ctx);
  if (ctx.hooks.post_sales) ctx.hooks.post_sales(ctx, "data_out.txt");
  if (ctx.POMIN_WYS) return;
  if (ctx.hooks.build_upload) ctx.hooks.build_upload(ctx);
  clear_status_row(ctx);
  send_upload(ctx);
}

// Runs a command over a saved screen, which is put back afterwards.
template <typename F>
void with_saved_screen(Context& ctx, F command) {
  const platform::SavedArea saved = ctx.screen.save(0, 0, platform::kRows - 1, platform::kCols - 1);
  const int row = ctx.screen.cursor_row(), col = ctx.screen.cursor_col();
  command();
  ctx.screen.restore(saved);
  ctx.screen.set_cursor(row, col);
  ctx.screen.flush();
}

// After the editor and the viewer: keys typed meanwhile are dropped, and the blank put in their
// place replaces the Esc that closed them as the last key read.
void drop_typed_keys(Context& ctx) {
  empty_keyboard(ctx);
  ctx.keyboard.put(' ');
}

}  // namespace

bool cycle_due(Context& ctx) {
  return ctx.clock.monotonic() - ctx.last_cycle_end_monotonic > kCyclePeriod;
}

void run_cycle(Context& ctx) {
  Routine routine(ctx, "CYKL");
  if (!INIT_DBF(ctx)) end_for_database(ctx);
  ctx.areas.select(kAreaRegisters);
  tables::Table* registers = ctx.areas.current();
  if (registers != nullptr) registers->go_top();
  while (registers != nullptr && !registers->eof()) {
    if (!trim(registers->get_string("POPIS")).empty()) serve_register(ctx);
    // The per-register work selects other areas; the walk goes on in the register table.
    ctx.areas.select(kAreaRegisters);
    registers = ctx.areas.current();
    if (registers != nullptr) registers->skip();
  }
  ZAMKNIECIE_ZB(ctx);
  mark_cycle_end(ctx);
}

bool handle_key(Context& ctx, int key) {
  switch (key) {
    case key::kF8:
      _OKNO_(ctx, "Kasuje plik 5471ERRO.TXT");
      ctx.fs.remove("5471ERRO.TXT");
      return true;
    case key::kF9:
      _OKNO_(ctx, "Kasuje plik AS5471.DBF");
      for (const char* name : {"AS5471.DBF", "AS5471.NTX", "AS3X.DBF", "AS3X.NTX"}) {
        ctx.fs.remove(name);
      }
      return true;
    case key::kAltP:
      with_saved_screen(ctx, [&] {
        if (ctx.hooks.edit_registers) ctx.hooks.edit_registers(ctx);
      });
      drop_typed_keys(ctx);
      mark_cycle_end(ctx);
      return true;
    case key::kAltE:
      with_saved_screen(ctx, [&] {
        if (!FILE_X(ctx, "5471ERRO.TXT")) {
          _OKNO_(ctx, "Brak bledow");
        } else if (ctx.hooks.view_errors) {
          ctx.hooks.view_errors(ctx, "", "5471ERRO.TXT");
        }
      });
      drop_typed_keys(ctx);
      mark_cycle_end(ctx);
      return true;
    case key::kAltW:
      with_saved_screen(ctx, [&] {
        if (!FILE_X(ctx, "AS3X.DBF")) {
          _OKNO_(ctx, "Brak bledow");
        } else if (ctx.hooks.resend) {
          ctx.hooks.resend(ctx);
        }
      });
      mark_cycle_end(ctx);
      return true;
    case key::kEsc:
      ctx.screen.clear_all();
      ctx.screen.flush();
      return false;
    default:
      return true;
  }
}

bool poll_once(Context& ctx) {
  if (cycle_due(ctx)) run_cycle(ctx);
  return handle_key(ctx, ctx.keyboard.inkey(kKeySlice));
}

void polling_loop(Context& ctx) {
  while (poll_once(ctx)) {
  }
}

}  // namespace rd

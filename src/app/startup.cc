// The start-up sequence.
#include "app/startup.h"

#include "app/error_handler.h"
#include "app/main_screen.h"
#include "app/settings_check.h"
#include "core/settings.h"
#include "exchange/readout_archive.h"
#include "platform/base_errors.h"
#include "platform/console/screen.h"
#include "platform/term_errors.h"
#include "posting/deferred_sales.h"
#include "posting/posting_recovery.h"
#include "registers/register_check.h"
#include "registers/register_editor.h"
#include "tables/mem_file.h"
#include "upload/interrupted_upload.h"
#include "wholesale/current_register.h"
#include "wholesale/database.h"
#include "wholesale/lock_self_test.h"
#include "wholesale/table_helpers.h"

namespace rd {

namespace {

constexpr int kRegisterArea = 99;

// The four exchange files, in the order they are made, with the content of a new one.
struct ExchangeFile {
  const char* name;
  const char* content;
};
constexpr ExchangeFile kExchangeFiles[] = {{"5471ERRO.TXT", ""},
                                           {"DATA_OUT.TXT", ""},
                                           {"ERROR.TXT", ""},
                                           {"DATA_IN.TXT", kSalesReadRequestFile}};

platform::RuntimeError file_error(const char* description, std::string_view name) {
  platform::RuntimeError e;
  e.subsystem = platform::kTermSubsystem;
  e.code = platform::term_error::kFileFailed;
  e.description = description;
  e.operation = std::string(name);
  e.can_retry = true;
  e.can_default = true;
  return e;
}

void make_exchange_files(Context& ctx) {
  for (const ExchangeFile& f : kExchangeFiles) {
    if (ctx.fs.exists(f.name)) continue;
    with_error_handler(ctx, file_error("Create error", f.name),
                       [&] { return ctx.fs.write_file(f.name, f.content); });
  }
}

// True (with how far it was read) when the file existed and was loaded; false when this system
// wrote it.
bool load_or_write_settings(Context& ctx, tables::MemReadReport* read) {
  if (ctx.fs.exists(kSettingsFile)) {
    platform::RuntimeError e = file_error("Open error", kSettingsFile);
    e.subsystem = platform::kBaseSubsystem;
    e.code = platform::base_error::kSettingsOpenFailed;
    with_error_handler(ctx, e, [&] {
      return tables::restore_mem(ctx.table_env, kSettingsFile, ctx.settings, read);
    });
    return true;
  }
  with_error_handler(ctx, file_error("Create error", kSettingsFile),
                     [&] { return tables::save_mem(ctx.fs, kSettingsFile, ctx.settings, "J_*"); });
  return false;
}

// A new register table: ten registers, "01" .. "10", only the first described.
void create_register_table(Context& ctx) {
  TWORZ(ctx, kRegisterTableSpec, true, ctx.STACJA);
  ctx.areas.select(kRegisterArea);
  if (!NET_USE(ctx, "rd5471", "rd5471", true, 1)) return;
  tables::Table* t = ctx.areas.current();
  for (int n = 1; n <= 10; ++n) {
    if (!t->append_blank()) break;
    t->replace("PKASA", tables::Value::C(n < 10 ? "0" + std::to_string(n) : "10"));
    if (n == 1) t->replace("POPIS", tables::Value::C("Stoisko 1"));
    t->replace("PPORT", tables::Value::N(1));
    t->replace("PPREDKOSC", tables::Value::N(9600));
  }
  t->unlock();
  t->go_top();
  if (!t->eof()) take_current_register(ctx);
}

}  // namespace

void empty_keyboard(platform::Keyboard& keyboard) {
  do {
    keyboard.clear();
  } while (keyboard.has_key());
}

void mark_cycle_end(Link& link) { link.last_cycle_end_monotonic = link.ctx.clock.monotonic(); }

void take_current_register(Context& ctx) { load_current_register(ctx, *ctx.areas.current()); }

void name_unserved_registers(Link& link) {
  Context& ctx = link.ctx;
  const int caller_area = ctx.areas.selected();
  ctx.areas.select(kAreaRegisters);
  const bool was_open = ctx.areas.current() != nullptr;
  if (was_open || NET_USE(ctx, kRegisterTable, kRegisterTable, false, 1)) {
    tables::Table& registers = *ctx.areas.current();
    const uint32_t recno = registers.recno();
    name_register_faults(ctx, link.log, register_faults(registers));
    if (was_open) {
      registers.go_to(recno);
    } else {
      ctx.areas.close(kAreaRegisters);
    }
  }
  ctx.areas.select(caller_area);
}

void start_up(Link& link) {
  Context& ctx = link.ctx;
  Routine routine(ctx, "START");
  // 1-2: conventions, globals, settings defaults, the work sub-directory.
  ctx.screen.show_cursor(false);
  create_default_settings(ctx.settings);
  ctx.fs.make_directory("ROBRD");
  lock_self_test(ctx.fs, ctx.screen,
                 ctx.keyboard);  // ends the program when the directory grants one lock twice
  // 3: the first cycle comes 20 seconds from now.
  mark_cycle_end(link);
  // 4-6: exchange files, settings file, receive-only mode.
  make_exchange_files(ctx);
  tables::MemReadReport settings_read;
  const bool settings_loaded = load_or_write_settings(ctx, &settings_read);
  if (ctx.fs.exists("pomin.rd5")) link.POMIN_WYS = true;
  // 7: empty keyboard, clear screen, cursor on.
  empty_keyboard(ctx.keyboard);
  ctx.screen.clear_all();
  ctx.screen.show_cursor(true);
  // 8: the register table, when missing. It stays open until the first cycle.
  if (!FILE_X(ctx.fs, "rd5471.DBF")) create_register_table(ctx);
  // 9: the main screen.
  draw_main_screen(ctx.screen, link.POMIN_WYS);
  // Settings that leave articles unsent, or a settings file read only in part.
  report_settings(ctx, link.log, settings_loaded ? &settings_read : nullptr);
  // Registers with a port the driver cannot take, or a number a row before them has.
  name_unserved_registers(link);
  // A posting or a readout that a stop of the program cut short: finished (or, where it cannot
  // be, reported in the error and activity logs). An article list whose send it cut short: sent
  // whole again by the next build.
  settle_deferred_work(ctx.fs);  // first: work kept aside is not finished again
  finish_interrupted_posting(ctx, link.log);
  resend_after_interrupted_upload(ctx, link.log);
  // Readouts kept longer than the archive's setting says are removed.
  prune_readout_archive(ctx.fs, ctx.clock, &link.log);
}

}  // namespace rd

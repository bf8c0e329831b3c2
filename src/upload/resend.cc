// The resend of refused articles.
#include "upload/resend.h"

#include <string>

#include "app/message_window.h"
#include "exchange/driver.h"
#include "exchange/exchange_files.h"
#include "platform/console/screen.h"
#include "platform/cp852.h"
#include "upload/ledger.h"
#include "wholesale/database.h"
#include "wholesale/table_helpers.h"

namespace rd {
namespace {

constexpr int kStatusRow = 22;

bool blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

void clear_status_row(Context& ctx) {
  ctx.screen.clear(kStatusRow, 0, kStatusRow, 79);
  ctx.screen.flush();
}

// The register row becomes the current register, as the polling cycle does it.
void load_register(Context& ctx, tables::Table& registers) {
  ctx.NR_KASY = registers.get_string("PKASA");
  ctx.OPIS = registers.get_string("POPIS");
  ctx.PORT = registers.get_number("PPORT");
  ctx.PREDKOSC = registers.get_number("PPREDKOSC");
  ctx.PS_MAG =
      registers.has_field("PMAG") ? registers.get_string("PMAG") : std::string(kAllWarehouses);
}

// Writes the register's held lines into the upload file. False when the table was refused.
bool write_held_lines(Context& ctx, const std::string& pkasa) {
  UploadFileWriter upload(ctx.fs);
  upload.begin(kArticleUploadHeader);
  // No table: nothing is held for anyone.
  if (!FILE_X(ctx, "AS3X.DBF")) {
    upload.finish();
    return true;
  }
  bool opened = open_article_table(ctx, kRejected);
  if (opened) {
    tables::Table* rejected = ctx.areas.area(kAreaRejected);
    for (rejected->seek(pkasa, false); !rejected->eof(); rejected->skip()) {
      if (rejected->get_string("PKASA") != pkasa) break;
      upload.add_line(rejected->get_string("TEKST"));
    }
  }
  upload.finish();
  return opened;
}

// Removes the register's rows from the (open) rejected-articles table and closes it.
void forget_register(Context& ctx, const std::string& pkasa) {
  tables::Table* rejected = ctx.areas.area(kAreaRejected);
  rejected->set_order(0);
  for (rejected->go_top(); !rejected->eof(); rejected->skip()) {
    if (rejected->get_string("PKASA") == pkasa) rejected->delete_record();
  }
  rejected->set_order(1);
  const bool copied = rejected->copy_to("temp33");
  ctx.areas.close(kAreaRejected);
  if (copied) replace_table_file(ctx, "AS3X", "temp33");
}

}  // namespace

bool TWORZ_UX(Context& ctx) {
  Routine routine(ctx, "TWORZ_UX");
  if (!INIT_DBF(ctx)) {
    OUT_NET(ctx);
    throw ProgramExit{0};
  }
  tables::Table* registers = ctx.areas.area(kAreaRegisters);
  for (registers->go_top(); !registers->eof(); registers->skip()) {
    if (blank(registers->get_string("POPIS"))) continue;
    load_register(ctx, *registers);
    ctx.screen.say(kStatusRow, 0,
                   "Przesylam nie wyslane kartoteki, kasa " + ctx.NR_KASY + " - czekac...");
    ctx.screen.flush();
    if (!write_held_lines(ctx, ctx.NR_KASY)) {
      _OKNO_(ctx, "PROBLEMY Z as3x.dbf");
    } else if (upload_file_worth_sending(ctx)) {
      platform::ProcessResult run = run_driver_send(ctx);
      if (!run.started) {
        // The error file is still the one of an earlier run and says nothing about this one.
        _OKNO_(ctx, driver_start_failure_text(run));
      } else if (driver_run_cut(run)) {
        // What the register took before the driver was ended is unknown: the rows stay held.
        report_driver_cut(ctx,
                          cp852("Przerwane wysyłanie odrzuconych kartotek do kasy ") + ctx.NR_KASY,
                          driver_cut_text(run) + cp852(", kartoteki czekają na ponowne wysłanie"));
      } else if (ctx.fs.file_size(kDriverErrorFile) <= 5) {
        forget_register(ctx, ctx.NR_KASY);
      }
    }
    ctx.areas.close(kAreaRejected);
    clear_status_row(ctx);
  }

  if (FILE_X(ctx, "AS3X.DBF") && open_article_table(ctx, kRejected)) {
    tables::Table* rejected = ctx.areas.area(kAreaRejected);
    rejected->go_top();
    const bool empty = rejected->eof();
    ctx.areas.close(kAreaRejected);
    if (empty) {
      ctx.fs.remove("AS3X.DBF");
      ctx.fs.remove("AS3X.NTX");
    }
  }
  ZAMKNIECIE_ZB(ctx);
  return true;
}

}  // namespace rd

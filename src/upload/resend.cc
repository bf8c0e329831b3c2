// The resend of refused articles.
#include "upload/resend.h"

#include <optional>
#include <string>
#include <vector>

#include "core/message_window.h"
#include "exchange/activity_log.h"
#include "exchange/driver.h"
#include "exchange/driver_error.h"
#include "exchange/exchange_files.h"
#include "platform/console/screen.h"
#include "platform/cp852.h"
#include "platform/text.h"
#include "upload/ledger.h"
#include "upload/refused_recovery.h"
#include "upload/send_report.h"
#include "wholesale/current_register.h"
#include "wholesale/database.h"
#include "wholesale/table_helpers.h"

namespace rd {
namespace {

bool blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

using platform::rtrim;

// The ledger row of (register, code) still holds `line`: the held line is what the register
// should have. Otherwise the article changed after its refusal (or its row is gone) and the
// ledger, not the held line, says what the next build sends.
bool still_current(tables::Table* ledger, const std::string& pkasa, const std::string& kod13,
                   const std::string& line) {
  if (ledger == nullptr || !ledger->seek(ledger_key(pkasa, kod13), false)) return false;
  return rtrim(ledger->get_string("TEKST")) == rtrim(line);
}

// What write_held_lines found.
struct HeldLines {
  // The message for a table held by another station (nothing was written), and that table's
  // name; null when none was.
  const char* problem = nullptr;
  const char* busy_file = nullptr;
  std::vector<std::string> codes;  // KOD13 of each line written, in the order written
  bool dropped = false;     // outdated rows were marked deleted in the rejected-articles table
  bool written = true;      // the upload file was written whole (every write and its close)
  platform::FileError why;  // why it was not
};

// Writes the register's held lines that are still current into the upload file and, once it is
// written whole, marks the outdated ones deleted; an upload file that cannot be written changes
// nothing in the table. The rejected-articles table is left open (when it exists); the ledger is
// closed again.
HeldLines write_held_lines(Context& ctx, const std::string& pkasa) {
  HeldLines result;
  std::vector<std::string> lines;
  std::vector<uint32_t> outdated;  // record numbers
  tables::Table* rejected = nullptr;
  // No table: nothing is held for anyone. No ledger at all: every held line is outdated, the
  // next build sends every article.
  if (FILE_X(ctx.fs, "AS3X.DBF")) {
    const bool ledger_exists = FILE_X(ctx.fs, "AS5471.DBF");
    if (!open_article_table(ctx, kRejected)) {
      result.problem = "PROBLEMY Z as3x.dbf";
      result.busy_file = "as3x.dbf";
    } else if (ledger_exists && !open_article_table(ctx, kLedger)) {
      result.problem = "PROBLEMY Z as5471.dbf";
      result.busy_file = "as5471.dbf";
      ctx.areas.close(kAreaRejected);
    } else {
      tables::Table* ledger = ledger_exists ? ctx.areas.area(kAreaLedger) : nullptr;
      rejected = ctx.areas.area(kAreaRejected);
      for (rejected->seek(pkasa, false); !rejected->eof(); rejected->skip()) {
        if (rejected->get_string("PKASA") != pkasa) break;
        const std::string line = rejected->get_string("TEKST");
        const std::string kod13 = rejected->get_string("KOD13");
        if (still_current(ledger, pkasa, kod13, line)) {
          lines.push_back(line);
          result.codes.push_back(kod13);
        } else {
          outdated.push_back(rejected->recno());
        }
      }
      ctx.areas.close(kAreaLedger);
    }
  }
  UploadFileWriter upload(ctx.fs);
  if (upload.begin(kArticleUploadHeader)) {
    for (const std::string& line : lines) upload.add_line(line);
  }
  result.written = upload.finish();
  if (!result.written) result.codes.clear();
  result.why = upload.error();
  if (result.written && rejected != nullptr) {
    for (const uint32_t recno : outdated) {
      rejected->go_to(recno);
      rejected->delete_record();
    }
    result.dropped = !outdated.empty();
  }
  return result;
}

// Removes the register's rows from the (open) rejected-articles table and closes it.
void forget_register(Context& ctx, const std::string& pkasa) {
  tables::Table* rejected = ctx.areas.area(kAreaRejected);
  rejected->set_order(0);
  for (rejected->go_top(); !rejected->eof(); rejected->skip()) {
    if (rejected->get_string("PKASA") == pkasa) rejected->delete_record();
  }
  compact_article_table(ctx, kRejected, "temp33");
}

// The register's line after a send the driver answered with an error: the held article the
// error text names (line 1 is the header, line k + 1 the k-th held line), or the driver's text
// when it names none of them.
std::string refused_again_message(Context& ctx, const std::vector<std::string>& codes) {
  const std::string text = platform::trim(ERROR_KORTO(ctx.fs));
  const std::optional<long long> line = refused_line_number(text);
  if (line && *line >= 2 && static_cast<size_t>(*line - 2) < codes.size()) {
    return resend_message(ctx.NR_KASY, ResendResult::kRefusedAgain, codes[*line - 2]);
  }
  return resend_message(ctx.NR_KASY, ResendResult::kFailed, text);
}

}  // namespace

// TWORZ_UX, "create the upload of the refused": resends the articles a register refused.
bool TWORZ_UX(Context& ctx, ActivityLog& log) {
  Routine routine(ctx, "TWORZ_UX");
  if (!INIT_DBF(ctx)) end_for_database(ctx);
  tables::Table* registers = ctx.areas.area(kAreaRegisters);
  for (registers->go_top(); !registers->eof(); registers->skip()) {
    if (blank(registers->get_string("POPIS"))) continue;
    load_current_register(ctx, *registers);
    ctx.screen.say(kStatusRow, 0,
                   "Przesylam nie wyslane kartoteki, kasa " + ctx.NR_KASY + " - czekac...");
    ctx.screen.flush();
    const HeldLines held = write_held_lines(ctx, ctx.NR_KASY);
    bool sent = false;
    // The register's line of the activity log; empty when the way the resend ended wrote its own.
    std::string outcome;
    if (held.problem != nullptr) {
      _OKNO_(ctx.screen, ctx.keyboard, held.problem);
      outcome = resend_message(ctx.NR_KASY, ResendResult::kTableBusy, held.busy_file);
    } else if (!held.written) {
      // Never a list this resend did not just write: the held lines stay for the next Alt+W.
      _OKNO_(ctx.screen, ctx.keyboard, "PROBLEMY Z data_in.txt");
      announce_unwritten_upload(log, ctx.fs, ctx.clock, ctx.NR_KASY, true, kUploadFile, held.why);
    } else if (upload_file_worth_sending(ctx.fs)) {
      platform::ProcessResult run = run_driver_send(ctx);
      if (!run.started) {
        // The error file is still the one of an earlier run and says nothing about this one.
        _OKNO_(ctx.screen, ctx.keyboard, driver_start_failure_text(run));
        outcome =
            resend_message(ctx.NR_KASY, ResendResult::kFailed, driver_start_failure_text(run));
      } else if (driver_run_cut(run)) {
        // What the register took before the driver was ended is unknown: the rows stay held.
        report_driver_cut(ctx.fs, ctx.clock, log,
                          cp852("Przerwane wysyłanie odrzuconych kartotek do kasy ") + ctx.NR_KASY,
                          driver_cut_text(run) + cp852(", kartoteki czekają (Alt+W)"));
      } else if (ctx.fs.file_size(kDriverErrorFile) <= 5) {
        forget_register(ctx, ctx.NR_KASY);
        sent = true;
        outcome =
            resend_message(ctx.NR_KASY, ResendResult::kSent, std::to_string(held.codes.size()));
      } else {
        outcome = refused_again_message(ctx, held.codes);
      }
    } else {
      outcome = resend_message(ctx.NR_KASY, ResendResult::kNothingHeld, "");
    }
    if (!outcome.empty()) log.add(outcome);
    // Outdated lines leave the table whether or not the send of the others went through.
    if (!sent && held.dropped) compact_article_table(ctx, kRejected, "temp33");
    ctx.areas.close(kAreaRejected);
    clear_status_row(ctx.screen);
  }

  if (FILE_X(ctx.fs, "AS3X.DBF") && open_article_table(ctx, kRejected)) {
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

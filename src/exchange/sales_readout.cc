// ODCZYT_Z_KASY: reading the sales of the current register.
#include "exchange/sales_readout.h"

#include <string>

#include "exchange/activity_log.h"
#include "exchange/driver.h"
#include "exchange/driver_error.h"
#include "exchange/exchange_files.h"
#include "exchange/period_dates.h"
#include "exchange/readout_archive.h"
#include "exchange/sales_file_stamp.h"
#include "platform/cp852.h"
#include "platform/file_error.h"
#include "platform/text.h"

namespace rd {
namespace {

using platform::trim;

// BLAD set to a failure text of this readout and shown in the activity log.
void fail(ActivityLog& log, ReadoutOutcome& outcome, std::string text) {
  outcome.BLAD = std::move(text);
  log.add(" " + outcome.BLAD);
}

}  // namespace

// ODCZYT_Z_KASY, "readout from the register": the driver reads the register's sales.
ReadoutOutcome ODCZYT_Z_KASY(Context& ctx, ActivityLog& log) {
  Routine routine(ctx, "ODCZYT_Z_KASY");
  ReadoutOutcome outcome;
  platform::FileError why;
  const bool request_written = write_sales_read_request(ctx.fs, &why);
  outcome.M_DATA = document_date(ctx.clock.today(), ctx.HH);
  ctx.screen.say(kStatusRow, 0, cp852("Trwa odbiór sprzedaży z kasy ") + ctx.NR_KASY + " ...");
  if (!request_written) {
    // The driver would act on whatever the upload file held before (an article list).
    fail(log, outcome,
         platform::with_file_error(cp852("nie można zapisać pliku ") + std::string(kUploadFile),
                                   why));
    return outcome;
  }

  const SalesFileStamp before = stamp_of(ctx.fs, kSalesFile);
  note_readout_start(ctx.fs, ctx.NR_KASY);
  platform::ProcessResult run = run_driver_readout(ctx);
  if (!run.started) {
    fail(log, outcome, driver_start_failure_text(run));
    return outcome;
  }
  const SalesFileStamp after = stamp_of(ctx.fs, kSalesFile);
  if (driver_run_cut(run)) {
    // Whatever a cut run left behind is not its finished work: nothing of it is posted.
    outcome.cut = true;
    outcome.cut_rewrote_sales = after.exists() && !(after == before);
    // Kept all the same: the lines it holds are named, and the reconciliation counts them.
    if (outcome.cut_rewrote_sales) {
      outcome.archive_file = archive_sales_file(ctx.fs, ctx.clock, log, ctx.NR_KASY);
    }
    outcome.BLAD = driver_cut_text(run);
    return outcome;
  }
  outcome.BLAD = trim(ERROR_KORTO(ctx.fs));
  if (!outcome.BLAD.empty()) log.add(" " + outcome.BLAD);

  const std::optional<SalesFileStamp> posted = read_posted_marker(ctx.fs, ctx.NR_KASY);
  const bool rewritten = after.exists() && !(after == before);
  // Every sales file a driver run hands over is kept, before anything is done with it.
  if (rewritten) outcome.archive_file = archive_sales_file(ctx.fs, ctx.clock, log, ctx.NR_KASY);
  const bool already_posted = posted && *posted == after;
  outcome.sales_file_new = rewritten && !already_posted;
  if (after.exists() && !outcome.sales_file_new && outcome.BLAD.empty()) {
    // Posting this file again would book the same sales twice.
    fail(log, outcome,
         cp852("kasa ") + ctx.NR_KASY + cp852(": brak nowego pliku ") + std::string(kSalesFile) +
             cp852(", nic nie wgrano"));
  }
  return outcome;
}

}  // namespace rd

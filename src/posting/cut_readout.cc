// Reporting a readout whose driver run was cut.
#include "posting/cut_readout.h"

#include "core/error_note.h"
#include "exchange/activity_log.h"
#include "exchange/driver.h"
#include "exchange/error_log.h"
#include "exchange/exchange_files.h"
#include "exchange/sales_file_lines.h"
#include "exchange/sales_file_stamp.h"
#include "platform/cp852.h"
#include "posting/posting_journal.h"

namespace rd {

void report_cut_readout(Context& ctx, ActivityLog& log, const ReadoutOutcome& readout) {
  Routine routine(ctx, "ODCZYT_PRZERWANY");
  const std::string title = cp852("Przerwany odczyt kasy ") + ctx.NR_KASY;
  std::string content;
  const std::vector<SalesFileLine> lines =
      readout.cut_rewrote_sales && ctx.fs.read_file(kSalesFile, &content)
          ? sales_file_lines(content)
          : std::vector<SalesFileLine>();
  if (lines.empty()) {
    report_driver_cut(ctx.fs, ctx.clock, log, title, readout.BLAD + cp852(", nic nie wgrano"));
    return;
  }
  // Under a journal of the file: a stop before it is settled is reported at the next start for
  // the lines the log does not hold yet, and none twice.
  const SalesFileStamp stamp = stamp_of(ctx.fs, kSalesFile);
  write_naming_journal(ctx.fs, ctx.NR_KASY, stamp, content);
  const platform::Stamp now = ctx.clock.now();
  const double seconds = now.seconds;
  const int64_t day = now.day;
  std::string records = error_note_record(
      title, readout.BLAD + cp852(", sprzedaży z pliku DATA_OUT.TXT nie wgrano - sprzedaż poniżej"),
      seconds, day);
  for (const SalesFileLine& line : lines) {
    records += error_log_record(line.text, seconds, day);
  }
  auto errors = ctx.fs.open(kErrorLogFile, platform::OpenMode::Append, platform::Share::None);
  const bool named = errors && errors->append(records.data(), records.size());
  errors.reset();
  log.add(" " + readout.BLAD +
          (named ? cp852(" - sprzedaż w 5471ERRO.TXT") : cp852(" - błąd zapisu 5471ERRO.TXT!")));
  // Named once: the next start finds this file settled, not left unposted. A file that could not
  // be named is left for the next start to report.
  if (named) write_settled_journal(ctx.fs, ctx.NR_KASY, stamp);
}

}  // namespace rd

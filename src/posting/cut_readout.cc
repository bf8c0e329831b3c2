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
#include "posting/side_copy.h"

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
  std::vector<std::string> texts;
  for (const SalesFileLine& line : lines) {
    records += error_log_record(line.text, seconds, day);
    texts.push_back(line.text);
  }
  const NamedIn where = name_in_error_log(ctx.fs, log, records, texts);
  log.add(" " + readout.BLAD + named_in_text(where));
  // Named once: the next start finds this file settled, not left unposted. A file that could not
  // be named is left for the next start to report.
  if (where != NamedIn::kNowhere) write_settled_journal(ctx.fs, ctx.NR_KASY, stamp);
}

}  // namespace rd

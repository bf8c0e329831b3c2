// Reporting a readout whose driver run was cut.
#include "posting/cut_readout.h"

#include "exchange/activity_log.h"
#include "exchange/driver.h"
#include "exchange/error_log.h"
#include "exchange/error_note.h"
#include "exchange/exchange_files.h"
#include "exchange/sales_file_stamp.h"
#include "platform/cp852.h"
#include "posting/posting_journal.h"

namespace rd {

namespace {

// Every line of `content`: ended by CR LF, by a lone LF, or by the end of the file.
std::vector<std::string_view> lines_of(std::string_view content) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    const size_t next = end == std::string_view::npos ? content.size() : end + 1;
    if (end == std::string_view::npos) end = content.size();
    if (end > start && content[end - 1] == '\r' && end < content.size()) --end;
    if (end > start) lines.push_back(content.substr(start, end - start));
    start = next;
  }
  return lines;
}

}  // namespace

void report_cut_readout(Context& ctx) {
  Routine routine(ctx, "ODCZYT_PRZERWANY");
  const bool rewrote = ctx.readout_cut_rewrote_sales;
  ctx.readout_cut = ctx.readout_cut_rewrote_sales = false;
  const std::string title = cp852("Przerwany odczyt kasy ") + ctx.NR_KASY;
  std::string content;
  if (!rewrote || !ctx.fs.read_file(kSalesFile, &content) || lines_of(content).empty()) {
    report_driver_cut(ctx, title, ctx.BLAD + cp852(", nic nie wgrano"));
    return;
  }
  const platform::Stamp now = ctx.clock.now();
  const double seconds = now.seconds;
  const int64_t day = now.day;
  std::string records = error_note_record(
      title, ctx.BLAD + cp852(", sprzedaży z pliku DATA_OUT.TXT nie wgrano - sprzedaż poniżej"),
      seconds, day);
  for (std::string_view line : lines_of(content)) records += error_log_record(line, seconds, day);
  auto log = ctx.fs.open(kErrorLogFile, platform::OpenMode::Append, platform::Share::None);
  const bool named = log && log->append(records.data(), records.size());
  log.reset();
  log_activity(ctx, " " + ctx.BLAD +
                        (named ? cp852(" - sprzedaż w 5471ERRO.TXT")
                               : cp852(" - błąd zapisu 5471ERRO.TXT!")));
  // Named once: the next start finds this file settled, not left unposted. A file that could not
  // be named is left for the next start to report.
  if (named) write_settled_journal(ctx.fs, ctx.NR_KASY, stamp_of(ctx.fs, kSalesFile));
}

}  // namespace rd

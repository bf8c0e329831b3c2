// Keeping unposted sales in the side copy and reporting them at the next start.
#include "posting/side_copy.h"

#include <string>

#include "exchange/activity_log.h"
#include "exchange/error_log.h"
#include "exchange/exchange_files.h"
#include "exchange/sales_file_lines.h"
#include "platform/cp852.h"
#include "posting/posting_notes.h"

namespace rd {

bool keep_in_side_copy(Context& ctx, std::string_view line) {
  std::string text(line);
  text.append(kCrLf);
  return ctx.fs.append_file(kSideCopy, text);
}

bool put_sales_file_aside(Context& ctx, std::string_view file) {
  if (!ctx.fs.exists(kSideCopy) && ctx.fs.rename(file, kSideCopy)) return true;
  std::string content, lines;
  if (!ctx.fs.read_file(file, &content)) return false;
  for (const SalesFileLine& line : sales_file_lines(content)) {
    lines.append(line.text).append(kCrLf);
  }
  return ctx.fs.append_file(kSideCopy, lines) && ctx.fs.remove(file);
}

void report_side_copy(Context& ctx) {
  std::string content;
  if (!ctx.fs.exists(kSideCopy) || !ctx.fs.read_file(kSideCopy, &content)) return;
  const platform::Stamp now = ctx.clock.now();
  const double seconds = now.seconds;
  const int64_t day = now.day;
  std::string records =
      posting_note_record(cp852("Sprzedaż odłożona w ") + std::string(kSideCopy),
                          cp852("nie wgrana do programu - sprzedaż poniżej"), seconds, day);
  int count = 0;
  for (const SalesFileLine& line : sales_file_lines(content)) {
    records += error_log_record(line.text, seconds, day);
    ++count;
  }
  if (count == 0) {
    ctx.fs.remove(kSideCopy);
    return;
  }
  if (ctx.fs.append_file(kErrorLogFile, records) && ctx.fs.remove(kSideCopy)) {
    log_activity(ctx, cp852(" sprzedaż odłożona wcześniej - w 5471ERRO.TXT"));
  } else {
    log_activity(ctx, cp852(" sprzedaż odłożona w ") + std::string(kSideCopy) +
                          cp852(" - nie można zapisać 5471ERRO.TXT"));
  }
}

}  // namespace rd

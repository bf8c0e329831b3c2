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

bool keep_in_side_copy(platform::FileSystem& fs, std::string_view line) {
  std::string text(line);
  text.append(kCrLf);
  return fs.append_file(kSideCopy, text);
}

bool put_sales_file_aside(platform::FileSystem& fs, std::string_view file) {
  if (!fs.exists(kSideCopy) && fs.rename(file, kSideCopy)) return true;
  std::string content, lines;
  if (!fs.read_file(file, &content)) return false;
  for (const SalesFileLine& line : sales_file_lines(content)) {
    lines.append(line.text).append(kCrLf);
  }
  return fs.append_file(kSideCopy, lines) && fs.remove(file);
}

void report_side_copy(platform::FileSystem& fs, platform::Clock& clock, ActivityLog& log) {
  std::string content;
  if (!fs.exists(kSideCopy) || !fs.read_file(kSideCopy, &content)) return;
  const platform::Stamp now = clock.now();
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
    fs.remove(kSideCopy);
    return;
  }
  if (fs.append_file(kErrorLogFile, records) && fs.remove(kSideCopy)) {
    log.add(cp852(" sprzedaż odłożona wcześniej - w 5471ERRO.TXT"));
  } else {
    log.add(cp852(" sprzedaż odłożona w ") + std::string(kSideCopy) +
            cp852(" - nie można zapisać 5471ERRO.TXT"));
  }
}

}  // namespace rd

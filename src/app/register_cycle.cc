// One register's turn in the polling cycle: the work kept waiting, readout, posting, the upload
// note, build, send, recovery.
#include "app/register_cycle.h"

#include <algorithm>
#include <string>
#include <utility>

#include "app/main_screen.h"
#include "app/startup.h"
#include "app/status_file.h"
#include "exchange/activity_log.h"
#include "exchange/driver.h"
#include "exchange/driver_error.h"
#include "exchange/exchange_files.h"
#include "exchange/sales_readout.h"
#include "platform/console/screen.h"
#include "platform/cp852.h"
#include "platform/stop_request.h"
#include "platform/text.h"
#include "posting/cut_readout.h"
#include "posting/deferred_sales.h"
#include "posting/deferred_stock.h"
#include "posting/posting_recovery.h"
#include "posting/posting_run.h"
#include "posting/readout_reserve.h"
#include "posting/sales_document.h"
#include "tables/corruption.h"
#include "tables/work_areas.h"
#include "upload/article_build.h"
#include "upload/interrupted_upload.h"
#include "upload/refused_recovery.h"
#include "upload/send_report.h"
#include "upload/upload_hold.h"

namespace rd {

namespace {

using platform::trim;

// The driver's error text after a send that ran; no error means the register took the whole
// list, and the upload note goes.
std::string driver_answer(platform::FileSystem& fs) {
  std::string error = ERROR_KORTO(fs);
  if (error.find_first_not_of(' ') == std::string::npos) end_upload_note(fs);
  return error;
}

// Step 5: the refused article settled and announced on the driver's trimmed error text; the send
// has ended.
void recover_refused(Link& link, std::string_view driver_text) {
  Context& ctx = link.ctx;
  const RefusedArticle refused = ODZYSK_ODRZUCONYCH(ctx, driver_text);
  announce_send_failure(link.log, ctx.fs, ctx.clock, ctx.NR_KASY, driver_text, refused);
  end_upload_note(ctx.fs);
}

// After a step that writes the wholesale tables: damage the table layer found in the meantime
// (`before`: its count of damage reports when the step began) is named in the activity log, so a
// table that refused the step's records is known without the alert. The last one found is named.
void name_damaged_file(Link& link, int before) {
  const tables::TableEnv& env = link.ctx.table_env;
  if (env.corruptions() == before) return;
  const tables::Corruption& damage = env.last_corruption();
  link.log.add(cp852(" uszkodzony plik ") + damage.file + " (bajt " +
               std::to_string(damage.offset) + ")");
}

}  // namespace

void post_waiting_work(Link& link) {
  const int damage_before = link.ctx.table_env.corruptions();
  make_waiting_stock_changes(link.ctx, link.log);
  post_waiting_sales(link.ctx, link.log);
  name_damaged_file(link, damage_before);
}

bool begin_readout(Link& link) {
  Context& ctx = link.ctx;
  const std::string& number = ctx.NR_KASY;
  ReadoutHold hold = readout_hold(ctx.fs);
  if (hold == ReadoutHold::kNone) {
    give_back_reserve(ctx.fs);
    if (!note_sales_file_before_readout(ctx.fs, number)) hold = ReadoutHold::kNoRoom;
  }
  if (hold == ReadoutHold::kNone) {
    if (link.readouts_held.erase(number) > 0) link.log.add(" odczyt kasy " + number + " wznowiony");
    return true;
  }
  if (link.readouts_held.insert(number).second) {
    link.log.add(
        (hold == ReadoutHold::kNoRoom ? cp852(" dysk pełny") : cp852(" 5471SD.JRN niezakończony")) +
        " - odczyt kasy " + number + " wstrzymany");
  }
  return false;
}

ReadoutOutcome read_register(Link& link) {
  Context& ctx = link.ctx;
  // The register keeps its sales until they can be recorded.
  if (!begin_readout(link)) return {};
  const ReadoutOutcome readout = ODCZYT_Z_KASY(ctx, link.log);
  if (readout.cut) report_cut_readout(ctx, link.log, readout);
  // A file for posting begins the posting's journal, a cut file that changed settles its own;
  // a readout that handed nothing over is settled here.
  if (!readout.sales_file_new && !readout.cut_rewrote_sales) settle_readout(ctx.fs, ctx.NR_KASY);
  return readout;
}

void post_register_sales(Link& link, const ReadoutOutcome& readout) {
  const int damage_before = link.ctx.table_env.corruptions();
  PostingRun run(link.ctx, link.log, readout.M_DATA, readout.BLAD);
  run.archive_file = readout.archive_file;
  const bool document = ZROB_SD_WIRA(run, "data_out.txt", readout.sales_file_new) && run.P1 > 0;
  name_damaged_file(link, damage_before);
  note_readout(link, readout, document ? run.M_RD + trim(run.M_NRD) : "", document ? run.P1 : 0);
}

void build_register_upload(Link& link) {
  Context& ctx = link.ctx;
  link.upload.list_written = false;
  note_upload_hold(link.upload.upload_held, ctx.keyboard, link.log);
  // A note still standing names a register whose rows may be marked sent without having gone:
  // it is settled before a new note can take its place.
  if (!resend_after_interrupted_upload(ctx, link.log)) return;
  if (!begin_upload_note(ctx.fs, ctx.NR_KASY)) {
    announce_unwritten_upload(link.log, ctx.fs, ctx.clock, ctx.NR_KASY, false, kUploadNote,
                              ctx.fs.last_error());
    return;
  }
  UnwrittenUpload unwritten;
  link.upload.list_written = TWORZ_U(ctx, link.upload.article_build, &unwritten);
  if (unwritten.happened) {
    announce_unwritten_upload(link.log, ctx.fs, ctx.clock, ctx.NR_KASY, false, kUploadFile,
                              unwritten.why);
  }
  if (!link.upload.list_written || !upload_file_worth_sending(ctx.fs)) end_upload_note(ctx.fs);
}

bool send_register_upload(Link& link) {
  Context& ctx = link.ctx;
  const platform::ProcessResult run = run_driver_send(ctx);
  const bool cut = driver_run_cut(run);
  if (cut) {
    // What the register took before the driver was ended is unknown: this list goes again.
    report_driver_cut(ctx.fs, ctx.clock, link.log,
                      cp852("Przerwane wysyłanie do kasy ") + ctx.NR_KASY,
                      driver_cut_text(run) + cp852(", lista pójdzie ponownie"));
  }
  if (!run.started || cut) {
    if (!cut) link.log.add(" " + driver_start_failure_text(run));
    // The build has already entered these lines in the ledger as sent; forget them so the
    // next build sends them again instead of leaving the register with old articles.
    forget_unsent_lines(ctx);
    end_upload_note(ctx.fs);
  }
  return run.started && !cut;
}

std::optional<std::string> send_and_recover(Link& link) {
  Context& ctx = link.ctx;
  // Only a list the last build wrote whole goes, and only once; and only a file holding at least
  // one article line after its 12-byte header.
  const bool written = std::exchange(link.upload.list_written, false);
  if (!written || ctx.fs.file_size("data_in.txt") <= 15) return std::nullopt;
  ctx.screen.put(kStatusRow, 0, "Przesylam dane kasa " + ctx.NR_KASY + " - czekac...",
                 platform::kDefaultAttr);
  ctx.screen.flush();
  // A driver that did not run left no answer: the error file is from an earlier run.
  const bool ran = send_register_upload(link);
  std::string answer;
  if (ran) {
    answer = trim(driver_answer(ctx.fs));
    if (!answer.empty()) recover_refused(link, answer);
  }
  note_send(link, ran, ran ? answer : cp852("sterownik nie wysłał listy"));
  clear_status_row(ctx.screen);
  return answer;
}

void serve_register(Link& link) {
  Context& ctx = link.ctx;
  take_current_register(ctx);
  const int64_t error_log_before = std::max<int64_t>(ctx.fs.file_size("5471ERRO.TXT"), 0);
  post_waiting_work(link);
  post_register_sales(link, read_register(link));
  link.service.keep_alive();  // between the readout's driver run and the send's
  // A stop requested meanwhile ends here: the sales are posted, the list goes next time.
  if (!link.POMIN_WYS && !platform::stop_requested()) {
    build_register_upload(link);
    clear_status_row(ctx.screen);
    send_and_recover(link);
  }
  end_register_status(link, error_log_before);
  link.service.keep_alive();
}

}  // namespace rd

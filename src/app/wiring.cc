// The cycle's hooks wired to the readout, posting, article build, driver, recovery, viewer and
// resend routines.
#include "app/wiring.h"

#include "upload/interrupted_upload.h"
#include "exchange/activity_log.h"
#include "exchange/driver.h"
#include "exchange/driver_error.h"
#include "exchange/exchange_files.h"
#include "exchange/sales_readout.h"
#include "platform/cp852.h"
#include "posting/cut_readout.h"
#include "posting/posting_recovery.h"
#include "posting/sales_document.h"
#include "registers/register_editor.h"
#include "upload/article_build.h"
#include "upload/refused_recovery.h"
#include "upload/resend.h"
#include "upload/send_report.h"
#include "upload/upload_hold.h"
#include "viewer/text_viewer.h"

namespace rd {

void wire_routines(Context& ctx) {
  Hooks& h = ctx.hooks;
  h.readout = [](Context& c) {
    note_sales_file_before_readout(c);
    ODCZYT_Z_KASY(c);
    if (c.readout_cut) report_cut_readout(c);
  };
  h.post_sales = [](Context& c, std::string_view file) { ZROB_SD_WIRA(c, file); };
  // The upload note (interrupted_upload.h) stands from the build until the send has ended.
  h.build_upload = [](Context& c) {
    note_upload_hold(c);
    begin_upload_note(c);
    TWORZ_U(c);
    if (!upload_file_worth_sending(c)) end_upload_note(c);
  };
  h.send = [](Context& c) {
    const platform::ProcessResult run = run_driver_send(c);
    const bool cut = driver_run_cut(run);
    if (cut) {
      // What the register took before the driver was ended is unknown: this list goes again.
      report_driver_cut(c, cp852("Przerwane wysyłanie do kasy ") + c.NR_KASY,
                        driver_cut_text(run) + cp852(", lista pójdzie ponownie"));
    }
    if (!run.started || cut) {
      if (!cut) log_activity(c, " " + driver_start_failure_text(run));
      // The build has already entered these lines in the ledger as sent; forget them so the
      // next build sends them again instead of leaving the register with old articles.
      forget_unsent_lines(c);
      end_upload_note(c);
    }
    return run.started && !cut;
  };
  h.driver_error = [](Context& c) {
    std::string error = ERROR_KORTO(c);
    // No error: the register took the whole list. Otherwise the recovery below settles it.
    if (error.find_first_not_of(' ') == std::string::npos) end_upload_note(c);
    return error;
  };
  h.recover = [](Context& c) {
    announce_send_failure(c, ODZYSK_ODRZUCONYCH(c));
    end_upload_note(c);
  };
  h.view_errors = [](Context& c, std::string_view report, std::string_view file) {
    VIEW_DRUK(c, report, file);
  };
  h.resend = [](Context& c) { TWORZ_UX(c); };
  h.edit_registers = [](Context& c) { PAR_KORTO(c); };
}

}  // namespace rd

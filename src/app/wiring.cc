// The cycle's hooks wired to the readout, posting, article build, driver, recovery, viewer and
// resend routines.
#include "app/wiring.h"

#include "exchange/activity_log.h"
#include "exchange/driver.h"
#include "exchange/driver_error.h"
#include "exchange/sales_readout.h"
#include "posting/posting_recovery.h"
#include "posting/sales_document.h"
#include "registers/register_editor.h"
#include "upload/article_build.h"
#include "upload/refused_recovery.h"
#include "upload/resend.h"
#include "viewer/text_viewer.h"

namespace rd {

void wire_routines(Context& ctx) {
  Hooks& h = ctx.hooks;
  h.readout = [](Context& c) {
    note_sales_file_before_readout(c);
    ODCZYT_Z_KASY(c);
  };
  h.post_sales = [](Context& c, std::string_view file) { ZROB_SD_WIRA(c, file); };
  h.build_upload = [](Context& c) { TWORZ_U(c); };
  h.send = [](Context& c) {
    const platform::ProcessResult run = run_driver_send(c);
    if (!run.started) {
      log_activity(c, " " + driver_start_failure_text(run));
      // The build has already entered these lines in the ledger as sent; forget them so the
      // next build sends them again instead of leaving the register with old articles.
      forget_unsent_lines(c);
    }
    return run.started;
  };
  h.driver_error = [](Context& c) { return ERROR_KORTO(c); };
  h.recover = [](Context& c) { ODZYSK_ODRZUCONYCH(c); };
  h.view_errors = [](Context& c, std::string_view report, std::string_view file) {
    VIEW_DRUK(c, report, file);
  };
  h.resend = [](Context& c) { TWORZ_UX(c); };
  h.edit_registers = [](Context& c) { PAR_KORTO(c); };
}

}  // namespace rd

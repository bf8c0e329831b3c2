// A readout whose driver run was cut (ended at its time limit, or by a signal): nothing of that
// run is posted, and every sale it may have taken from the register is named, so none is lost
// without a word and none is booked later from a file the driver never finished.
#pragma once

#include "core/context.h"
#include "exchange/activity_log.h"
#include "exchange/sales_readout.h"

namespace rd {

// After a readout whose run was cut (`readout`): a note in the error log and a line in the
// activity log `log` (what happened, from the readout's BLAD, and what became of the sales); when
// the cut run had changed the sales file (cut_rewrote_sales), every line of it (lines end at
// CR LF, at a lone LF and at the end of the file) follows the note as a "Nie odebrano" record,
// and the file is settled in the posting journal so that the next start does not report it a
// second time.
void report_cut_readout(Context& ctx, ActivityLog& log, const ReadoutOutcome& readout);

}  // namespace rd

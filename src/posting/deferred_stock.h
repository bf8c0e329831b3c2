// Stock changes kept aside while another station holds the stock record. The posting writes the
// document line and counts it in the header totals; when the stock record stays locked for its
// whole wait, the change (sold quantity off the stock) is kept in a file of its own in
// "robrd\odl" (deferred_files.h) and made at the next cycle, exactly once. A change that has
// waited an hour is named in the error log ("Nie zdjęto ze stanu") for a person instead, once.
// The document line and its header totals stay as posted.
//
// Kept stock change "<order>.st", entries after the tag "RD5471STN":
//   KASA    register number               DOWOD   document number (NRD, 8 characters)
//   OKRES   period directory (HH)         POZ     the line's number in the document
//   MAG, INDEKS   the stock record's key, as the line holds them
//   ILOSC   the sold quantity             DATA    the document date (Julian day)
//   OD      when kept ("<Julian day> <seconds>")
//   PRZED, PO   one each per changed field, "<field> TAB <value>": the record's values before and
//           after the change, written (synced, renamed over the file) just before the change
//
// Exactly once: the change is written while the record is locked, right after PRZED and PO; a
// stop between the two leaves a file whose record holds PRZED (not made: made now) or PO (made:
// the file goes). A record that holds neither was changed by another party since the stop: the
// change can no longer be told, and it is named ("Nie potwierdzono zdjęcia ze stanu").
// The posting journal marks a row's stock step done only after the kept file exists; a stop
// between the two is squared at start-up (settle_deferred_work), so the report of a cut posting
// does not name a change that is kept.
#pragma once

#include <string>
#include <vector>

#include "core/context.h"
#include "exchange/activity_log.h"
#include "platform/decimal.h"
#include "platform/file_system.h"
#include "posting/posting_run.h"

namespace rd {

// The posting run's decision when the stock record of row `n` (`warehouse` + `index`, as the
// row holds them) stayed locked for its whole wait: the change of selling `q` kept for the next
// cycle, with "kasa NN: odłożono zdjęcie ze stanu" in the activity log. False when it cannot be
// kept (it is then noted in the error log as before).
bool keep_stock_change(PostingRun& run, int n, const std::string& warehouse,
                       const std::string& index, const platform::Decimal& q);

// In each register's turn: every waiting stock change made, named after an hour, or left for the
// next cycle while its record is still held (its other changes then wait untried this cycle).
// REQUIRES: the database open (INIT_DBF).
void make_waiting_stock_changes(Context& ctx, ActivityLog& log);

// The rows of document `number` (NRD) in period `period` whose stock change waits.
std::vector<int> stock_changes_kept_for(platform::FileSystem& fs, const std::string& period,
                                        const std::string& number);

// How many stock changes wait.
size_t waiting_stock_change_count(platform::FileSystem& fs);

}  // namespace rd

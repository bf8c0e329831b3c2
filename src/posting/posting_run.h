// One posting run: the working values of the sales document made from one sales file, and what
// every step of the run reaches. ZROB_SD_WIRA makes one for the sales file of a readout and hands
// it to the routines of that run; nothing of it outlives the run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/context.h"
#include "exchange/activity_log.h"
#include "platform/decimal.h"
#include "platform/file_system.h"
#include "posting/side_copy.h"

namespace rd {

struct KeptSales;  // deferred_sales.h

struct PostingRun {
  PostingRun(Context& context, ActivityLog& activity, int64_t document_date = 0,
             std::string failure = {})
      : ctx(context), log(activity), M_DATA(document_date), BLAD(std::move(failure)) {}
  PostingRun(const PostingRun&) = delete;
  PostingRun& operator=(const PostingRun&) = delete;

  // The services, the work areas and the current register; the record locks and appends of the
  // run and its call-chain entries go through it.
  Context& ctx;
  ActivityLog& log;  // where the run's messages are shown

  int64_t M_DATA = 0;  // the date of the document (Julian day), as the readout fixed it
  // The readout's failure text, then the last sales line refused: a run that accepts no line
  // says "brak sprzedaży" only while it is empty.
  std::string BLAD;

  std::string M_RD;            // the document kind ("SD ")
  std::string M_MAG;           // the warehouse of the row accepted last
  std::string M_INDEKS;        // the article index of the row accepted last
  std::string M_NRD;           // the document number, 8 characters
  std::string M_NR = " ";      // the document's operator
  platform::Decimal M_WPLATA;  // the gross amount of the rows accepted (the header's KWOTA)
  int P1 = 0;                  // the rows accepted so far (the next row's LP is P1 + 1)
  // Running header totals of the rows accepted so far (KWOTA runs in M_WPLATA): a row that would
  // take one of them past its field is refused before any write.
  platform::Decimal M_WARTOSC0, M_NETTO, M_VAT;
  // The sales lines accepted, in the order of the work-table rows (for the error log when their
  // document cannot be written).
  std::vector<std::string> accepted_sales_lines;
  // A posting journal is open for the run (posting_journal.h), and the journal file held open for
  // its entries while the run lasts (null: the next entry opens it).
  bool posting_journal_open = false;
  std::unique_ptr<platform::File> posting_journal_file;
  // Sales of the run that could be put neither into the error log nor into the side copy, or
  // stand in a line the header totals may not count: the run's journal is then left unfinished,
  // for the next start to report them and recount the totals.
  int unsettled_sales = 0;
  // The worst place a sale of the run that is in no document was named in (side_copy.h).
  NamedIn named_in = NamedIn::kErrorLog;
  // Where the sales come from: the readout archive file that holds them (empty when unknown),
  // and the kept file when they were kept aside by an earlier run (deferred_sales.h; null for a
  // fresh readout). kept_aside: this run kept them aside instead of writing a document.
  std::string archive_file;
  const KeptSales* kept = nullptr;
  bool kept_aside = false;
};

}  // namespace rd

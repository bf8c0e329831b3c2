// The sales document builder.
//
// What one posting run writes, in this order, and the lock held at each step (never more than one
// record lock at a time, never a table lock):
//
//   STEP                          LOCK HELD                        A FAILURE LEAVES
//   1 read the lines into the     none (the work table is          rows only in the private work
//     work table (ADD_WIERSZ)     private and exclusive)           table; unknown articles in the
//                                                                  error log
//   2 take the number: counter    the counter record of "SD "      lock not had in 30 s: no
//     record of "SD " + 1, or     in slow (30 s), released right   document, counter unchanged;
//     the next free number above  after storing the number         the accepted sales kept for
//     it when headers hold it                                      the register's next cycle
//                                                                  (deferred_sales.h), or named
//                                                                  when they cannot be kept
//   3 append the header, zero     the new header record (append    no header: no line, no stock
//     totals                      lock, 15 s), released when       change; every accepted sales
//                                 filled                           line to the error log
//   for each work-table row:
//   4 append the line             the new line record (append      no line: this row changes
//                                 lock, 15 s), released when       neither totals nor stock; its
//                                 filled                           sales line to the error log
//                                                                  under a note naming the
//                                                                  document
//   5 add to the header totals    the header record (15 s)         the line is taken back (marked
//     (KWOTA, NETTO, VAT,                                          deleted) and its sales line
//     WARTOSC0)                                                    goes to the error log as in 4
//   6 take the quantity off the   the stock record (15 s)          the line stands, the stock is
//     stock                                                        unchanged; the change kept
//                                                                  for the next cycle
//                                                                  (deferred_stock.h), or when
//                                                                  it cannot be kept, warehouse,
//                                                                  index and quantity to the
//                                                                  error log
//   7 round NETTO and VAT         the header record (15 s)         totals unrounded (noted)
//
// The header is addressed by its record number after the append, never searched again by key,
// so a number that another party used as well cannot send the totals to a foreign header.
//
// Invariant: every total of the header (KWOTA, NETTO, VAT, WARTOSC0) covers exactly the live
// lines of the document, and every sale handed over is in one of those lines or named in the
// error log (or the side copy, side_copy.h). An append that failed after its record reached the
// file (an index that could not be updated, the table header not rewritten) has that record
// marked deleted, so no header without lines and no line outside the totals stays behind.
// A row whose numbers would overflow a field never gets here (ADD_WIERSZ refuses it).
//
// Every step is entered in the posting journal (posting_journal.h) before and after it writes, so
// that a run cut short between two writes is found and reported at the next start. Nothing is
// written to the tables before the journal holds the run, no header or line is appended before
// its journal entry is written, and no stock record is changed before the entry noting its ILOSC
// (written under the record's lock): at the first entry that cannot be written the run stops
// writing and names the remaining sales in the error log. The start after a stop finishes the run
// from the journal with the steps of document_steps.h.
#include "posting/sales_document.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "core/message_window.h"
#include "exchange/activity_log.h"
#include "exchange/error_log.h"
#include "exchange/exchange_files.h"
#include "exchange/sales_file_lines.h"
#include "exchange/sales_file_stamp.h"
#include "platform/clock.h"
#include "platform/cp852.h"
#include "platform/text.h"
#include "posting/deferred_sales.h"
#include "posting/deferred_stock.h"
#include "posting/document_steps.h"
#include "posting/posting_journal.h"
#include "posting/posting_notes.h"
#include "posting/rounding.h"
#include "posting/sales_rows.h"
#include "posting/side_copy.h"
#include "posting/stock_change.h"
#include "wholesale/database.h"
#include "wholesale/table_helpers.h"

namespace rd {
namespace {

using platform::Decimal;
using tables::Table;
using tables::Value;

constexpr int64_t kLastDocumentNumber = 99999999;

using platform::trim;

std::string quantity_text(const Decimal& q) { return q.fixed(3); }

// The header of this run, addressed by record number; false when it is gone.
bool go_to_header(Table& headers, uint32_t record) {
  return record != 0 && headers.go_to(record) && !headers.deleted();
}

// The document's name, kind and number ("SD 124").
std::string document_name(const PostingRun& run) { return run.M_RD + trim(run.M_NRD); }

// Step 2: the document number under the counter's record lock. False when another station holds
// the counter record for the whole wait: that station may have read the counter already and be
// about to store the very number that is free now, so a number taken without the lock could
// be given twice; no document is written then.
bool take_document_number(PostingRun& run) {
  Context& ctx = run.ctx;
  ctx.areas.select(kAreaSlow);
  Table* kinds = ctx.areas.current();
  if (!kinds->seek(run.M_RD)) return true;  // keeps the candidate number
  if (!REC_LOCK(ctx, kCounterLockWait)) return false;
  int64_t number =
      first_free_number(ctx.areas, run.M_RD, kinds->get_number("NRD").whole_part() + 1);
  kinds->replace("NRD", Value::N(number));
  kinds->unlock();
  run.M_NRD = document_number_text(number);
  return true;
}

// Whether the current record of `t` is one this run appended: kind and number of the document,
// and the line number `lp` when given.
bool is_ours(const PostingRun& run, Table& t, std::string_view lp) {
  return !t.deleted() && t.get_string("RD") == run.M_RD && t.get_string("NRD") == run.M_NRD &&
         (lp.empty() || t.get_string("LP") == lp);
}

// After a failed append into the table of the current area: a record of this run that reached
// the file all the same (its index keys or the table header could not be written) is marked
// deleted, so that it tells no story the run does not tell. False when such a record stays.
bool drop_failed_append(PostingRun& run, uint32_t count_before, std::string_view lp) {
  Context& ctx = run.ctx;
  Table* t = ctx.areas.current();
  bool clean = true;
  const uint32_t count = t->record_count();
  for (uint32_t r = count_before + 1; r <= count; ++r) {
    if (!t->go_to(r) || !is_ours(run, *t, lp)) continue;
    const bool dropped = REC_LOCK(ctx, kRecordWait) && t->delete_record();
    t->unlock();
    t->go_to(r);
    clean = clean && dropped && t->deleted();
  }
  return clean;
}

// Step 3: the header with zero totals; its record number, 0 when it could not be appended. The
// record is written whole in one write (a stop leaves no half-filled header).
uint32_t append_header(PostingRun& run) {
  Context& ctx = run.ctx;
  ctx.areas.select(kAreaDowod);
  Table* headers = ctx.areas.current();
  char port[8];
  std::snprintf(port, sizeof port, "%2.0f", ctx.PORT);
  std::string opis = ctx.OPIS;
  opis.erase(opis.find_last_not_of(' ') + 1);
  Table::FieldValues values = {
      {"R_P", Value::C("R")},           {"S_Z", Value::C("S")},
      {"RD", Value::C(run.M_RD)},       {"NRD", Value::C(run.M_NRD)},
      {"DATA", Value::D(run.M_DATA)},   {"MAG", Value::C(run.M_MAG)},
      {"KTO", Value::C("O")},           {"WARTOSC0", Value::N(0)},
      {"NETTO", Value::N(0)},           {"VAT", Value::N(0)},
      {"SPZ", Value::C("G")},           {"KWOTA", Value::N(0)},
      {"OPERATOR", Value::C(run.M_NR)}, {"NODB", Value::C(opis + " Port:" + port)}};
  const platform::Stamp now = ctx.clock.now();
  if (headers->has_field("R_DATA")) values.emplace_back("R_DATA", Value::D(now.day));
  if (headers->has_field("R_CZAS")) {
    values.emplace_back("R_CZAS", Value::C(platform::time_of_day_text(now.seconds)));
  }
  const uint32_t before = headers->record_count();
  if (!ADD_REC(ctx, kRecordWait, values)) {
    headers->unlock();
    if (!drop_failed_append(run, before, {})) {
      append_posting_note(ctx.fs, ctx.clock,
                          cp852("Nagłówek dowodu ") + document_name(run) + cp852(" bez pozycji"),
                          cp852("nie udało się go usunąć z pliku DOWOD - do usunięcia"));
    }
    return 0;
  }
  uint32_t record = headers->recno();
  headers->unlock();
  return record;
}

// Step 4: the line of work-table row `n`, written whole in one write; its record number, 0 when
// it could not be appended. `before`: the line table's record count as the journal took it just
// before (records past it are searched for this line when the append fails).
uint32_t append_line(PostingRun& run, Table& row, int n, uint32_t before) {
  Context& ctx = run.ctx;
  ctx.areas.select(kAreaDow);
  Table* lines = ctx.areas.current();
  char lp[16];
  std::snprintf(lp, sizeof lp, "%3d", n);
  Table::FieldValues values = {{"R_P", Value::C("R")},
                               {"S_Z", Value::C("S")},
                               {"RD", Value::C(run.M_RD)},
                               {"NRD", Value::C(run.M_NRD)},
                               {"DATA", Value::D(run.M_DATA)},
                               {"LP", Value::C(std::string_view(lp).size() > 3 ? "***" : lp)},
                               {"KTO", Value::C("O")}};
  for (const char* name : {"MAG", "INDEKS", "NAZWA", "JM", "CENA0", "CENA", "NB", "ILOSC",
                           "WARTOSC", "PODATEK0", "PODATEK", "SWW"}) {
    values.emplace_back(name, row.get(name));
  }
  if (lines->has_field("PKWIU") && row.has_field("PKWIU")) {
    values.emplace_back("PKWIU", row.get("PKWIU"));
  }
  if (!ADD_REC(ctx, kRecordWait, values)) {
    lines->unlock();
    if (!drop_failed_append(run, before, lp)) {
      append_posting_note(ctx.fs, ctx.clock,
                          cp852("Wiersz dowodu ") + document_name(run) + " poz. " + trim(lp) +
                              cp852(" poza sumami"),
                          cp852("nie udało się go usunąć z pliku DOW - do usunięcia"));
    }
    return 0;
  }
  const uint32_t record = lines->recno();
  lines->unlock();
  return record;
}

// The line record `record` of this run taken back (marked deleted); false when it stays.
bool take_back_line(Context& ctx, uint32_t record) {
  ctx.areas.select(kAreaDow);
  Table* lines = ctx.areas.current();
  if (!lines->go_to(record)) return false;
  const bool dropped = REC_LOCK(ctx, kRecordWait) && lines->delete_record();
  lines->unlock();
  return dropped && lines->go_to(record) && lines->deleted();
}

// The header of this run taken back (marked deleted) when no line of it stands; false when it
// stays.
bool take_back_header(Context& ctx, uint32_t header) {
  ctx.areas.select(kAreaDowod);
  Table* headers = ctx.areas.current();
  if (!headers->go_to(header)) return false;
  const bool dropped = REC_LOCK(ctx, kRecordWait) && headers->delete_record();
  headers->unlock();
  return dropped && headers->go_to(header) && headers->deleted();
}

// Whether numeric field `name` of the current record holds `value` as the table layer stores it
// (rounded to the field's decimals).
bool holds(Table& t, std::string_view name, const Decimal& value) {
  const int f = t.field_index(name);
  const int decimals = f < 0 ? 0 : t.fields()[static_cast<size_t>(f)].decimals;
  return t.get_number(name) == value.rounded(decimals);
}

struct Totals {
  Decimal wartosc0, vat, netto, kwota;
};

// Writes the four totals into the locked header (in one write of the record); true when the
// record as stored holds them. A write that failed was let pass by the error handler, so the
// record is read back to tell.
bool write_totals(Table& headers, const Totals& t) {
  Table::FieldValues values = {
      {"WARTOSC0", Value::N(t.wartosc0)}, {"VAT", Value::N(t.vat)}, {"NETTO", Value::N(t.netto)}};
  if (headers.has_field("KWOTA")) values.emplace_back("KWOTA", Value::N(t.kwota));
  headers.replace_fields(values);
  return headers.lock_record() && holds(headers, "WARTOSC0", t.wartosc0) &&
         holds(headers, "VAT", t.vat) && holds(headers, "NETTO", t.netto) &&
         (!headers.has_field("KWOTA") || holds(headers, "KWOTA", t.kwota));
}

enum class TotalsResult { kAdded, kNotAdded, kUnknown };

// Step 5: the row's share of the header totals, all four or none: when they cannot all be
// written the old ones are written back (kUnknown when even that cannot be confirmed).
TotalsResult add_to_totals(Context& ctx, uint32_t header, Table& row) {
  ctx.areas.select(kAreaDowod);
  Table* headers = ctx.areas.current();
  if (!go_to_header(*headers, header) || !REC_LOCK(ctx, kRecordWait)) {
    return TotalsResult::kNotAdded;
  }
  const Totals old{headers->get_number("WARTOSC0"), headers->get_number("VAT"),
                   headers->get_number("NETTO"),
                   headers->has_field("KWOTA") ? headers->get_number("KWOTA") : Decimal()};
  const Decimal quantity = row.get_number("ILOSC"), vat = row.get_number("PODATEK");
  const Totals added{old.wartosc0 + NEWROUND(quantity * row.get_number("CENA0"), 2), old.vat + vat,
                     old.netto + row.get_number("WARTOSC") - vat,
                     old.kwota + row.get_number("BRUTTO")};
  TotalsResult result = TotalsResult::kAdded;
  if (!write_totals(*headers, added)) {
    result = write_totals(*headers, old) ? TotalsResult::kNotAdded : TotalsResult::kUnknown;
  }
  headers->unlock();
  return result;
}

enum class StockResult {
  kMade,
  kNotFound,      // no stock record for the row
  kHeld,          // the record stayed locked (or went away) for the whole wait
  kNotJournaled,  // its ZDJECIE entry could not be written: no change made
};

// Step 6: the sold quantity of row `n` off the stock record `record` (0: not found). The ILOSC it
// held before goes into the journal under the lock, before the write: a start after a stop tells
// by it whether the change was made. No change without that entry.
StockResult take_off_stock(PostingRun& run, int n, uint32_t record, const Decimal& q) {
  Context& ctx = run.ctx;
  ctx.areas.select(kAreaAs);
  Table* stock = ctx.areas.current();
  if (record == 0) return StockResult::kNotFound;
  if (!stock->go_to(record) || stock->deleted() || !REC_LOCK(ctx, kRecordWait)) {
    return StockResult::kHeld;
  }
  if (!journal_entry(run, {"ZDJECIE", std::to_string(n), stock->get_number("ILOSC").text()})) {
    stock->unlock();
    return StockResult::kNotJournaled;
  }
  const Table::FieldValues changes = stock_decrease(*stock, q, run.M_DATA);
  stock->replace_fields(changes);
  stock->unlock();
  return StockResult::kMade;
}

}  // namespace

// Step 7: NETTO and VAT rounded to two decimals.
bool round_totals(Context& ctx, uint32_t header) {
  ctx.areas.select(kAreaDowod);
  Table* headers = ctx.areas.current();
  if (!go_to_header(*headers, header) || !REC_LOCK(ctx, kRecordWait)) return false;
  headers->replace_fields({{"NETTO", Value::N(NEWROUND(headers->get_number("NETTO"), 2))},
                           {"VAT", Value::N(NEWROUND(headers->get_number("VAT"), 2))}});
  headers->unlock();
  return true;
}

namespace {

const std::string& sales_line_of_row(const PostingRun& run, int n) {
  static const std::string kNone;
  return n >= 1 && n <= static_cast<int>(run.accepted_sales_lines.size())
             ? run.accepted_sales_lines[n - 1]
             : kNone;
}

// The accepted sales lines of rows `from` (1-based) to the last, which are in no document.
std::vector<std::string> rows_from(const PostingRun& run, int from) {
  std::vector<std::string> lines;
  for (int n = from; n <= static_cast<int>(run.accepted_sales_lines.size()); ++n) {
    lines.push_back(run.accepted_sales_lines[static_cast<size_t>(n - 1)]);
  }
  return lines;
}

// The register has handed these sales over and the next readout overwrites the sales file: when
// no document can be written for them, every line goes into the error log so none is lost.
void keep_unposted_sales(PostingRun& run, const std::vector<SalesFileLine>& sales) {
  std::vector<std::string> lines;
  for (const SalesFileLine& line : sales) lines.push_back(line.text);
  if (lines.empty()) return;
  const NamedIn where = name_unposted_sales(
      run, lines, "Brak w parametrach dowodu SD",
      cp852("kasa ") + run.ctx.NR_KASY + cp852(": sprzedaż poniżej nie wgrana"));
  run.log.add(cp852(" nie zapisano sprzedaży") + named_in_text(where));
}

// A line too long to be read whole: refused like an unknown article, its beginning named.
void refuse_unreadable(PostingRun& run, const std::string& beginning) {
  run.log.add(cp852(" problem z wgraniem odebranej sprzedaży"));
  run.BLAD = beginning;
  name_unposted_sale(run, beginning, cp852("Wiersz sprzedaży za długi"),
                     cp852("ponad 710 znaków - poniżej jego początek"));
}

// The record count of the table in `area`, and as journal text.
uint32_t record_count_of(tables::WorkAreas& areas, int area) {
  Table* t = areas.area(area);
  return t ? t->record_count() : 0;
}
std::string count_text(tables::WorkAreas& areas, int area) {
  return std::to_string(record_count_of(areas, area));
}

// The rows about to be written, into the journal (each with its sales line); reading is done.
// False when the journal could not take them: then nothing may be written to the tables.
bool journal_rows(PostingRun& run, Table& rows) {
  int n = 0;
  bool ok = true;
  for (rows.go_top(); !rows.eof(); rows.skip()) {
    if (rows.deleted()) continue;
    ++n;
    ok = journal_entry(run,
                       {"POZ", std::to_string(n), rows.get_string("MAG"), rows.get_string("INDEKS"),
                        quantity_text(rows.get_number("ILOSC")), sales_line_of_row(run, n)}) &&
         ok;
  }
  rows.go_top();
  return journal_entry(run, {"CZYTANE"}) && ok;
}

// The title of the error-log note over sales lines that are missing from the document.
std::string missing_title(const PostingRun& run) {
  return cp852("Brak w dowodzie ") + document_name(run);
}

// Lets the run's journal file go when the run is left, by an error that ends the program too.
struct JournalRelease {
  PostingRun& run;
  ~JournalRelease() { close_posting_journal(run); }
};

// --- the sales file handed over, as ZROB_SD_WIRA takes it ----------------------------------

// A file with the same bytes as the one last posted for the register is posted like any other:
// two readouts can honestly be the same (one article sold once in each of two cycles; a sales line
// carries no time). The activity log says so, so that a driver handing one file over twice shows.
void note_repeated_file(PostingRun& run) {
  const std::string earlier = read_posted_document(run.ctx.fs, run.ctx.NR_KASY);
  run.log.add(cp852(" kasa ") + run.ctx.NR_KASY + cp852(": sprzedaż taka sama jak ") +
              (earlier.empty() ? std::string("poprzednio") : "w " + earlier));
}

// Without the journal a stop could not be reported truly: nothing goes into the tables, and the
// file is set aside.
void set_file_aside(PostingRun& run, std::string_view file, const SalesFileStamp& stamp) {
  write_posted_marker(run.ctx.fs, run.ctx.NR_KASY, stamp);
  const bool aside = put_sales_file_aside(run.ctx.fs, file);
  run.log.add(journal_unwritten_message(aside, file));
}

}  // namespace

std::string journal_unwritten_message(bool aside, std::string_view file) {
  return cp852(" nie można zapisać 5471SD.JRN - sprzedaż ") +
         (aside ? cp852("odłożona w ") + std::string(kSideCopy)
                : cp852("pozostała w ") + std::string(file));
}

// The sales posted under the journal the caller began; the result of WIRA_SD.
bool post_journaled_sales(PostingRun& run, const SalesFileStamp& stamp,
                          const std::vector<SalesFileLine>& sales, std::string* document) {
  // The journal first: a stop from here on is found and reported at the next start.
  write_posted_marker(run.ctx.fs, run.ctx.NR_KASY, stamp);
  std::string name;
  const bool result = WIRA_SD(run, sales, &name);
  if (!name.empty()) write_posted_marker(run.ctx.fs, run.ctx.NR_KASY, stamp, name);
  end_posting_journal(run, stamp);
  if (document) *document = name;
  return result;
}

namespace {

// --- the steps of REP_DOW_WIRA ----------------------------------------------------------------

// Step 2 and its failure: false when no number could be taken. The sales then wait for the
// register's next cycle (deferred_sales.h); they are named only when they cannot be kept, or have
// waited an hour. A readout of a register whose earlier sales still wait goes behind them.
bool number_document(PostingRun& run) {
  if (!run.kept && sales_wait_for(run.ctx.fs, run.ctx.NR_KASY) && keep_sales_aside(run, true)) {
    return false;
  }
  if (!take_document_number(run)) {
    if (keep_sales_aside(run, false)) return false;
    const NamedIn where =
        name_unposted_sales(run, rows_from(run, 1), cp852("Nie zapisano dowodu SD"),
                            cp852("licznik dowodów SD zajęty - sprzedaż poniżej"));
    run.log.add(cp852(" licznik dowodów SD zajęty") + named_in_text(where));
    return false;
  }
  journal_entry(run, {"NUMER", run.M_NRD});
  return true;
}

// Step 3 and its failure: the header's record number; 0 (every sales line named) when there is
// none. No header without its journal entry: a report after a stop must find every record
// written.
uint32_t write_header(PostingRun& run) {
  const uint32_t header = journal_entry(run, {"NAGLOWEK", count_text(run.ctx.areas, kAreaDowod)})
                              ? append_header(run)
                              : 0;
  if (header == 0) {
    NamedIn where = NamedIn::kErrorLog;
    for (const std::string& line : rows_from(run, 1)) {
      where = worse(where, name_unposted_sale(run, line));
    }
    journal_entry(run, {"NAGLOWEK-"});
    run.log.add(" nie zapisano dowodu " + document_name(run) + named_in_text(where));
    return 0;
  }
  journal_entry(run, {"NAGLOWEK+", std::to_string(header)});
  return header;
}

// The journal entry before the line of row `n` (the line table's record count into
// `lines_before`). When it cannot be written the rest of the sales, rows `n` on, go to the error
// log and false is returned: no line without its journal entry.
bool journal_line_start(PostingRun& run, int n, uint32_t* lines_before) {
  *lines_before = record_count_of(run.ctx.areas, kAreaDow);
  if (journal_entry(run, {"LINIA", std::to_string(n), std::to_string(*lines_before)})) return true;
  const NamedIn where =
      name_unposted_sales(run, rows_from(run, n), missing_title(run),
                          cp852("nie można zapisać 5471SD.JRN - sprzedaż poniżej"));
  run.log.add(cp852(" nie można zapisać 5471SD.JRN") + named_in_text(where));
  return false;
}

// Step 5 for the line `line` of row `n`: its share of the header totals. False when the totals
// could not count it and the line was taken back (its sale named); a line the totals may not
// count but that stays is noted, and left for the next start to recount.
bool count_in_totals(PostingRun& run, uint32_t header, Table& rows, int n, uint32_t line) {
  const std::string row_number = std::to_string(n);
  const TotalsResult totals = add_to_totals(run.ctx, header, rows);
  if (totals == TotalsResult::kAdded) return true;
  if (take_back_line(run.ctx, line)) {
    // A line the header does not count is no part of the document: taken back and named.
    journal_entry(run, {"LINIA-", row_number});
    name_unposted_sale(run, sales_line_of_row(run, n), missing_title(run),
                       cp852("nie dodano do sum dowodu - wiersz usunięty"));
    run.log.add(" nie dodano do sum dowodu " + document_name(run) + " poz. " + row_number);
    return false;
  }
  ++run.unsettled_sales;  // the next start recounts the totals from the lines
  append_posting_note(run.ctx.fs, run.ctx.clock,
                      "Sumy dowodu " + document_name(run) + " do sprawdzenia",
                      "poz. " + row_number + ": " + sales_line_of_row(run, n));
  run.log.add(" nie dodano do sum dowodu " + document_name(run) + " poz. " + row_number);
  return true;
}

}  // namespace

// Step 6 and its failure, journaled. A stock record held for the whole wait gets the change at a
// later cycle (deferred_stock.h).
void take_row_off_stock(PostingRun& run, int n, uint32_t stock_record, const Decimal& q,
                        const std::string& warehouse, const std::string& index) {
  const StockResult result = take_off_stock(run, n, stock_record, q);
  if (result != StockResult::kMade &&
      (result != StockResult::kHeld || !keep_stock_change(run, n, warehouse, index, q))) {
    std::string what = "MAG " + warehouse + " INDEKS " + index + " ILOSC " + quantity_text(q);
    append_posting_note(run.ctx.fs, run.ctx.clock,
                        cp852("Nie zdjęto ze stanu ") + document_name(run), what);
    run.log.add(cp852(" nie zdjęto ze stanu: ") + what);
  }
  journal_entry(run, {"STAN", std::to_string(n)});
}

// Steps 4 to 6 for the work-table row `rows` (row `n`), the journal's LINIA entry written with
// the line table's record count `lines_before`. True when its line stands in the document.
bool write_row(PostingRun& run, uint32_t header, Table& rows, int n, uint32_t lines_before) {
  const std::string row_number = std::to_string(n);
  const Decimal q = rows.get_number("ILOSC");
  const std::string warehouse = rows.get_string("MAG"), index = rows.get_string("INDEKS");
  Table* stock = run.ctx.areas.area(kAreaAs);
  const uint32_t stock_record = stock->seek(warehouse + index) ? stock->recno() : 0;

  const uint32_t line = append_line(run, rows, n, lines_before);
  if (line == 0) {
    name_unposted_sale(run, sales_line_of_row(run, n), missing_title(run),
                       cp852("wiersz nie dopisany do pliku DOW"));
    journal_entry(run, {"LINIA-", row_number});
    run.log.add(cp852(" problem z wgraniem odebranej sprzedaży"));
    return false;
  }
  journal_entry(run, {"LINIA+", row_number, std::to_string(line)});
  if (!count_in_totals(run, header, rows, n, line)) return false;
  journal_entry(run, {"SUMY", row_number});
  take_row_off_stock(run, n, stock_record, q, warehouse, index);
  return true;
}

namespace {

// Steps 4 to 6 for every live row of the work table, in order; the number of lines that stand.
// From the first LINIA entry that cannot be written on, no row is written.
int write_rows(PostingRun& run, uint32_t header) {
  Table* rows = run.ctx.areas.area(kAreaDd);
  int n = 0, written = 0;
  bool stopped = false;
  for (rows->go_top(); !rows->eof(); rows->skip()) {
    if (rows->deleted()) continue;  // a row whose sale was refused while it was written
    ++n;
    if (stopped) continue;
    uint32_t lines_before = 0;
    if (!journal_line_start(run, n, &lines_before)) {
      stopped = true;
      continue;
    }
    const uint32_t row_record = rows->recno();
    if (write_row(run, header, *rows, n, lines_before)) ++written;
    rows->go_to(row_record);
  }
  return written;
}

// No line stands: a header alone is no document, and is taken back.
void drop_empty_document(PostingRun& run, uint32_t header) {
  if (take_back_header(run.ctx, header)) {
    journal_entry(run, {"NAGLOWEK-"});
  } else {
    ++run.unsettled_sales;  // the next start finds the header without lines and drops it
  }
  run.log.add(" nie zapisano dowodu " + document_name(run) + named_in_text(run.named_in));
}

// Step 7 and the closing message with the document's amount.
void finish_document(PostingRun& run, uint32_t header) {
  if (!round_totals(run.ctx, header)) {
    run.log.add(cp852(" nie zaokrąglono sum dowodu ") + document_name(run));
  }
  journal_entry(run, {"ZAOKR"});
  Table* headers = run.ctx.areas.area(kAreaDowod);
  const Decimal amount = go_to_header(*headers, header)
                             ? headers->get_number("NETTO") + headers->get_number("VAT")
                             : Decimal();
  run.log.add(" odebrano " + document_name(run) + "  na kwote  " + amount_text(amount) +
              cp852(" ZŁ"));
}

// --- the steps of WIRA_SD ---------------------------------------------------------------------

// Step 1: every sales line into the emptied work table `rows`; a line too long to be read is
// refused.
void read_sales(PostingRun& run, Table& rows, const std::vector<SalesFileLine>& sales) {
  rows.zap();
  for (const SalesFileLine& line : sales) {
    if (line.too_long) {
      refuse_unreadable(run, line.text);
    } else {
      ADD_WIERSZ(run, line.text);
    }
  }
}

// The accepted rows into the journal and their document written (its name into `document`, may
// be null); when the journal cannot take them, their sales named instead. A run that accepted no
// row says "brak sprzedaży" unless BLAD tells of a failure.
void write_or_name(PostingRun& run, Table& rows, std::string* document) {
  platform::Screen& screen = run.ctx.screen;
  const bool journalled = journal_rows(run, rows);
  if (!run.accepted_sales_lines.empty() && !journalled) {
    const NamedIn where =
        name_unposted_sales(run, rows_from(run, 1), cp852("Nie zapisano dowodu SD"),
                            cp852("nie można zapisać 5471SD.JRN - sprzedaż poniżej"));
    run.log.add(cp852(" nie można zapisać 5471SD.JRN") + named_in_text(where));
  } else if (!run.accepted_sales_lines.empty()) {
    screen.say(kStatusRow, 0, cp852("Ładuje sprzedaż do programu..."));
    if (REP_DOW_WIRA(run) && document) *document = document_name(run);
    screen.clear(kStatusRow, 0, kStatusRow, platform::kCols - 1);
  } else if (run.BLAD.empty()) {
    run.log.add(cp852(" brak sprzedaży"));
  }
}

}  // namespace

std::string document_number_text(int64_t number) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%8lld", static_cast<long long>(number));
  return buf;
}

int64_t first_free_number(tables::WorkAreas& areas, std::string_view kind, int64_t first) {
  Table* headers = areas.area(kAreaDowod);
  if (!headers) return first;
  headers->set_order(1);
  for (int64_t n = first; n <= kLastDocumentNumber; ++n) {
    if (!headers->seek(std::string(kind) + document_number_text(n))) return n;
  }
  return first;
}

// ZROB_SD_WIRA, "make the SD document from the register's readout": one posting run.
bool ZROB_SD_WIRA(Context& ctx, ActivityLog& log, std::string_view file,
                  const ReadoutOutcome& readout) {
  PostingRun run(ctx, log, readout.M_DATA, readout.BLAD);
  run.archive_file = readout.archive_file;
  return ZROB_SD_WIRA(run, file, readout.sales_file_new);
}

// The same over a run the caller made (the caller reads the run's values afterwards).
bool ZROB_SD_WIRA(PostingRun& run, std::string_view file, bool fresh) {
  Context& ctx = run.ctx;
  Routine routine(ctx, "ZROB_SD_WIRA");
  const JournalRelease release{run};
  bool result = false;
  std::string content;
  if (fresh && ctx.fs.exists(file) && ctx.fs.read_file(file, &content)) {
    // Remembered before anything is written: a run cut short is not repeated from the same file.
    const SalesFileStamp stamp = stamp_of(ctx.fs, file);
    const std::optional<SalesFileStamp> last = read_posted_marker(ctx.fs, ctx.NR_KASY);
    if (last && stamp.size > 0 && last->size == stamp.size && last->hash == stamp.hash) {
      note_repeated_file(run);
    }
    if (!begin_posting_journal(run, stamp, content)) {
      set_file_aside(run, file, stamp);
    } else {
      result = post_journaled_sales(run, stamp, sales_file_lines(content), nullptr);
    }
  }
  ctx.screen.colours = platform::ColourSet();
  return result;
}

// WIRA_SD, "posting into an SD": the sales file into the work table, then the document.
bool WIRA_SD(PostingRun& run, std::string_view content, std::string* document) {
  return WIRA_SD(run, sales_file_lines(content), document);
}

// The same for the lines of the sales file.
bool WIRA_SD(PostingRun& run, const std::vector<SalesFileLine>& sales, std::string* document) {
  Context& ctx = run.ctx;
  Routine routine(ctx, "WIRA_SD");
  run.M_RD = std::string(kSalesDocumentKind);
  run.P1 = 0;
  run.M_WARTOSC0 = run.M_NETTO = run.M_VAT = run.M_WPLATA = 0;
  run.accepted_sales_lines.clear();
  Table* stock = ctx.areas.area(kAreaAs);
  Table* kinds = ctx.areas.area(kAreaSlow);
  Table* rows = ctx.areas.area(kAreaDd);
  if (!stock || !kinds || !rows || !ctx.areas.area(kAreaDowod) || !ctx.areas.area(kAreaDow)) {
    keep_unposted_sales(run, sales);  // the database is not open: nothing can be posted
    return false;
  }
  stock->set_order(ctx.JEST_KOD13 ? 2 : 1);
  stock->go_top();

  kinds->set_order(1);
  if (!kinds->seek(run.M_RD)) {
    _OKNO_(ctx.screen, ctx.keyboard, "Brak w parametrach dowodu SD");
    stock->set_order(1);
    stock->go_top();
    keep_unposted_sales(run, sales);
    return false;
  }
  run.M_NRD = document_number_text(
      first_free_number(ctx.areas, run.M_RD, kinds->get_number("NRD").whole_part() + 1));

  read_sales(run, *rows, sales);
  stock->set_order(1);
  stock->go_top();
  rows->go_top();
  run.M_WPLATA = JAKA_WIRA(ctx.areas);
  write_or_name(run, *rows, document);
  return true;
}

// JAKA_WIRA, "what the posting comes to": the gross total of the sales work table.
Decimal JAKA_WIRA(tables::WorkAreas& areas) {
  Table* rows = areas.area(kAreaDd);
  Decimal sum;
  for (rows->go_top(); !rows->eof(); rows->skip()) {
    if (!rows->deleted()) sum += rows->get_number("BRUTTO");
  }
  rows->go_top();
  return sum;
}

// REP_DOW_WIRA, "write the document of the posting": header, lines, stock and counter.
bool REP_DOW_WIRA(PostingRun& run) {
  Routine routine(run.ctx, "REP_DOW_WIRA");
  run.ctx.areas.area(kAreaAs)->set_order(1);
  if (!number_document(run)) return false;
  const uint32_t header = write_header(run);
  if (header == 0) return false;
  if (write_rows(run, header) == 0) {
    drop_empty_document(run, header);
    return false;
  }
  finish_document(run, header);
  return true;
}

}  // namespace rd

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
//     the next free number above  after storing the number         every accepted sales line to
//     it when headers hold it                                      the error log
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
//     stock                                                        unchanged; warehouse, index
//                                                                  and quantity to the error log
//                                                                  and the activity log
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
// written to the tables before the journal holds the run, and no header or line is appended
// before its journal entry is written: at the first entry that cannot be written the run stops
// writing and names the remaining sales in the error log.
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
#include "posting/posting_journal.h"
#include "posting/posting_notes.h"
#include "posting/rounding.h"
#include "posting/sales_rows.h"
#include "posting/side_copy.h"
#include "wholesale/database.h"
#include "wholesale/table_helpers.h"

namespace rd {
namespace {

using tables::Table;
using tables::Value;

constexpr int64_t kLastDocumentNumber = 99999999;

using platform::trim;

std::string quantity_text(double q) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.3f", q);
  return buf;
}

// The header of this run, addressed by record number; false when it is gone.
bool go_to_header(Table& headers, uint32_t record) {
  return record != 0 && headers.go_to(record) && !headers.deleted();
}

// Step 2: the document number under the counter's record lock. False when another station holds
// the counter record for the whole wait: that station may have read the counter already and be
// about to store the very number that is free now, so a number taken without the lock could
// be given twice; no document is written then.
bool take_document_number(Context& ctx) {
  ctx.areas.select(kAreaSlow);
  Table* kinds = ctx.areas.current();
  if (!kinds->seek(ctx.M_RD)) return true;  // keeps the candidate number
  if (!REC_LOCK(ctx, kCounterLockWait)) return false;
  int64_t number = first_free_number(ctx, static_cast<int64_t>(kinds->get_number("NRD")) + 1);
  kinds->replace("NRD", Value::N(static_cast<double>(number)));
  kinds->unlock();
  ctx.M_NRD = document_number_text(number);
  return true;
}

// Whether the current record of `t` is one this run appended: kind and number of the document,
// and the line number `lp` when given.
bool is_ours(Context& ctx, Table& t, std::string_view lp) {
  return !t.deleted() && t.get_string("RD") == ctx.M_RD && t.get_string("NRD") == ctx.M_NRD &&
         (lp.empty() || t.get_string("LP") == lp);
}

// After a failed append into the table of the current area: a record of this run that reached
// the file all the same (its index keys or the table header could not be written) is marked
// deleted, so that it tells no story the run does not tell. False when such a record stays.
bool drop_failed_append(Context& ctx, uint32_t count_before, std::string_view lp) {
  Table* t = ctx.areas.current();
  bool clean = true;
  const uint32_t count = t->record_count();
  for (uint32_t r = count_before + 1; r <= count; ++r) {
    if (!t->go_to(r) || !is_ours(ctx, *t, lp)) continue;
    const bool dropped = REC_LOCK(ctx, kRecordWait) && t->delete_record();
    t->unlock();
    t->go_to(r);
    clean = clean && dropped && t->deleted();
  }
  return clean;
}

// Step 3: the header with zero totals; its record number, 0 when it could not be appended. The
// record is written whole in one write (a stop leaves no half-filled header).
uint32_t append_header(Context& ctx) {
  ctx.areas.select(kAreaDowod);
  Table* headers = ctx.areas.current();
  char port[8];
  std::snprintf(port, sizeof port, "%2.0f", ctx.PORT);
  std::string opis = ctx.OPIS;
  opis.erase(opis.find_last_not_of(' ') + 1);
  Table::FieldValues values = {
      {"R_P", Value::C("R")},           {"S_Z", Value::C("S")},
      {"RD", Value::C(ctx.M_RD)},       {"NRD", Value::C(ctx.M_NRD)},
      {"DATA", Value::D(ctx.M_DATA)},   {"MAG", Value::C(ctx.M_MAG)},
      {"KTO", Value::C("O")},           {"WARTOSC0", Value::N(0)},
      {"NETTO", Value::N(0)},           {"VAT", Value::N(0)},
      {"SPZ", Value::C("G")},           {"KWOTA", Value::N(0)},
      {"OPERATOR", Value::C(ctx.M_NR)}, {"NODB", Value::C(opis + " Port:" + port)}};
  const platform::Stamp now = ctx.clock.now();
  if (headers->has_field("R_DATA")) values.emplace_back("R_DATA", Value::D(now.day));
  if (headers->has_field("R_CZAS")) {
    values.emplace_back("R_CZAS", Value::C(platform::time_of_day_text(now.seconds)));
  }
  const uint32_t before = headers->record_count();
  if (!ADD_REC(ctx, kRecordWait, values)) {
    headers->unlock();
    if (!drop_failed_append(ctx, before, {})) {
      append_posting_note(
          ctx, cp852("Nagłówek dowodu ") + ctx.M_RD + trim(ctx.M_NRD) + cp852(" bez pozycji"),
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
uint32_t append_line(Context& ctx, Table& row, int n, uint32_t before) {
  ctx.areas.select(kAreaDow);
  Table* lines = ctx.areas.current();
  char lp[16];
  std::snprintf(lp, sizeof lp, "%3d", n);
  Table::FieldValues values = {{"R_P", Value::C("R")},
                               {"S_Z", Value::C("S")},
                               {"RD", Value::C(ctx.M_RD)},
                               {"NRD", Value::C(ctx.M_NRD)},
                               {"DATA", Value::D(ctx.M_DATA)},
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
    if (!drop_failed_append(ctx, before, lp)) {
      append_posting_note(ctx,
                          cp852("Wiersz dowodu ") + ctx.M_RD + trim(ctx.M_NRD) + " poz. " +
                              trim(lp) + cp852(" poza sumami"),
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

// Whether numeric field `name` of the current record holds `value` as stored.
bool holds(Table& t, std::string_view name, double value) {
  const int f = t.field_index(name);
  const int decimals = f < 0 ? 0 : t.fields()[static_cast<size_t>(f)].decimals;
  return std::fabs(t.get_number(name) - value) <= 0.5 * std::pow(10.0, -decimals) + 1e-9;
}

struct Totals {
  double wartosc0 = 0, vat = 0, netto = 0, kwota = 0;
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
                   headers->has_field("KWOTA") ? headers->get_number("KWOTA") : 0};
  const double quantity = row.get_number("ILOSC"), vat = row.get_number("PODATEK");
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

// Step 6: the sold quantity off the stock record `record` (0: not found).
bool take_off_stock(Context& ctx, uint32_t record, double q) {
  ctx.areas.select(kAreaAs);
  Table* stock = ctx.areas.current();
  if (record == 0 || !stock->go_to(record) || stock->deleted() || !REC_LOCK(ctx, kRecordWait)) {
    return false;
  }
  // The changes in the order they are made, each computed from the record as it is before them
  // (the sold quantity from the one just reset, when it is reset).
  Table::FieldValues changes = {{"ILOSC", Value::N(stock->get_number("ILOSC") - q)},
                                {"B_R_I", Value::N(stock->get_number("B_R_I") + q)}};
  if (stock->has_field("B_R_I_SD")) {
    changes.emplace_back("B_R_I_SD", Value::N(stock->get_number("B_R_I_SD") + q));
  }
  if (stock->has_field("DATA_PZ") && stock->has_field("ILOSC_SD") && stock->has_field("ILOSC_PZ")) {
    int64_t received = stock->get_date("DATA_PZ");
    if (received == 0 || received <= ctx.M_DATA) {
      double sold = stock->get_number("ILOSC_SD");
      if (stock->get_number("ILOSC_PZ") <= 0 && received == 0) {
        changes.emplace_back("DATA_PZ", Value::D(ctx.M_DATA));
        changes.emplace_back("ILOSC_SD", Value::N(0));
        sold = 0;
      }
      changes.emplace_back("ILOSC_SD", Value::N(sold > 99999999 ? 0 : sold + q));
      if (stock->has_field("DATA_SD")) changes.emplace_back("DATA_SD", Value::D(ctx.M_DATA));
    }
  }
  stock->replace_fields(changes);
  stock->unlock();
  return true;
}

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

std::string document_name(const Context& ctx) { return ctx.M_RD + trim(ctx.M_NRD); }

const std::string& sales_line_of_row(const Context& ctx, int n) {
  static const std::string kNone;
  return n >= 1 && n <= static_cast<int>(ctx.accepted_sales_lines.size())
             ? ctx.accepted_sales_lines[n - 1]
             : kNone;
}

// The accepted sales lines of rows `from` (1-based) to the last, which are in no document.
std::vector<std::string> rows_from(const Context& ctx, int from) {
  std::vector<std::string> lines;
  for (int n = from; n <= static_cast<int>(ctx.accepted_sales_lines.size()); ++n) {
    lines.push_back(ctx.accepted_sales_lines[static_cast<size_t>(n - 1)]);
  }
  return lines;
}

// The register has handed these sales over and the next readout overwrites the sales file: when
// no document can be written for them, every line goes into the error log so none is lost.
void keep_unposted_sales(Context& ctx, const std::vector<SalesFileLine>& sales) {
  std::vector<std::string> lines;
  for (const SalesFileLine& line : sales) lines.push_back(line.text);
  if (lines.empty()) return;
  name_unposted_sales(ctx, lines, "Brak w parametrach dowodu SD",
                      cp852("kasa ") + ctx.NR_KASY + cp852(": sprzedaż poniżej nie wgrana"));
  log_activity(ctx, cp852(" nie zapisano sprzedaży - sprzedaż w 5471ERRO.TXT"));
}

// A line too long to be read whole: refused like an unknown article, its beginning named.
void refuse_unreadable(Context& ctx, const std::string& beginning) {
  log_activity(ctx, cp852(" problem z wgraniem odebranej sprzedaży"));
  ctx.BLAD = beginning;
  name_unposted_sale(ctx, beginning, cp852("Wiersz sprzedaży za długi"),
                     cp852("ponad 710 znaków - poniżej jego początek"));
}

// The record count of the table in `area`, and as journal text.
uint32_t record_count_of(Context& ctx, int area) {
  Table* t = ctx.areas.area(area);
  return t ? t->record_count() : 0;
}
std::string count_text(Context& ctx, int area) {
  return std::to_string(record_count_of(ctx, area));
}

// The rows about to be written, into the journal (each with its sales line); reading is done.
// False when the journal could not take them: then nothing may be written to the tables.
bool journal_rows(Context& ctx, Table& rows) {
  int n = 0;
  bool ok = true;
  for (rows.go_top(); !rows.eof(); rows.skip()) {
    if (rows.deleted()) continue;
    ++n;
    ok = journal_entry(ctx,
                       {"POZ", std::to_string(n), rows.get_string("MAG"), rows.get_string("INDEKS"),
                        quantity_text(rows.get_number("ILOSC")), sales_line_of_row(ctx, n)}) &&
         ok;
  }
  rows.go_top();
  return journal_entry(ctx, {"CZYTANE"}) && ok;
}

// The title of the error-log note over sales lines that are missing from the document.
std::string missing_title(const Context& ctx) {
  return cp852("Brak w dowodzie ") + document_name(ctx);
}

// A sales file whose bytes equal the file last posted for the register: the driver handed the
// same sales over again. Nothing is posted; its lines go to the error log under a note naming
// the register and the earlier document.
void refuse_repeated_file(Context& ctx, const std::vector<SalesFileLine>& sales,
                          const std::string& earlier) {
  std::vector<std::string> lines;
  for (const SalesFileLine& line : sales) lines.push_back(line.text);
  const std::string where = earlier.empty() ? std::string("bez dowodu") : "jak w " + earlier;
  name_unposted_sales(ctx, lines, cp852("Powtórzony plik sprzedaży kasy ") + ctx.NR_KASY,
                      cp852("te same bajty co plik wgrany wcześniej (") + where +
                          cp852(") - sprzedaż poniżej nie wgrana ponownie"));
  log_activity(ctx, cp852(" kasa ") + ctx.NR_KASY + cp852(": powtórzony plik ") +
                        std::string(kSalesFile) + " (" + where + cp852(") - nie wgrano"));
}

// Lets the run's journal file go when the run is left, by an error that ends the program too.
struct JournalRelease {
  Context& ctx;
  ~JournalRelease() { close_posting_journal(ctx); }
};

}  // namespace

std::string document_number_text(int64_t number) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%8lld", static_cast<long long>(number));
  return buf;
}

int64_t first_free_number(Context& ctx, int64_t first) {
  Table* headers = ctx.areas.area(kAreaDowod);
  if (!headers) return first;
  headers->set_order(1);
  for (int64_t n = first; n <= kLastDocumentNumber; ++n) {
    if (!headers->seek(ctx.M_RD + document_number_text(n))) return n;
  }
  return first;
}

bool ZROB_SD_WIRA(Context& ctx, std::string_view file, bool fresh) {
  Routine routine(ctx, "ZROB_SD_WIRA");
  const JournalRelease release{ctx};
  bool result = false;
  std::string content;
  if (fresh && ctx.fs.exists(file) && ctx.fs.read_file(file, &content)) {
    // Remembered before anything is written: a run cut short is not repeated from the same file.
    const SalesFileStamp stamp = stamp_of(ctx.fs, file);
    const std::optional<SalesFileStamp> last = read_posted_marker(ctx.fs, ctx.NR_KASY);
    if (last && stamp.size > 0 && last->size == stamp.size && last->hash == stamp.hash) {
      const std::string earlier = read_posted_document(ctx.fs, ctx.NR_KASY);
      // Under a journal of its own: a stop while its lines are named is reported at the next
      // start for the lines not yet named, and the file is not named a second time.
      const bool journaled = begin_posting_journal(ctx, stamp, content);
      refuse_repeated_file(ctx, sales_file_lines(content), earlier);
      write_posted_marker(ctx.fs, ctx.NR_KASY, stamp, earlier);
      if (journaled) end_posting_journal(ctx, stamp);
    } else if (!begin_posting_journal(ctx, stamp, content)) {
      // Without the journal a stop could not be reported truly: nothing goes into the tables.
      write_posted_marker(ctx.fs, ctx.NR_KASY, stamp);
      const bool aside = put_sales_file_aside(ctx, file);
      log_activity(ctx, cp852(" nie można zapisać 5471SD.JRN - sprzedaż ") +
                            (aside ? "odłożona w " + std::string(kSideCopy)
                                   : "pozostała w " + std::string(file)));
    } else {
      // The journal first: a stop from here on is found and reported at the next start.
      write_posted_marker(ctx.fs, ctx.NR_KASY, stamp);
      std::string document;
      result = WIRA_SD(ctx, content, &document);
      if (!document.empty()) write_posted_marker(ctx.fs, ctx.NR_KASY, stamp, document);
      end_posting_journal(ctx, stamp);
    }
  }
  ctx.screen.colours = platform::ColourSet();
  return result;
}

bool WIRA_SD(Context& ctx, std::string_view content, std::string* document) {
  Routine routine(ctx, "WIRA_SD");
  ctx.M_RD = std::string(kSalesDocumentKind);
  ctx.P1 = 0;
  ctx.M_WARTOSC0 = ctx.M_NETTO = ctx.M_VAT = ctx.M_WPLATA = 0;
  ctx.accepted_sales_lines.clear();
  const std::vector<SalesFileLine> sales = sales_file_lines(content);
  Table* stock = ctx.areas.area(kAreaAs);
  Table* kinds = ctx.areas.area(kAreaSlow);
  Table* rows = ctx.areas.area(kAreaDd);
  if (!stock || !kinds || !rows || !ctx.areas.area(kAreaDowod) || !ctx.areas.area(kAreaDow)) {
    keep_unposted_sales(ctx, sales);  // the database is not open: nothing can be posted
    return false;
  }
  stock->set_order(ctx.JEST_KOD13 ? 2 : 1);
  stock->go_top();

  kinds->set_order(1);
  if (!kinds->seek(ctx.M_RD)) {
    _OKNO_(ctx.screen, ctx.keyboard, "Brak w parametrach dowodu SD");
    stock->set_order(1);
    stock->go_top();
    keep_unposted_sales(ctx, sales);
    return false;
  }
  ctx.M_NRD = document_number_text(
      first_free_number(ctx, static_cast<int64_t>(kinds->get_number("NRD")) + 1));

  rows->zap();
  for (const SalesFileLine& line : sales) {
    if (line.too_long) {
      refuse_unreadable(ctx, line.text);
    } else {
      ADD_WIERSZ(ctx, line.text);
    }
  }

  stock->set_order(1);
  stock->go_top();
  rows->go_top();
  ctx.M_WPLATA = JAKA_WIRA(ctx);
  const bool journalled = journal_rows(ctx, *rows);
  if (!ctx.accepted_sales_lines.empty() && !journalled) {
    name_unposted_sales(ctx, rows_from(ctx, 1), cp852("Nie zapisano dowodu SD"),
                        cp852("nie można zapisać 5471SD.JRN - sprzedaż poniżej"));
    log_activity(ctx, cp852(" nie można zapisać 5471SD.JRN - sprzedaż w 5471ERRO.TXT"));
  } else if (!ctx.accepted_sales_lines.empty()) {
    ctx.screen.say(kStatusRow, 0, cp852("Ładuje sprzedaż do programu..."));
    if (REP_DOW_WIRA(ctx) && document) *document = document_name(ctx);
    ctx.screen.clear(kStatusRow, 0, kStatusRow, platform::kCols - 1);
  } else if (ctx.BLAD.empty()) {
    log_activity(ctx, cp852(" brak sprzedaży"));
  }
  return true;
}

double JAKA_WIRA(Context& ctx) {
  Table* rows = ctx.areas.area(kAreaDd);
  double sum = 0;
  for (rows->go_top(); !rows->eof(); rows->skip()) {
    if (!rows->deleted()) sum += rows->get_number("BRUTTO");
  }
  rows->go_top();
  return sum;
}

bool REP_DOW_WIRA(Context& ctx) {
  Routine routine(ctx, "REP_DOW_WIRA");
  Table* stock = ctx.areas.area(kAreaAs);
  Table* rows = ctx.areas.area(kAreaDd);
  stock->set_order(1);

  if (!take_document_number(ctx)) {
    name_unposted_sales(ctx, rows_from(ctx, 1), cp852("Nie zapisano dowodu SD"),
                        cp852("licznik dowodów SD zajęty - sprzedaż poniżej"));
    log_activity(ctx, cp852(" licznik dowodów SD zajęty - sprzedaż w 5471ERRO.TXT"));
    return false;
  }
  journal_entry(ctx, {"NUMER", ctx.M_NRD});
  // No header without its journal entry: a report after a stop must find every record written.
  const uint32_t header =
      journal_entry(ctx, {"NAGLOWEK", count_text(ctx, kAreaDowod)}) ? append_header(ctx) : 0;
  if (header == 0) {
    for (const std::string& line : rows_from(ctx, 1)) name_unposted_sale(ctx, line);
    journal_entry(ctx, {"NAGLOWEK-"});
    log_activity(
        ctx, " nie zapisano dowodu " + document_name(ctx) + cp852(" - sprzedaż w 5471ERRO.TXT"));
    return false;
  }
  journal_entry(ctx, {"NAGLOWEK+", std::to_string(header)});

  int n = 0, written = 0;
  bool stopped = false;
  for (rows->go_top(); !rows->eof(); rows->skip()) {
    if (rows->deleted()) continue;  // a row whose sale was refused while it was written
    ++n;
    const uint32_t row_record = rows->recno();
    const std::string row_number = std::to_string(n);
    // No line without its journal entry; from the first entry that cannot be written on, the
    // rest of the sales go to the error log.
    const uint32_t lines_before = stopped ? 0 : record_count_of(ctx, kAreaDow);
    if (stopped || !journal_entry(ctx, {"LINIA", row_number, std::to_string(lines_before)})) {
      if (!stopped) {
        name_unposted_sales(ctx, rows_from(ctx, n), missing_title(ctx),
                            cp852("nie można zapisać 5471SD.JRN - sprzedaż poniżej"));
        log_activity(ctx, cp852(" nie można zapisać 5471SD.JRN - reszta sprzedaży w 5471ERRO.TXT"));
      }
      stopped = true;
      continue;
    }
    const double q = rows->get_number("ILOSC");
    const std::string warehouse = rows->get_string("MAG"), index = rows->get_string("INDEKS");
    const uint32_t stock_record = stock->seek(warehouse + index) ? stock->recno() : 0;

    const uint32_t line = append_line(ctx, *rows, n, lines_before);
    if (line == 0) {
      name_unposted_sale(ctx, sales_line_of_row(ctx, n), missing_title(ctx),
                         cp852("wiersz nie dopisany do pliku DOW"));
      journal_entry(ctx, {"LINIA-", row_number});
      log_activity(ctx, cp852(" problem z wgraniem odebranej sprzedaży"));
      rows->go_to(row_record);
      continue;
    }
    journal_entry(ctx, {"LINIA+", row_number, std::to_string(line)});
    const TotalsResult totals = add_to_totals(ctx, header, *rows);
    if (totals != TotalsResult::kAdded && take_back_line(ctx, line)) {
      // A line the header does not count is no part of the document: taken back and named.
      journal_entry(ctx, {"LINIA-", row_number});
      name_unposted_sale(ctx, sales_line_of_row(ctx, n), missing_title(ctx),
                         cp852("nie dodano do sum dowodu - wiersz usunięty"));
      log_activity(ctx, " nie dodano do sum dowodu " + document_name(ctx) + " poz. " + row_number);
      rows->go_to(row_record);
      continue;
    }
    if (totals != TotalsResult::kAdded) {
      ++ctx.unsettled_sales;  // the next start recounts the totals from the lines
      append_posting_note(ctx, "Sumy dowodu " + document_name(ctx) + " do sprawdzenia",
                          "poz. " + row_number + ": " + sales_line_of_row(ctx, n));
      log_activity(ctx, " nie dodano do sum dowodu " + document_name(ctx) + " poz. " + row_number);
    }
    ++written;
    journal_entry(ctx, {"SUMY", row_number});
    if (!take_off_stock(ctx, stock_record, q)) {
      std::string what = "MAG " + warehouse + " INDEKS " + index + " ILOSC " + quantity_text(q);
      append_posting_note(ctx, cp852("Nie zdjęto ze stanu ") + document_name(ctx), what);
      log_activity(ctx, cp852(" nie zdjęto ze stanu: ") + what);
    }
    journal_entry(ctx, {"STAN", row_number});
    rows->go_to(row_record);
  }

  if (written == 0) {
    // No line stands: a header alone is no document.
    if (take_back_header(ctx, header)) {
      journal_entry(ctx, {"NAGLOWEK-"});
    } else {
      ++ctx.unsettled_sales;  // the next start finds the header without lines and drops it
    }
    log_activity(
        ctx, " nie zapisano dowodu " + document_name(ctx) + cp852(" - sprzedaż w 5471ERRO.TXT"));
    return false;
  }
  if (!round_totals(ctx, header)) {
    log_activity(ctx, cp852(" nie zaokrąglono sum dowodu ") + document_name(ctx));
  }
  journal_entry(ctx, {"ZAOKR"});
  Table* headers = ctx.areas.area(kAreaDowod);
  double amount = go_to_header(*headers, header)
                      ? headers->get_number("NETTO") + headers->get_number("VAT")
                      : 0;
  log_activity(
      ctx, " odebrano " + document_name(ctx) + "  na kwote  " + amount_text(amount) + cp852(" ZŁ"));
  return true;
}

}  // namespace rd

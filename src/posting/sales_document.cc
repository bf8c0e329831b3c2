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
//   5 add to the header totals    the header record (15 s)         totals miss the row; noted in
//                                                                  the activity and error logs
//   6 take the quantity off the   the stock record (15 s)          the line stands, the stock is
//     stock                                                        unchanged; warehouse, index
//                                                                  and quantity to the error log
//                                                                  and the activity log
//   7 round NETTO and VAT         the header record (15 s)         totals unrounded (noted)
//
// The header is addressed by its record number after the append, never searched again by key,
// so a number that another party used as well cannot send the totals to a foreign header.
//
// Every step is entered in the posting journal (posting_journal.h) before and after it writes, so
// that a run cut short between two writes is found and reported at the next start.
#include "posting/sales_document.h"

#include <cstdio>
#include <vector>

#include "app/message_window.h"
#include "exchange/activity_log.h"
#include "exchange/error_log.h"
#include "exchange/sales_file_stamp.h"
#include "platform/cp852.h"
#include "posting/posting_journal.h"
#include "posting/posting_notes.h"
#include "posting/rounding.h"
#include "posting/sales_rows.h"
#include "wholesale/database.h"
#include "wholesale/table_helpers.h"

namespace rd {
namespace {

using tables::Table;
using tables::Value;

constexpr int64_t kLastDocumentNumber = 99999999;

std::string trim(std::string_view text) {
  size_t a = text.find_first_not_of(' ');
  if (a == std::string_view::npos) return {};
  size_t b = text.find_last_not_of(' ');
  return std::string(text.substr(a, b - a + 1));
}

std::string time_text(double seconds, bool with_seconds) {
  int s = static_cast<int>(seconds);
  char buf[16];
  if (with_seconds) {
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", (s / 3600) % 24, (s / 60) % 60, s % 60);
  } else {
    std::snprintf(buf, sizeof buf, "%02d:%02d", (s / 3600) % 24, (s / 60) % 60);
  }
  return buf;
}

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
      {"SPZ", Value::C("G")},           {"KWOTA", Value::N(ctx.M_WPLATA)},
      {"OPERATOR", Value::C(ctx.M_NR)}, {"NODB", Value::C(opis + " Port:" + port)}};
  const platform::Stamp now = ctx.clock.now();
  if (headers->has_field("R_DATA")) values.emplace_back("R_DATA", Value::D(now.day));
  if (headers->has_field("R_CZAS")) {
    values.emplace_back("R_CZAS", Value::C(time_text(now.seconds, true)));
  }
  if (!ADD_REC(ctx, kRecordWait, values)) return 0;
  uint32_t record = headers->recno();
  headers->unlock();
  return record;
}

// Step 4: the line of work-table row `n`, written whole in one write; false when it could not be
// appended.
bool append_line(Context& ctx, Table& row, int n) {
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
  if (!ADD_REC(ctx, kRecordWait, values)) return false;
  lines->unlock();
  return true;
}

// Step 5: the row's share of the header totals.
bool add_to_totals(Context& ctx, uint32_t header, Table& row) {
  ctx.areas.select(kAreaDowod);
  Table* headers = ctx.areas.current();
  if (!go_to_header(*headers, header) || !REC_LOCK(ctx, kRecordWait)) return false;
  double quantity = row.get_number("ILOSC"), vat = row.get_number("PODATEK");
  headers->replace("WARTOSC0", Value::N(headers->get_number("WARTOSC0") +
                                        NEWROUND(quantity * row.get_number("CENA0"), 2)));
  headers->replace("VAT", Value::N(headers->get_number("VAT") + vat));
  headers->replace("NETTO",
                   Value::N(headers->get_number("NETTO") + row.get_number("WARTOSC") - vat));
  headers->unlock();
  return true;
}

// Step 6: the sold quantity off the stock record `record` (0: not found).
bool take_off_stock(Context& ctx, uint32_t record, double q) {
  ctx.areas.select(kAreaAs);
  Table* stock = ctx.areas.current();
  if (record == 0 || !stock->go_to(record) || stock->deleted() || !REC_LOCK(ctx, kRecordWait)) {
    return false;
  }
  stock->replace("ILOSC", Value::N(stock->get_number("ILOSC") - q));
  stock->replace("B_R_I", Value::N(stock->get_number("B_R_I") + q));
  if (stock->has_field("B_R_I_SD")) {
    stock->replace("B_R_I_SD", Value::N(stock->get_number("B_R_I_SD") + q));
  }
  if (stock->has_field("DATA_PZ") && stock->has_field("ILOSC_SD") && stock->has_field("ILOSC_PZ")) {
    int64_t received = stock->get_date("DATA_PZ");
    if (received == 0 || received <= ctx.M_DATA) {
      if (stock->get_number("ILOSC_PZ") <= 0 && received == 0) {
        stock->replace("DATA_PZ", Value::D(ctx.M_DATA));
        stock->replace("ILOSC_SD", Value::N(0));
      }
      double sold = stock->get_number("ILOSC_SD");
      stock->replace("ILOSC_SD", Value::N(sold > 99999999 ? 0 : sold + q));
      if (stock->has_field("DATA_SD")) stock->replace("DATA_SD", Value::D(ctx.M_DATA));
    }
  }
  stock->unlock();
  return true;
}

// Step 7: NETTO and VAT rounded to two decimals.
bool round_totals(Context& ctx, uint32_t header) {
  ctx.areas.select(kAreaDowod);
  Table* headers = ctx.areas.current();
  if (!go_to_header(*headers, header) || !REC_LOCK(ctx, kRecordWait)) return false;
  headers->replace("NETTO", Value::N(NEWROUND(headers->get_number("NETTO"), 2)));
  headers->replace("VAT", Value::N(NEWROUND(headers->get_number("VAT"), 2)));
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

// The register has handed these sales over and the next readout overwrites the sales file: when
// no document can be written for them, every line goes into the error log so none is lost.
void keep_unposted_sales(Context& ctx, LineFile& sales, int64_t size) {
  int kept = 0;
  while (static_cast<int64_t>(sales.position) < size) {
    std::string line = FREADLINE(ctx, sales);
    if (sales.last_end == LineEnd::kReadError) break;
    if (line.empty()) continue;
    append_error_log(ctx, line);
    ++kept;
  }
  if (kept > 0) log_activity(ctx, cp852(" nie zapisano sprzedaży - sprzedaż w 5471ERRO.TXT"));
}

// The record count of the table in `area` as journal text.
std::string count_text(Context& ctx, int area) {
  Table* t = ctx.areas.area(area);
  return std::to_string(t ? t->record_count() : 0);
}

// The rows about to be written, into the journal (each with its sales line); reading is done.
void journal_rows(Context& ctx, Table& rows) {
  int n = 0;
  for (rows.go_top(); !rows.eof(); rows.skip()) {
    ++n;
    journal_entry(ctx, {"POZ", std::to_string(n), rows.get_string("MAG"), rows.get_string("INDEKS"),
                        quantity_text(rows.get_number("ILOSC")), sales_line_of_row(ctx, n)});
  }
  rows.go_top();
  journal_entry(ctx, {"CZYTANE"});
}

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

bool ZROB_SD_WIRA(Context& ctx, std::string_view file) {
  Routine routine(ctx, "ZROB_SD_WIRA");
  bool result = false;
  const bool fresh = ctx.sales_file_new;
  ctx.sales_file_new = false;
  LineFile sales;
  if (fresh && open_line_file(ctx.fs, file, &sales)) {
    int64_t size = sales.size();
    sales.position = 0;
    // Remembered before anything is written: a run cut short is not repeated from the same file.
    const SalesFileStamp stamp = stamp_of(ctx.fs, file);
    std::string content;
    ctx.fs.read_file(file, &content);
    // The journal first: a stop from here on is found and reported at the next start.
    begin_posting_journal(ctx, stamp, content);
    write_posted_marker(ctx.fs, ctx.NR_KASY, stamp);
    result = WIRA_SD(ctx, sales, size);
    end_posting_journal(ctx);
  }
  ctx.screen.colours = platform::ColourSet();
  return result;
}

bool WIRA_SD(Context& ctx, LineFile& sales, int64_t size) {
  Routine routine(ctx, "WIRA_SD");
  ctx.M_RD = std::string(kSalesDocumentKind);
  ctx.P1 = 0;
  ctx.accepted_sales_lines.clear();
  Table* stock = ctx.areas.area(kAreaAs);
  Table* kinds = ctx.areas.area(kAreaSlow);
  Table* rows = ctx.areas.area(kAreaDd);
  if (!stock || !kinds || !rows || !ctx.areas.area(kAreaDowod) || !ctx.areas.area(kAreaDow)) {
    return false;  // the database is not open: nothing can be posted
  }
  stock->set_order(ctx.JEST_KOD13 ? 2 : 1);
  stock->go_top();

  kinds->set_order(1);
  if (!kinds->seek(ctx.M_RD)) {
    _OKNO_(ctx, "Brak w parametrach dowodu SD");
    stock->set_order(1);
    stock->go_top();
    keep_unposted_sales(ctx, sales, size);
    return false;
  }
  ctx.M_NRD = document_number_text(
      first_free_number(ctx, static_cast<int64_t>(kinds->get_number("NRD")) + 1));

  rows->zap();
  while (static_cast<int64_t>(sales.position) < size) {
    std::string line = FREADLINE(ctx, sales);
    if (sales.last_end == LineEnd::kReadError) break;
    ADD_WIERSZ(ctx, line);
  }

  stock->set_order(1);
  stock->go_top();
  rows->go_top();
  ctx.M_WPLATA = JAKA_WIRA(ctx);
  journal_rows(ctx, *rows);
  if (!ctx.accepted_sales_lines.empty()) {
    ctx.screen.say(kStatusRow, 0, cp852("Ładuje sprzedaż do programu..."));
    REP_DOW_WIRA(ctx);
    ctx.screen.clear(kStatusRow, 0, kStatusRow, platform::kCols - 1);
  } else if (ctx.BLAD.empty()) {
    log_activity(ctx, cp852(" brak sprzedaży"));
  }
  return true;
}

double JAKA_WIRA(Context& ctx) {
  Table* rows = ctx.areas.area(kAreaDd);
  double sum = 0;
  for (rows->go_top(); !rows->eof(); rows->skip()) sum += rows->get_number("BRUTTO");
  rows->go_top();
  return sum;
}

bool REP_DOW_WIRA(Context& ctx) {
  Routine routine(ctx, "REP_DOW_WIRA");
  Table* stock = ctx.areas.area(kAreaAs);
  Table* rows = ctx.areas.area(kAreaDd);
  stock->set_order(1);

  if (!take_document_number(ctx)) {
    for (const std::string& line : ctx.accepted_sales_lines) append_error_log(ctx, line);
    log_activity(ctx, cp852(" licznik dowodów SD zajęty - sprzedaż w 5471ERRO.TXT"));
    return false;
  }
  journal_entry(ctx, {"NUMER", ctx.M_NRD});
  journal_entry(ctx, {"NAGLOWEK", count_text(ctx, kAreaDowod)});
  const uint32_t header = append_header(ctx);
  if (header == 0) {
    for (const std::string& line : ctx.accepted_sales_lines) append_error_log(ctx, line);
    journal_entry(ctx, {"NAGLOWEK-"});
    log_activity(
        ctx, " nie zapisano dowodu " + document_name(ctx) + cp852(" - sprzedaż w 5471ERRO.TXT"));
    return false;
  }
  journal_entry(ctx, {"NAGLOWEK+", std::to_string(header)});

  int n = 0;
  for (rows->go_top(); !rows->eof(); rows->skip()) {
    ++n;
    const uint32_t row_record = rows->recno();
    const double q = rows->get_number("ILOSC");
    const std::string warehouse = rows->get_string("MAG"), index = rows->get_string("INDEKS");
    const uint32_t stock_record = stock->seek(warehouse + index) ? stock->recno() : 0;

    const std::string row_number = std::to_string(n);
    journal_entry(ctx, {"LINIA", row_number, count_text(ctx, kAreaDow)});
    if (!append_line(ctx, *rows, n)) {
      append_error_log(ctx, sales_line_of_row(ctx, n));
      journal_entry(ctx, {"LINIA-", row_number});
      log_activity(ctx, cp852(" problem z wgraniem odebranej sprzedaży"));
    } else {
      journal_entry(ctx, {"LINIA+", row_number, std::to_string(ctx.areas.area(kAreaDow)->recno())});
      if (!add_to_totals(ctx, header, *rows)) {
        append_posting_note(ctx, "Nie dodano do sum dowodu " + document_name(ctx),
                            sales_line_of_row(ctx, n));
        log_activity(
            ctx, " nie dodano do sum dowodu " + document_name(ctx) + " poz. " + std::to_string(n));
      }
      journal_entry(ctx, {"SUMY", row_number});
      if (!take_off_stock(ctx, stock_record, q)) {
        std::string what = "MAG " + warehouse + " INDEKS " + index + " ILOSC " + quantity_text(q);
        append_posting_note(ctx, cp852("Nie zdjęto ze stanu ") + document_name(ctx), what);
        log_activity(ctx, cp852(" nie zdjęto ze stanu: ") + what);
      }
      journal_entry(ctx, {"STAN", row_number});
    }
    rows->go_to(row_record);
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

// Finishing at start-up a sales posting that a stop cut short.
#include "posting/posting_resume.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "exchange/exchange_files.h"
#include "exchange/period_dates.h"
#include "exchange/sales_file_lines.h"
#include "platform/cp852.h"
#include "platform/text.h"
#include "posting/document_steps.h"
#include "posting/journal_check.h"
#include "posting/posting_notes.h"
#include "posting/sales_document.h"
#include "posting/sales_rows.h"
#include "wholesale/current_register.h"
#include "wholesale/database.h"
#include "wholesale/table_helpers.h"

namespace rd {
namespace {

using platform::Decimal;
using platform::trim;
using tables::Table;

// The wholesale database opened at start-up as a cycle opens it, with the register `number` as
// the current register; closed again, with the current register as it was, when this goes.
class StartDatabase {
 public:
  StartDatabase(Context& ctx, const std::string& number)
      : ctx_(ctx),
        nr_kasy_(ctx.NR_KASY),
        opis_(ctx.OPIS),
        ps_mag_(ctx.PS_MAG),
        hh_(ctx.HH),
        port_(ctx.PORT),
        predkosc_(ctx.PREDKOSC),
        jest_kod13_(ctx.JEST_KOD13) {
    ready_ = open_database_at_start(ctx) && take_register(number);
  }
  ~StartDatabase() {
    ZAMKNIECIE_ZB(ctx_);
    ctx_.NR_KASY = nr_kasy_;
    ctx_.OPIS = opis_;
    ctx_.PS_MAG = ps_mag_;
    ctx_.HH = hh_;
    ctx_.PORT = port_;
    ctx_.PREDKOSC = predkosc_;
    ctx_.JEST_KOD13 = jest_kod13_;
  }
  StartDatabase(const StartDatabase&) = delete;
  StartDatabase& operator=(const StartDatabase&) = delete;

  bool ready() const { return ready_; }

 private:
  // The register's row made the current register; false when the table has none.
  bool take_register(const std::string& number) {
    Table* registers = ctx_.areas.area(kAreaRegisters);
    if (!registers) return false;
    for (registers->go_top(); !registers->eof(); registers->skip()) {
      if (registers->get_string("PKASA") == number) {
        load_current_register(ctx_, *registers);
        return true;
      }
    }
    return false;
  }

  Context& ctx_;
  const std::string nr_kasy_, opis_, ps_mag_, hh_;
  const double port_, predkosc_;
  const bool jest_kod13_;
  bool ready_ = false;
};

// Lets the run's journal file go when the run is left, by an error that ends the program too.
struct JournalRelease {
  PostingRun& run;
  ~JournalRelease() { close_posting_journal(run); }
};

// The live lines of the document numbered `number` (8 characters) after line record `after`.
int lines_of_document(Table& lines, const std::string& number, uint32_t after) {
  int n = 0;
  for (uint32_t r = after + 1; r <= lines.record_count(); ++r) {
    if (lines.go_to(r) && is_document(lines, number)) ++n;
  }
  return n;
}

// The activity-log line of a document the start finished, with the lines it wrote.
std::string finished_text(const std::string& document, int lines) {
  return cp852(" dokończono dowód ") + document +
         (lines > 0 ? ": " + document_lines_text(lines) : std::string());
}

// `sales` (of the sales file stamped `stamp`) posted as a document of their own, under a
// journal of their own, dated `date`. False when the journal cannot be begun: nothing posted.
bool post_own_document(Context& ctx, ActivityLog& log, const SalesFileStamp& stamp,
                       const std::vector<SalesFileLine>& sales, int64_t date) {
  Table* lines = ctx.areas.area(kAreaDow);
  const uint32_t before = lines->record_count();
  PostingRun run(ctx, log, date);
  const JournalRelease release{run};
  if (!begin_posting_journal(run, stamp, sales)) return false;
  std::string document;
  post_journaled_sales(run, stamp, sales, &document);
  if (!document.empty()) {
    log.add(finished_text(document, lines_of_document(*lines, run.M_NRD, before)));
  }
  return true;
}

// The sales of the journal that its run neither posted nor named (no line of it stands).
std::vector<SalesFileLine> unposted_sales(platform::FileSystem& fs, const PostingJournal& j) {
  NamedSales named(fs, j);
  std::vector<SalesFileLine> out;
  for (size_t i = 0; i < j.sales.size(); ++i) {
    if (named.take(j.sales[i])) continue;
    out.push_back({j.sales[i], i < j.sales_too_long.size() && j.sales_too_long[i]});
  }
  return out;
}

// The header of the journal's document as it stands (its index keys completed when the stop
// fell before them); 0 when none stands.
uint32_t standing_header(Table& headers, const PostingJournal& j) {
  int64_t record = j.header_record;
  if (record < 0 && j.header_started) {
    record = find_header(&headers, j.headers_before, j.number);
    if (record > 0) complete_keys(&headers, static_cast<uint32_t>(record));
  }
  if (record <= 0 || !headers.go_to(static_cast<uint32_t>(record)) ||
      !is_document(headers, j.number)) {
    return 0;
  }
  return static_cast<uint32_t>(record);
}

// Whether a line of the journal's run stands in the line table.
bool any_line_stands(Table& lines, const PostingJournal& j) {
  for (const auto& row : j.rows) {
    const int64_t record = row.line_record > 0 ? row.line_record
                           : row.line_started && row.line_record < 0
                               ? find_line(&lines, row.lines_before, j.number, row.n)
                               : 0;
    if (record > 0 && lines.go_to(static_cast<uint32_t>(record)) && is_document(lines, j.number)) {
      return true;
    }
  }
  return false;
}

enum class StockChange { kMade, kNotMade, kUnknown };

// Whether the stock change of a standing line (row `row`, stock record `record`, 0: not found)
// was made before the stop: its ZDJECIE entry noted the record's ILOSC before it, under the lock.
StockChange stock_change(const PostingJournal& j, const PostingJournal::Row& row, Table& stock,
                         uint32_t record) {
  if (row.stock_done) return StockChange::kMade;
  if (j.version < 2) return StockChange::kUnknown;  // no ZDJECIE entries in it
  if (!row.stock_before) return StockChange::kNotMade;
  if (record == 0 || !stock.go_to(record)) return StockChange::kUnknown;
  const int field = stock.field_index("ILOSC");
  const int decimals = field < 0 ? 3 : stock.fields()[static_cast<size_t>(field)].decimals;
  const Decimal now = stock.get_number("ILOSC");
  if (now == (*row.stock_before - row.quantity).rounded(decimals)) return StockChange::kMade;
  if (now == *row.stock_before) return StockChange::kNotMade;
  return StockChange::kUnknown;
}

// The run of a journal whose header stands, finished: the second case of posting_resume.h.
class DocumentResume {
 public:
  DocumentResume(Context& ctx, ActivityLog& log, const PostingJournal& j, uint32_t header)
      : ctx_(ctx),
        log_(log),
        j_(j),
        header_(header),
        headers_(*ctx.areas.area(kAreaDowod)),
        lines_(*ctx.areas.area(kAreaDow)),
        run_(ctx, log, headers_.go_to(header) ? headers_.get_date("DATA") : 0),
        named_(ctx.fs, j) {
    run_.M_RD = std::string(kSalesDocumentKind);
    run_.M_NRD = j.number;
    for (const auto& row : j.rows) row_lines_.push_back(row.sales_line);
  }

  // False when it cannot be finished: the journal cannot be rewritten, or the header's totals
  // cannot be made again (its record stays locked). Nothing of the run is written then but the
  // index keys completed and a line cut short taken back, which the report finds as they are.
  bool finish(std::string_view text) {
    const JournalRelease release{run_};
    if (!reopen_posting_journal(run_, text)) return false;
    for (const auto& row : j_.rows) {
      lines_at_.push_back(standing_line(row));
      if (row.line_started) from_ = std::min(from_, row.lines_before + 1);
    }
    if (from_ == UINT32_MAX) from_ = 1;
    // The totals of the lines that stand, as the run had them after its last standing line; the
    // header's record waited for as the run waits for it.
    ctx_.areas.select(kAreaDowod);
    if (!headers_.go_to(header_) || !REC_LOCK(ctx_, kRecordWait) ||
        !recount_totals(headers_, header_, lines_, from_, j_.number, RecountEnd::kRunning)) {
      headers_.unlock();
      return false;
    }
    run_.M_WARTOSC0 = headers_.get_number("WARTOSC0");
    run_.M_NETTO = headers_.get_number("NETTO");
    run_.M_VAT = headers_.get_number("VAT");
    run_.M_WPLATA = headers_.has_field("KWOTA") ? headers_.get_number("KWOTA") : Decimal();
    for (const std::string& line : refused_while_reading(j_)) {
      if (!named_.take(line)) name_unposted_sale(run_, line);
    }
    finish_rows();
    end_document();
    return true;
  }

 private:
  std::string document() const { return run_.M_RD + trim(run_.M_NRD); }

  // The line record of `row` that stands: as the journal confirms it, or found after the count
  // noted before its append (its index keys completed); 0 when none stands. A line a stop cut
  // short before the row's article and quantity is taken back (marked deleted); -1 when it
  // cannot be (noted: its sale is then named, never written twice).
  int64_t standing_line(const PostingJournal::Row& row) {
    if (row.line_record > 0) {
      const auto record = static_cast<uint32_t>(row.line_record);
      return lines_.go_to(record) && is_document(lines_, j_.number) ? record : 0;
    }
    if (row.line_record == 0 || !row.line_started) return 0;
    const uint32_t record = find_line(&lines_, row.lines_before, j_.number, row.n);
    if (record == 0) return 0;
    complete_keys(&lines_, record);
    if (line_holds_row(lines_, record, row)) return record;
    ctx_.areas.select(kAreaDow);
    const bool dropped =
        lines_.go_to(record) && REC_LOCK(ctx_, kRecordWait) && lines_.delete_record();
    lines_.unlock();
    if (dropped) return 0;
    append_posting_note(
        ctx_.fs, ctx_.clock,
        cp852("Niepełny wiersz dowodu ") + document() + " poz. " + std::to_string(row.n),
        "rekord nr " + std::to_string(record) + cp852(" pliku DOW - do poprawienia lub usunięcia"));
    return -1;
  }

  // Every row in order: a standing line gets the stock change it lacks, a missing one is written
  // (unless its sale was named), a line that cannot be told is named.
  void finish_rows() {
    Table* rows = ctx_.areas.area(kAreaDd);
    ctx_.areas.area(kAreaAs)->set_order(1);
    rows->zap();
    std::vector<std::string> unwritten;  // after a LINIA entry that could not be written
    for (size_t i = 0; i < j_.rows.size(); ++i) {
      const PostingJournal::Row& row = j_.rows[i];
      if (lines_at_[i] > 0) {
        ++standing_;
        finish_stock(row);
      } else if (lines_at_[i] < 0) {
        if (!named_.take(row.sales_line)) name_unposted_sale(run_, row.sales_line);
      } else if (named_.take(row.sales_line)) {
        continue;  // named by the run
      } else if (!unwritten.empty() || !write_missing(row)) {
        unwritten.push_back(row.sales_line);
      }
    }
    if (!unwritten.empty()) {
      name_unposted_sales(run_, unwritten, cp852("Brak w dowodzie ") + document(),
                          cp852("nie można zapisać 5471SD.JRN - sprzedaż poniżej"));
    }
  }

  // The line of a row that never stood, read again from its sales line as the run read it and
  // written with its number; false only when its LINIA entry cannot be written (nothing done).
  bool write_missing(const PostingJournal::Row& row) {
    Table* rows = ctx_.areas.area(kAreaDd);
    run_.P1 = row.n - 1;
    run_.accepted_sales_lines = row_lines_;
    const bool accepted = ADD_WIERSZ(run_, row.sales_line);
    ctx_.areas.area(kAreaAs)->set_order(1);  // the article search leaves its own order
    if (!accepted) return true;              // refused now: named by ADD_WIERSZ
    run_.accepted_sales_lines = row_lines_;  // write_row names row n's line by its number
    rows->go_to(rows->record_count());
    const uint32_t before = lines_.record_count();
    if (!journal_entry(run_, {"LINIA", std::to_string(row.n), std::to_string(before)})) {
      return false;
    }
    if (write_row(run_, header_, *rows, row.n, before)) {
      ++standing_;
      ++appended_;
    }
    return true;
  }

  // The stock change of a standing line, made when the stop came before it.
  void finish_stock(const PostingJournal::Row& row) {
    if (row.stock_done) return;
    Table* stock = ctx_.areas.area(kAreaAs);
    const uint32_t record = stock->seek(row.mag + row.indeks) ? stock->recno() : 0;
    switch (stock_change(j_, row, *stock, record)) {
      case StockChange::kNotMade:
        take_row_off_stock(run_, row.n, record, row.quantity, row.mag, row.indeks);
        return;
      case StockChange::kUnknown:
        append_posting_note(
            ctx_.fs, ctx_.clock, cp852("Nie potwierdzono zdjęcia ze stanu ") + document(),
            "MAG " + row.mag + " INDEKS " + row.indeks + " ILOSC " + row.quantity.fixed(3));
        break;
      case StockChange::kMade:
        break;
    }
    journal_entry(run_, {"STAN", std::to_string(row.n)});
  }

  // The final rounding, or the header taken back when no line stands; the journal ended.
  void end_document() {
    if (standing_ == 0) {
      if (recount_totals(headers_, header_, lines_, from_, j_.number, RecountEnd::kFinal)) {
        journal_entry(run_, {"NAGLOWEK-"});
      } else {
        ++run_.unsettled_sales;  // the next start finds the header without lines and drops it
      }
      log_.add(" nie zapisano dowodu " + document() + named_in_text(run_.named_in));
    } else {
      if (!round_totals(ctx_, header_)) {
        log_.add(cp852(" nie zaokrąglono sum dowodu ") + document());
      }
      journal_entry(run_, {"ZAOKR"});
      write_posted_marker(ctx_.fs, j_.register_number, j_.stamp, document());
      log_.add(finished_text(document(), appended_));
    }
    end_posting_journal(run_, j_.stamp);
  }

  Context& ctx_;
  ActivityLog& log_;
  const PostingJournal& j_;
  const uint32_t header_;
  Table& headers_;
  Table& lines_;
  PostingRun run_;
  NamedSales named_;
  std::vector<std::string> row_lines_;  // the sales line of row n at n - 1
  std::vector<int64_t> lines_at_;       // each row's standing line (standing_line)
  // The first line record the document can have: its lines follow the count noted before the
  // first of them.
  uint32_t from_ = UINT32_MAX;
  int standing_ = 0, appended_ = 0;
};

}  // namespace

std::string document_lines_text(int n) {
  const int ones = n % 10, tens = n % 100;
  const char* word = n == 1                                               ? "pozycja"
                     : ones >= 2 && ones <= 4 && (tens < 12 || tens > 14) ? "pozycje"
                                                                          : "pozycji";
  return std::to_string(n) + " " + word;
}

bool resume_posting(Context& ctx, ActivityLog& log, const PostingJournal& j,
                    std::string_view text) {
  Routine routine(ctx, "DOKONCZ_SD");
  StartDatabase database(ctx, j.register_number);
  if (!database.ready()) return false;
  if (!j.number.empty()) {
    // A number was taken: its document is in the journal's period.
    if (j.period != ctx.HH) return false;
    Table* headers = ctx.areas.area(kAreaDowod);
    if (const uint32_t header = standing_header(*headers, j)) {
      return DocumentResume(ctx, log, j, header).finish(text);
    }
    if (any_line_stands(*ctx.areas.area(kAreaDow), j)) return false;
  }
  const std::vector<SalesFileLine> sales = unposted_sales(ctx.fs, j);
  if (sales.empty()) return write_settled_journal(ctx.fs, j.register_number, j.stamp);
  const int64_t date =
      j.document_date != 0 ? j.document_date : document_date(ctx.clock.today(), ctx.HH);
  return post_own_document(ctx, log, j.stamp, sales, date);
}

bool post_left_sales_file(Context& ctx, ActivityLog& log, const std::string& register_number,
                          const SalesFileStamp& stamp, int64_t readout_day) {
  Routine routine(ctx, "DOKONCZ_SD");
  std::string content;
  if (!ctx.fs.read_file(kSalesFile, &content)) return false;
  StartDatabase database(ctx, register_number);
  if (!database.ready()) return false;
  const int64_t day = readout_day != 0 ? readout_day : ctx.clock.today();
  return post_own_document(ctx, log, stamp, sales_file_lines(content), document_date(day, ctx.HH));
}

}  // namespace rd

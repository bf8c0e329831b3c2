// Finding and reporting, at start-up, a posting that a stop of the program left unfinished.
#include "posting/posting_recovery.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>

#include "exchange/activity_log.h"
#include "exchange/error_log.h"
#include "exchange/exchange_files.h"
#include "exchange/readout_archive.h"
#include "exchange/sales_file_lines.h"
#include "exchange/sales_file_stamp.h"
#include "platform/cp852.h"
#include "platform/text.h"
#include "posting/posting_journal.h"
#include "posting/posting_notes.h"
#include "posting/rounding.h"
#include "posting/sales_document.h"
#include "posting/sales_line.h"
#include "posting/side_copy.h"
#include "tables/dbf_table.h"
#include "tables/work_areas.h"

namespace rd {
namespace {

using tables::Table;

using platform::trim;

std::string quantity_text(double q) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.3f", q);
  return buf;
}

std::string lp_text(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%3d", n);
  return buf;
}

// The sales lines the stopped run named in the error log or the side copy, each to be taken
// once: a line sold twice is named twice. Its ZGL entries confirm them; a stop between a naming
// and its entry leaves the record in the error log after the size the journal noted at the
// start, so a line counts as many times as the larger of the two says (every record there since
// the run began is the run's own: one posting runs at a time and the start-up reports after it).
class Named {
 public:
  Named(Context& ctx, const PostingJournal& j) {
    for (const std::string& line : j.named) ++count_[line];
    std::string log;
    if (j.error_log_size < 0 || !ctx.fs.read_file(kErrorLogFile, &log) ||
        log.size() < static_cast<uint64_t>(j.error_log_size)) {
      return;  // an older journal, no log, or a log erased since: the entries alone
    }
    std::map<std::string, int> in_log;
    for (NamedSale& sale :
         sales_named_in(std::string_view(log).substr(static_cast<size_t>(j.error_log_size)))) {
      ++in_log[std::move(sale.line)];
    }
    for (const auto& [line, n] : in_log) count_[line] = std::max(count_[line], n);
  }
  bool take(const std::string& line) {
    auto it = count_.find(line);
    if (it == count_.end() || it->second == 0) return false;
    --it->second;
    return true;
  }

 private:
  std::map<std::string, int> count_;
};

// The sales of the journal that are in no row: lines refused while reading (unknown articles,
// numbers too wide) whose naming was not confirmed. Lines that are no sale are left out.
std::vector<std::string> refused_while_reading(const PostingJournal& j) {
  std::map<std::string, int> in_rows;
  for (const auto& r : j.rows) ++in_rows[r.sales_line];
  std::vector<std::string> out;
  for (const std::string& line : j.sales) {
    auto it = in_rows.find(line);
    if (it != in_rows.end() && it->second > 0) {
      --it->second;
    } else if (parse_sales_line(line)) {
      out.push_back(line);
    }
  }
  return out;
}

// A document table of the journal's period, shared, with those of its index files that exist;
// null when it is missing or does not open.
std::unique_ptr<Table> open_period_table(Context& ctx, const std::string& period, const char* name,
                                         std::initializer_list<const char*> indexes) {
  const std::string path = period + "\\" + name;
  if (period.empty() || !ctx.fs.exists(tables::with_extension(path, ".dbf"))) return nullptr;
  std::unique_ptr<Table> table = tables::open_table(ctx.table_env, path, "", false);
  for (const char* index : indexes) {
    const std::string index_path = period + "\\" + index;
    if (table && ctx.fs.exists(tables::with_extension(index_path, ".ntx"))) {
      table->open_index(index_path);
    }
  }
  if (table) table->set_order(0);
  return table;
}

// A record the stopped run appended: its keys are put into the indexes that lack them (the stop
// fell between the record's write and its index update).
void complete_keys(Table* table, uint32_t record) {
  if (table && table->go_to(record)) table->add_missing_keys();
}

// The error-log records of one report, written in one piece at the end.
class Report {
 public:
  explicit Report(Context& ctx) : ctx_(ctx), now_(ctx.clock.now()) {}
  void note(std::string_view title, std::string_view text) {
    records_ += posting_note_record(title, text, now_.seconds, now_.day);
  }
  // A sales line that is in no document.
  void not_posted(std::string_view sales_line) {
    records_ += error_log_record(sales_line, now_.seconds, now_.day);
  }
  bool empty() const { return records_.empty(); }
  // The records after `head` (a note that must come first) at the end of the error log.
  void write(std::string_view title, std::string_view text) {
    std::string all = posting_note_record(title, text, now_.seconds, now_.day) + records_;
    auto file = ctx_.fs.open(kErrorLogFile, platform::OpenMode::Append, platform::Share::None);
    if (file) file->append(all.data(), all.size());
  }

 private:
  Context& ctx_;
  platform::Stamp now_;  // one reading for every record of the report
  std::string records_;
};

bool is_document(Table& t, const std::string& number) {
  return !t.deleted() && t.get_string("RD") == kSalesDocumentKind && t.get_string("NRD") == number;
}

// The header of the document appended after record `before`; 0 when there is none.
uint32_t find_header(Table* headers, uint32_t before, const std::string& number) {
  if (!headers) return 0;
  const uint32_t count = headers->record_count();
  for (uint32_t r = before + 1; r <= count; ++r) {
    if (headers->go_to(r) && is_document(*headers, number)) return r;
  }
  return 0;
}

// The line n of the document appended after record `before`; 0 when there is none.
uint32_t find_line(Table* lines, uint32_t before, const std::string& number, int n) {
  if (!lines) return 0;
  const uint32_t count = lines->record_count();
  for (uint32_t r = before + 1; r <= count; ++r) {
    if (lines->go_to(r) && is_document(*lines, number) && lines->get_string("LP") == lp_text(n)) {
      return r;
    }
  }
  return 0;
}

// Whether line record `record` holds the row's article and quantity (written after the key
// fields, so a record cut short before them lacks them).
bool line_holds_row(Table& lines, uint32_t record, const PostingJournal::Row& row) {
  return lines.go_to(record) && trim(lines.get_string("MAG")) == trim(row.mag) &&
         trim(lines.get_string("INDEKS")) == trim(row.indeks) &&
         std::fabs(lines.get_number("ILOSC") - row.quantity) < 0.0005;
}

// The totals of header `header` made again from the document's live lines from record `from` on,
// so that they count exactly the lines that stand (a stop may fall between a line's append and
// its share of the totals). False when the header cannot be locked or written.
bool recount_totals(Table& headers, uint32_t header, Table& lines, uint32_t from,
                    const std::string& number) {
  double wartosc0 = 0, vat = 0, netto = 0, kwota = 0;
  int live = 0;
  const uint32_t count = lines.record_count();
  for (uint32_t r = from; r <= count; ++r) {
    if (!lines.go_to(r) || !is_document(lines, number)) continue;
    ++live;
    const double value = lines.get_number("WARTOSC"), tax = lines.get_number("PODATEK");
    wartosc0 += NEWROUND(lines.get_number("ILOSC") * lines.get_number("CENA0"), 2);
    vat += tax;
    netto += value - tax;
    kwota += value;
  }
  if (!headers.go_to(header) || !headers.lock_record()) return false;
  if (live == 0) {
    // A header without lines is no document: marked deleted.
    const bool dropped = headers.delete_record();
    headers.unlock();
    return dropped;
  }
  bool ok = headers.replace("WARTOSC0", tables::Value::N(wartosc0)) &&
            headers.replace("VAT", tables::Value::N(NEWROUND(vat, 2))) &&
            headers.replace("NETTO", tables::Value::N(NEWROUND(netto, 2)));
  if (headers.has_field("KWOTA")) ok = headers.replace("KWOTA", tables::Value::N(kwota)) && ok;
  headers.unlock();
  return ok;
}

void report_sales_only(Context& ctx, const PostingJournal& j) {
  std::vector<std::string> lines;
  if (j.read_done) {
    for (const auto& r : j.rows) lines.push_back(r.sales_line);
    for (std::string& line : refused_while_reading(j)) lines.push_back(std::move(line));
  } else {
    lines = j.sales;
  }
  Named named(ctx, j);
  Report report(ctx);
  for (const std::string& line : lines) {
    if (!named.take(line)) report.not_posted(line);
  }
  if (report.empty()) return;  // nothing was sold, or all of it was named at the time
  report.write(cp852("Przerwane wgrywanie sprzedaży kasy ") + j.register_number,
               cp852("dowód nie został zapisany - sprzedaż poniżej"));
  log_activity(ctx, cp852(" przerwane wgrywanie sprzedaży kasy ") + j.register_number +
                        cp852(" - sprzedaż w 5471ERRO.TXT"));
}

void report_document(Context& ctx, const PostingJournal& j) {
  if (j.header_record == 0) {
    report_sales_only(ctx, j);  // no header: the lines not named at the time are reported
    return;
  }
  const std::string document = std::string(kSalesDocumentKind) + trim(j.number);
  std::unique_ptr<Table> headers = open_period_table(ctx, j.period, "dowod", {"dowod1", "dowod2"});
  std::unique_ptr<Table> lines = open_period_table(ctx, j.period, "dow", {"dow1", "dow2", "dow3"});
  Report report(ctx);

  int64_t header = j.header_record;
  if (header < 0 && j.header_started) {
    header = find_header(headers.get(), j.headers_before, j.number);
    if (header > 0) complete_keys(headers.get(), static_cast<uint32_t>(header));
  }
  Named named(ctx, j);
  for (const std::string& line : refused_while_reading(j)) {
    if (!named.take(line)) report.not_posted(line);
  }
  if (header <= 0) {
    for (const auto& r : j.rows) {
      if (!named.take(r.sales_line)) report.not_posted(r.sales_line);
    }
    report.write(cp852("Dowód ") + document + cp852(" nie został zapisany (przerwany zapis)"),
                 "kasa " + j.register_number + cp852(": sprzedaż poniżej"));
    log_activity(ctx,
                 cp852(" dowód ") + document + cp852(" nie zapisany - sprzedaż w 5471ERRO.TXT"));
    return;
  }

  int written = 0, missing = 0, unconfirmed = 0;
  for (const auto& row : j.rows) {
    int64_t record = row.line_record;
    // A line confirmed by the journal counts only while it stands (a line taken back because
    // the totals could not count it is marked deleted before its LINIA- entry).
    if (record > 0 && lines &&
        !(lines->go_to(static_cast<uint32_t>(record)) && is_document(*lines, j.number))) {
      record = 0;
    }
    if (record > 0 && row.stock_done) {
      ++written;
      continue;
    }
    if (record == 0 || (record < 0 && !row.line_started)) {
      if (!named.take(row.sales_line)) {  // not appended and not named at the time
        report.not_posted(row.sales_line);
        ++missing;
      }
      continue;
    }
    if (record < 0 && row.line_started) {
      record = find_line(lines.get(), row.lines_before, j.number, row.n);
      if (record > 0) complete_keys(lines.get(), static_cast<uint32_t>(record));
      if (record > 0 && !line_holds_row(*lines, static_cast<uint32_t>(record), row)) {
        report.note(cp852("Niepełny wiersz dowodu ") + document + " poz. " + std::to_string(row.n),
                    "rekord nr " + std::to_string(record) +
                        cp852(" pliku DOW - do poprawienia lub usunięcia"));
        record = 0;
      }
    }
    if (record <= 0) {
      if (!named.take(row.sales_line)) report.not_posted(row.sales_line);
      ++missing;
      continue;
    }
    ++written;
    ++unconfirmed;
    if (!row.totals_done) {
      report.note(cp852("Nie potwierdzono sum dowodu ") + document, row.sales_line);
    }
    report.note(
        cp852("Nie potwierdzono zdjęcia ze stanu ") + document,
        "MAG " + row.mag + " INDEKS " + row.indeks + " ILOSC " + quantity_text(row.quantity));
  }
  // The totals made again from the lines that stand: a stop (or a full disk) may have come
  // between a line and its share of the totals.
  uint32_t from = 0;  // the document's lines follow the count noted before its first line
  bool unconfirmed_totals = !j.rounded;
  for (const auto& row : j.rows) {
    if (row.line_started && from == 0) from = row.lines_before + 1;
    if (row.line_started && !row.totals_done) unconfirmed_totals = true;
  }
  const bool recounted = headers && lines &&
                         recount_totals(*headers, static_cast<uint32_t>(header), *lines,
                                        from == 0 ? 1 : from, j.number);
  if (unconfirmed_totals) {
    if (recounted) {
      report.note("Sumy dowodu " + document + cp852(" przeliczone z pozycji"),
                  cp852("KWOTA, NETTO, VAT i WARTOSC0 obejmują zapisane pozycje"));
    } else {
      report.note("Sumy dowodu " + document + " do sprawdzenia",
                  cp852("nie można ich przeliczyć z pozycji"));
    }
  }
  if (report.empty()) return;
  report.write(cp852("Dowód ") + document + cp852(" niekompletny (przerwany zapis)"),
               "kasa " + j.register_number + ": zapisano " + std::to_string(written) + " z " +
                   std::to_string(j.rows.size()) + " pozycji, brak " + std::to_string(missing) +
                   ", do sprawdzenia " + std::to_string(unconfirmed));
  log_activity(ctx, cp852(" dowód ") + document + cp852(" niekompletny - sprawdź 5471ERRO.TXT"));
}

// Every line of the sales file, which no posting run started on, into the error log; under a
// journal of the file, so that a stop before it is settled names no line twice.
void report_unposted_sales_file(Context& ctx, const std::string& register_number,
                                const SalesFileStamp& stamp) {
  std::string content;
  if (!ctx.fs.read_file(kSalesFile, &content)) return;
  // Handed over by a readout that the stop cut short: kept in the archive like any other.
  archive_left_sales_file(ctx);
  write_naming_journal(ctx.fs, register_number, stamp, content);
  Report report(ctx);
  for (const SalesFileLine& line : sales_file_lines(content)) report.not_posted(line.text);
  if (report.empty()) return;
  report.write(cp852("Nie wgrano sprzedaży z pliku DATA_OUT.TXT"),
               cp852("program przerwany po odczycie z kasy - sprzedaż poniżej"));
  log_activity(ctx, cp852(" nie wgrano sprzedaży z DATA_OUT.TXT - sprzedaż w 5471ERRO.TXT"));
}

}  // namespace

void report_interrupted_posting(Context& ctx) {
  Routine routine(ctx, "SPRAWDZ_SD");
  report_side_copy(ctx);
  std::string text;
  std::optional<PostingJournal> journal;
  if (ctx.fs.exists(kPostingJournal) && ctx.fs.read_file(kPostingJournal, &text)) {
    journal = parse_posting_journal(text);
  }
  const SalesFileStamp sales = stamp_of(ctx.fs, kSalesFile);
  if (!journal) {
    // No journal (yet): the sales file there was left before this system kept one, and the
    // first readout starts it (note_sales_file_before_readout). One that is not a journal is
    // kept aside.
    if (ctx.fs.exists(kPostingJournal)) {
      ctx.fs.remove(kPostingJournalAside);
      ctx.fs.rename(kPostingJournal, kPostingJournalAside);
    }
    return;
  }
  if (!journal->finished) {
    if (journal->read_done && !journal->number.empty()) {
      report_document(ctx, *journal);
    } else {
      report_sales_only(ctx, *journal);
    }
    ctx.fs.remove(kPostingJournalAside);
    ctx.fs.rename(kPostingJournal, kPostingJournalAside);
    write_settled_journal(ctx.fs, journal->register_number, journal->stamp);
  }
  if (sales.exists() && sales.size > 0 && !(sales == journal->stamp)) {
    report_unposted_sales_file(ctx, journal->register_number, sales);
    write_settled_journal(ctx.fs, journal->register_number, sales);
  }
}

void note_sales_file_before_readout(Context& ctx) {
  if (ctx.fs.exists(kPostingJournal)) return;
  write_settled_journal(ctx.fs, ctx.NR_KASY, stamp_of(ctx.fs, kSalesFile));
}

}  // namespace rd

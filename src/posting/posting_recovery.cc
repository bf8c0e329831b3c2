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

using platform::Decimal;
using tables::Table;

using platform::trim;

std::string quantity_text(const Decimal& q) { return q.fixed(3); }

// `value` as the table layer stores it in numeric field `name` of `t` (rounded to its decimals).
Decimal stored_in(Table& t, std::string_view name, const Decimal& value) {
  const int f = t.field_index(name);
  return f < 0 ? value : value.rounded(t.fields()[static_cast<size_t>(f)].decimals);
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
  Named(platform::FileSystem& fs, const PostingJournal& j) {
    for (const std::string& line : j.named) ++count_[line];
    std::string log;
    if (j.error_log_size < 0 || !fs.read_file(kErrorLogFile, &log) ||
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
// numbers too wide, lines that look like a sale but cannot be read) whose naming was not
// confirmed. Lines that are no sale are left out.
std::vector<std::string> refused_while_reading(const PostingJournal& j) {
  std::map<std::string, int> in_rows;
  for (const auto& r : j.rows) ++in_rows[r.sales_line];
  std::vector<std::string> out;
  for (const std::string& line : j.sales) {
    auto it = in_rows.find(line);
    if (it != in_rows.end() && it->second > 0) {
      --it->second;
    } else if (parse_sales_line(line) || unreadable_sales_line(line)) {
      out.push_back(line);
    }
  }
  return out;
}

// A document table of the journal's period, shared, with those of its index files that exist;
// null when it is missing or does not open.
std::unique_ptr<Table> open_period_table(platform::FileSystem& fs, tables::TableEnv& env,
                                         const std::string& period, const char* name,
                                         std::initializer_list<const char*> indexes) {
  const std::string path = period + "\\" + name;
  if (period.empty() || !fs.exists(tables::with_extension(path, ".dbf"))) return nullptr;
  std::unique_ptr<Table> table = tables::open_table(env, path, "", false);
  for (const char* index : indexes) {
    const std::string index_path = period + "\\" + index;
    if (table && fs.exists(tables::with_extension(index_path, ".ntx"))) {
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
  Report(platform::FileSystem& fs, platform::Clock& clock) : fs_(fs), now_(clock.now()) {}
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
    auto file = fs_.open(kErrorLogFile, platform::OpenMode::Append, platform::Share::None);
    if (file) file->append(all.data(), all.size());
  }

 private:
  platform::FileSystem& fs_;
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
         lines.get_number("ILOSC").rounded(3) == row.quantity.rounded(3);
}

// The totals of header `header` made again from the document's live lines from record `from` on,
// so that they count exactly the lines that stand (a stop may fall between a line's append and
// its share of the totals). Each running total is rounded to its field's decimals after every
// line, as the posting stores it line by line, so a recounted document holds what the same
// document posted without a stop holds. False when the header cannot be locked or written.
bool recount_totals(Table& headers, uint32_t header, Table& lines, uint32_t from,
                    const std::string& number) {
  Decimal wartosc0, vat, netto, kwota;
  int live = 0;
  const uint32_t count = lines.record_count();
  for (uint32_t r = from; r <= count; ++r) {
    if (!lines.go_to(r) || !is_document(lines, number)) continue;
    ++live;
    const Decimal value = lines.get_number("WARTOSC"), tax = lines.get_number("PODATEK");
    wartosc0 =
        stored_in(headers, "WARTOSC0",
                  wartosc0 + NEWROUND(lines.get_number("ILOSC") * lines.get_number("CENA0"), 2));
    vat = stored_in(headers, "VAT", vat + tax);
    netto = stored_in(headers, "NETTO", netto + value - tax);
    kwota = stored_in(headers, "KWOTA", kwota + value);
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

// A stopped run that wrote no document: the sales of the journal not named at the time.
void report_sales_only(platform::FileSystem& fs, platform::Clock& clock, ActivityLog& log,
                       const PostingJournal& j) {
  std::vector<std::string> lines;
  if (j.read_done) {
    for (const auto& r : j.rows) lines.push_back(r.sales_line);
    for (std::string& line : refused_while_reading(j)) lines.push_back(std::move(line));
  } else {
    lines = j.sales;
  }
  Named named(fs, j);
  Report report(fs, clock);
  for (const std::string& line : lines) {
    if (!named.take(line)) report.not_posted(line);
  }
  if (report.empty()) return;  // nothing was sold, or all of it was named at the time
  report.write(cp852("Przerwane wgrywanie sprzedaży kasy ") + j.register_number,
               cp852("dowód nie został zapisany - sprzedaż poniżej"));
  log.add(cp852(" przerwane wgrywanie sprzedaży kasy ") + j.register_number +
          cp852(" - sprzedaż w 5471ERRO.TXT"));
}

// The report on the document of a stopped run that had begun its header: the journal's rows
// compared with the document tables of the journal's period, step by step (report_document).
class DocumentReport {
 public:
  // Opens the period's document tables and looks for the header, completing its index keys when
  // the stop fell before them.
  DocumentReport(platform::FileSystem& fs, platform::Clock& clock, tables::TableEnv& env,
                 const PostingJournal& j)
      : j_(j),
        document_(std::string(kSalesDocumentKind) + trim(j.number)),
        headers_(open_period_table(fs, env, j.period, "dowod", {"dowod1", "dowod2"})),
        lines_(open_period_table(fs, env, j.period, "dow", {"dow1", "dow2", "dow3"})),
        report_(fs, clock),
        header_(locate_header()),
        named_(fs, j) {}

  bool header_found() const { return header_ > 0; }

  // The lines refused while reading that were not named at the time.
  void name_refused_lines() {
    for (const std::string& line : refused_while_reading(j_)) {
      if (!named_.take(line)) report_.not_posted(line);
    }
  }

  // No header stands: every row not named at the time is reported, the document as not written.
  void report_unwritten(ActivityLog& log) {
    for (const auto& r : j_.rows) {
      if (!named_.take(r.sales_line)) report_.not_posted(r.sales_line);
    }
    report_.write(cp852("Dowód ") + document_ + cp852(" nie został zapisany (przerwany zapis)"),
                  "kasa " + j_.register_number + cp852(": sprzedaż poniżej"));
    log.add(cp852(" dowód ") + document_ + cp852(" nie zapisany - sprzedaż w 5471ERRO.TXT"));
  }

  // Every row of the journal against the line table.
  void check_rows() {
    for (const auto& row : j_.rows) check_row(row);
  }

  // The totals made again from the lines that stand: a stop (or a full disk) may have come
  // between a line and its share of the totals.
  void recount() {
    uint32_t from = 0;  // the document's lines follow the count noted before its first line
    bool unconfirmed_totals = !j_.rounded;
    for (const auto& row : j_.rows) {
      if (row.line_started && from == 0) from = row.lines_before + 1;
      if (row.line_started && !row.totals_done) unconfirmed_totals = true;
    }
    const bool recounted = headers_ && lines_ &&
                           recount_totals(*headers_, static_cast<uint32_t>(header_), *lines_,
                                          from == 0 ? 1 : from, j_.number);
    if (!unconfirmed_totals) return;
    if (recounted) {
      report_.note("Sumy dowodu " + document_ + cp852(" przeliczone z pozycji"),
                   cp852("KWOTA, NETTO, VAT i WARTOSC0 obejmują zapisane pozycje"));
    } else {
      report_.note("Sumy dowodu " + document_ + " do sprawdzenia",
                   cp852("nie można ich przeliczyć z pozycji"));
    }
  }

  // The report into the error log and its line into the activity log, when there is anything to
  // report.
  void write(ActivityLog& log) {
    if (report_.empty()) return;
    report_.write(cp852("Dowód ") + document_ + cp852(" niekompletny (przerwany zapis)"),
                  "kasa " + j_.register_number + ": zapisano " + std::to_string(written_) + " z " +
                      std::to_string(j_.rows.size()) + " pozycji, brak " +
                      std::to_string(missing_) + ", do sprawdzenia " +
                      std::to_string(unconfirmed_));
    log.add(cp852(" dowód ") + document_ + cp852(" niekompletny - sprawdź 5471ERRO.TXT"));
  }

 private:
  // The header's record: as the journal confirms it, or found after the count noted before its
  // append (its index keys completed); 0 or less when there is none.
  int64_t locate_header() {
    int64_t header = j_.header_record;
    if (header < 0 && j_.header_started) {
      header = find_header(headers_.get(), j_.headers_before, j_.number);
      if (header > 0) complete_keys(headers_.get(), static_cast<uint32_t>(header));
    }
    return header;
  }

  // The line record the journal confirms for `row` (LINIA+: record; LINIA-: 0; -1: neither). A
  // confirmed line counts only while it stands (a line taken back because the totals could not
  // count it is marked deleted before its LINIA- entry): 0 when it does not.
  int64_t confirmed_line(const PostingJournal::Row& row) {
    const int64_t record = row.line_record;
    if (record > 0 && lines_ &&
        !(lines_->go_to(static_cast<uint32_t>(record)) && is_document(*lines_, j_.number))) {
      return 0;
    }
    return record;
  }

  // The line of a row begun but not confirmed, searched after the count noted before it (its
  // index keys completed); 0 when there is none, or when it was cut short before the row's
  // article and quantity (noted).
  int64_t started_line(const PostingJournal::Row& row) {
    const int64_t record = find_line(lines_.get(), row.lines_before, j_.number, row.n);
    if (record <= 0) return record;
    complete_keys(lines_.get(), static_cast<uint32_t>(record));
    if (line_holds_row(*lines_, static_cast<uint32_t>(record), row)) return record;
    report_.note(
        cp852("Niepełny wiersz dowodu ") + document_ + " poz. " + std::to_string(row.n),
        "rekord nr " + std::to_string(record) + cp852(" pliku DOW - do poprawienia lub usunięcia"));
    return 0;
  }

  void check_row(const PostingJournal::Row& row) {
    int64_t record = confirmed_line(row);
    if (record > 0 && row.stock_done) {
      ++written_;
      return;
    }
    if (record == 0 || (record < 0 && !row.line_started)) {
      if (!named_.take(row.sales_line)) {  // not appended and not named at the time
        report_.not_posted(row.sales_line);
        ++missing_;
      }
      return;
    }
    if (record < 0) record = started_line(row);
    if (record <= 0) {
      if (!named_.take(row.sales_line)) report_.not_posted(row.sales_line);
      ++missing_;
      return;
    }
    ++written_;
    ++unconfirmed_;
    if (!row.totals_done) {
      report_.note(cp852("Nie potwierdzono sum dowodu ") + document_, row.sales_line);
    }
    report_.note(
        cp852("Nie potwierdzono zdjęcia ze stanu ") + document_,
        "MAG " + row.mag + " INDEKS " + row.indeks + " ILOSC " + quantity_text(row.quantity));
  }

  const PostingJournal& j_;
  const std::string document_;  // "SD 124"
  std::unique_ptr<Table> headers_, lines_;
  Report report_;
  const int64_t header_;  // after the tables and the report: set up in this order
  Named named_;
  int written_ = 0, missing_ = 0, unconfirmed_ = 0;
};

// A stopped run that had taken its document's number: what of the document stands, reported.
void report_document(platform::FileSystem& fs, platform::Clock& clock, tables::TableEnv& env,
                     ActivityLog& log, const PostingJournal& j) {
  if (j.header_record == 0) {
    report_sales_only(fs, clock, log, j);  // no header: the lines not named at the time
    return;
  }
  DocumentReport report(fs, clock, env, j);
  report.name_refused_lines();
  if (!report.header_found()) {
    report.report_unwritten(log);
    return;
  }
  report.check_rows();
  report.recount();
  report.write(log);
}

// Every line of the sales file, which no posting run started on, into the error log; under a
// journal of the file, so that a stop before it is settled names no line twice.
void report_unposted_sales_file(Context& ctx, ActivityLog& log, const std::string& register_number,
                                const SalesFileStamp& stamp) {
  std::string content;
  if (!ctx.fs.read_file(kSalesFile, &content)) return;
  // Handed over by a readout that the stop cut short: kept in the archive like any other.
  archive_left_sales_file(ctx.fs, ctx.clock, log);
  write_naming_journal(ctx.fs, register_number, stamp, content);
  Report report(ctx.fs, ctx.clock);
  for (const SalesFileLine& line : sales_file_lines(content)) report.not_posted(line.text);
  if (report.empty()) return;
  report.write(cp852("Nie wgrano sprzedaży z pliku DATA_OUT.TXT"),
               cp852("program przerwany po odczycie z kasy - sprzedaż poniżej"));
  log.add(cp852(" nie wgrano sprzedaży z DATA_OUT.TXT - sprzedaż w 5471ERRO.TXT"));
}

}  // namespace

void report_interrupted_posting(Context& ctx, ActivityLog& log) {
  Routine routine(ctx, "SPRAWDZ_SD");
  report_side_copy(ctx.fs, ctx.clock, log);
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
      report_document(ctx.fs, ctx.clock, ctx.table_env, log, *journal);
    } else {
      report_sales_only(ctx.fs, ctx.clock, log, *journal);
    }
    ctx.fs.remove(kPostingJournalAside);
    ctx.fs.rename(kPostingJournal, kPostingJournalAside);
    write_settled_journal(ctx.fs, journal->register_number, journal->stamp);
  }
  if (sales.exists() && sales.size > 0 && !(sales == journal->stamp)) {
    report_unposted_sales_file(ctx, log, journal->register_number, sales);
    write_settled_journal(ctx.fs, journal->register_number, sales);
  }
}

void note_sales_file_before_readout(platform::FileSystem& fs, std::string_view register_number) {
  if (fs.exists(kPostingJournal)) return;
  write_settled_journal(fs, register_number, stamp_of(fs, kSalesFile));
}

}  // namespace rd

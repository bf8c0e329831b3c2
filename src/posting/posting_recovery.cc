// Finishing at start-up what a stop of the program left unfinished in the sales posting, and
// reporting what the start cannot finish.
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
#include "posting/journal_check.h"
#include "posting/posting_journal.h"
#include "posting/posting_notes.h"
#include "posting/posting_resume.h"
#include "posting/sales_document.h"
#include "posting/side_copy.h"
#include "tables/dbf_table.h"

namespace rd {
namespace {

using platform::Decimal;
using tables::Table;

using platform::trim;

std::string quantity_text(const Decimal& q) { return q.fixed(3); }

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
    sales_.emplace_back(sales_line);
  }
  bool empty() const { return records_.empty(); }
  // The records after a note (`title`, `text`, which must come first) at the end of the error
  // log, whole or not at all; when the log cannot take them, the sales go into the side copy.
  // Where the sales went.
  NamedIn write(ActivityLog& log, std::string_view title, std::string_view text) {
    std::string all = posting_note_record(title, text, now_.seconds, now_.day) + records_;
    return name_in_error_log(fs_, log, all, sales_);
  }

 private:
  platform::FileSystem& fs_;
  platform::Stamp now_;  // one reading for every record of the report
  std::string records_;
  std::vector<std::string> sales_;  // the sales lines the records name
};

// A stopped run that wrote no document: the sales of the journal not named at the time.
bool report_sales_only(platform::FileSystem& fs, platform::Clock& clock, ActivityLog& log,
                       const PostingJournal& j) {
  std::vector<std::string> lines;
  if (j.read_done) {
    for (const auto& r : j.rows) lines.push_back(r.sales_line);
    for (std::string& line : refused_while_reading(j)) lines.push_back(std::move(line));
  } else {
    lines = j.sales;
  }
  NamedSales named(fs, j);
  Report report(fs, clock);
  for (const std::string& line : lines) {
    if (!named.take(line)) report.not_posted(line);
  }
  if (report.empty()) return true;  // nothing was sold, or all of it was named at the time
  const NamedIn where =
      report.write(log, cp852("Przerwane wgrywanie sprzedaży kasy ") + j.register_number,
                   cp852("dowód nie został zapisany - sprzedaż poniżej"));
  log.add(cp852(" przerwane wgrywanie sprzedaży kasy ") + j.register_number + named_in_text(where));
  return where != NamedIn::kNowhere;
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
  bool report_unwritten(ActivityLog& log) {
    for (const auto& r : j_.rows) {
      if (!named_.take(r.sales_line)) report_.not_posted(r.sales_line);
    }
    const NamedIn where = report_.write(
        log, cp852("Dowód ") + document_ + cp852(" nie został zapisany (przerwany zapis)"),
        "kasa " + j_.register_number + cp852(": sprzedaż poniżej"));
    log.add(cp852(" dowód ") + document_ + cp852(" nie zapisany") + named_in_text(where));
    return where != NamedIn::kNowhere;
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
                                          from == 0 ? 1 : from, j_.number, RecountEnd::kFinal);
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
  bool write(ActivityLog& log) {
    if (report_.empty()) return true;
    const NamedIn where = report_.write(
        log, cp852("Dowód ") + document_ + cp852(" niekompletny (przerwany zapis)"),
        "kasa " + j_.register_number + ": zapisano " + std::to_string(written_) + " z " +
            std::to_string(j_.rows.size()) + " pozycji, brak " + std::to_string(missing_) +
            ", do sprawdzenia " + std::to_string(unconfirmed_));
    log.add(
        cp852(" dowód ") + document_ + cp852(" niekompletny") +
        (where == NamedIn::kErrorLog ? cp852(" - sprawdź 5471ERRO.TXT") : named_in_text(where)));
    return where != NamedIn::kNowhere;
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
  NamedSales named_;
  int written_ = 0, missing_ = 0, unconfirmed_ = 0;
};

// A stopped run that had taken its document's number: what of the document stands, reported.
bool report_document(platform::FileSystem& fs, platform::Clock& clock, tables::TableEnv& env,
                     ActivityLog& log, const PostingJournal& j) {
  if (j.header_record == 0) {
    return report_sales_only(fs, clock, log, j);  // no header: the lines not named at the time
  }
  DocumentReport report(fs, clock, env, j);
  report.name_refused_lines();
  if (!report.header_found()) {
    return report.report_unwritten(log);
  }
  report.check_rows();
  report.recount();
  return report.write(log);
}

// Every line of the sales file, which no posting run started on, into the error log; under a
// journal of the file, so that a stop before it is settled names no line twice.
bool report_unposted_sales_file(Context& ctx, ActivityLog& log, const std::string& register_number,
                                const SalesFileStamp& stamp) {
  std::string content;
  if (!ctx.fs.read_file(kSalesFile, &content)) return true;
  // Handed over by a readout that the stop cut short: kept in the archive like any other.
  archive_left_sales_file(ctx.fs, ctx.clock, log);
  write_naming_journal(ctx.fs, register_number, stamp, content);
  Report report(ctx.fs, ctx.clock);
  for (const SalesFileLine& line : sales_file_lines(content)) report.not_posted(line.text);
  if (report.empty()) return true;
  const NamedIn where =
      report.write(log, cp852("Nie wgrano sprzedaży z pliku DATA_OUT.TXT"),
                   cp852("program przerwany po odczycie z kasy - sprzedaż poniżej"));
  log.add(cp852(" nie wgrano sprzedaży z DATA_OUT.TXT") + named_in_text(where));
  return where != NamedIn::kNowhere;
}

// A readout journal left unsettled: what the driver wrote is handed over, archived and posted
// (named when the start cannot post it); then the journal is settled.
void finish_readout(Context& ctx, ActivityLog& log, const PostingJournal& j) {
  const SalesFileStamp now = stamp_of(ctx.fs, kSalesFile);
  if (handed_over_untaken(ctx.fs, j, now)) {
    const int64_t day = archive_file_day(archive_left_sales_file(ctx.fs, ctx.clock, log));
    if (now.size > 0 && post_left_sales_file(ctx, log, j.register_number, now, day)) return;
    // Sales written nowhere keep the journal unsettled: the next start reports them.
    if (!report_unposted_sales_file(ctx, log, j.register_number, now)) return;
  }
  write_settled_journal(ctx.fs, j.register_number, now);
}

// The run of an unfinished posting journal (its text `text`): finished, or where the start
// cannot finish it, reported; a naming journal's lines not yet named are named.
void finish_run(Context& ctx, ActivityLog& log, const PostingJournal& j, std::string_view text) {
  if (!j.naming && resume_posting(ctx, log, j, text)) return;
  bool reported = false;
  if (!j.naming && j.read_done && !j.number.empty()) {
    reported = report_document(ctx.fs, ctx.clock, ctx.table_env, log, j);
  } else {
    reported = report_sales_only(ctx.fs, ctx.clock, log, j);
  }
  // Sales written nowhere keep the journal unsettled: the next start reports them.
  if (!reported) return;
  ctx.fs.remove(kPostingJournalAside);
  ctx.fs.rename(kPostingJournal, kPostingJournalAside);
  write_settled_journal(ctx.fs, j.register_number, j.stamp);
}

}  // namespace

void finish_interrupted_posting(Context& ctx, ActivityLog& log) {
  Routine routine(ctx, "SPRAWDZ_SD");
  report_side_copy(ctx.fs, ctx.clock, log);
  std::string text;
  std::optional<PostingJournal> journal;
  if (ctx.fs.exists(kPostingJournal) && ctx.fs.read_file(kPostingJournal, &text)) {
    journal = parse_posting_journal(text);
  }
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
  // A finished journal: every readout since was settled, whatever the sales file's times say.
  if (journal->finished) return;
  if (journal->readout_before) {
    finish_readout(ctx, log, *journal);
  } else {
    finish_run(ctx, log, *journal, text);
  }
}

bool note_sales_file_before_readout(platform::FileSystem& fs, std::string_view register_number) {
  return begin_readout_journal(fs, register_number, stamp_of(fs, kSalesFile));
}

void settle_readout(platform::FileSystem& fs, std::string_view register_number) {
  write_settled_journal(fs, register_number, stamp_of(fs, kSalesFile));
}

bool handed_over_untaken(platform::FileSystem& fs, const PostingJournal& j,
                         const SalesFileStamp& now) {
  const std::optional<SalesFileStamp> taken = read_posted_marker(fs, j.register_number);
  return now.exists() && j.readout_before && !(now == *j.readout_before) &&
         !(taken && *taken == now);
}

}  // namespace rd

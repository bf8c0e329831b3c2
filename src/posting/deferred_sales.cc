// Keeping sales aside while the document counter is held, and posting them at a later cycle.
#include "posting/deferred_sales.h"

#include <cstdlib>
#include <optional>

#include "exchange/activity_log.h"
#include "exchange/exchange_files.h"
#include "exchange/period_dates.h"
#include "exchange/readout_archive.h"
#include "exchange/sales_file_stamp.h"
#include "platform/console/screen.h"
#include "platform/cp852.h"
#include "posting/deferred_files.h"
#include "posting/deferred_stock.h"
#include "posting/posting_journal.h"
#include "posting/sales_document.h"

namespace rd {
namespace {

constexpr std::string_view kTag = "RD5471ODL";
constexpr std::string_view kExtension = ".sd";

int64_t number_of(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

std::optional<PostingJournal> read_journal(platform::FileSystem& fs) {
  std::string text;
  if (!fs.exists(kPostingJournal) || !fs.read_file(kPostingJournal, &text)) return std::nullopt;
  return parse_posting_journal(text);
}

std::optional<KeptSales> read_kept_sales(platform::FileSystem& fs, const std::string& name) {
  const std::optional<DeferredEntries> entries = read_deferred_file(fs, name, kTag);
  if (!entries) return std::nullopt;
  KeptSales kept;
  kept.file = name;
  kept.register_number = entry_value(*entries, "KASA");
  kept.period = entry_value(*entries, "OKRES");
  kept.document_date = number_of(entry_value(*entries, "DATA"));
  kept.readout_day = number_of(entry_value(*entries, "DZIEN"));
  kept.since = stamp_from_entry(entry_value(*entries, "OD"));
  kept.archive_file = entry_value(*entries, "ARCH");
  for (const DeferredEntry& e : *entries) {
    if (e.key == "S") kept.lines.push_back(e.value);
  }
  return kept;
}

bool write_kept_sales(platform::FileSystem& fs, const KeptSales& kept) {
  DeferredEntries entries = {{"KASA", kept.register_number},
                             {"OKRES", kept.period},
                             {"DATA", std::to_string(kept.document_date)},
                             {"DZIEN", std::to_string(kept.readout_day)},
                             {"OD", stamp_entry(kept.since)},
                             {"ARCH", kept.archive_file}};
  for (const std::string& line : kept.lines) entries.push_back({"S", line});
  return write_deferred_file(fs, kept.file, kTag, entries);
}

// The name of the next try of the kept file `name` ("<order>-<try>.sd"): the same order, so that
// it keeps its place among the register's waiting files.
std::string next_try(const std::string& name) {
  const size_t dash = name.rfind('-');
  const int tried = dash == std::string::npos ? 1 : std::atoi(name.c_str() + dash + 1);
  return name.substr(0, dash) + "-" + std::to_string(tried + 1) + std::string(kExtension);
}

// A fresh readout's sales as a new kept file (without its lines).
KeptSales first_keeping(PostingRun& run, const platform::Stamp& now) {
  Context& ctx = run.ctx;
  // The journal is this run's own, which names no kept file yet.
  const std::string order = new_deferred_order(ctx.fs, now, {});
  KeptSales kept;
  if (order.empty()) return kept;
  kept.file = order + "-1" + std::string(kExtension);
  kept.register_number = ctx.NR_KASY;
  kept.period = ctx.HH;
  kept.document_date = run.M_DATA;
  const int64_t archived = archive_file_day(run.archive_file);
  kept.readout_day = archived != 0 ? archived : now.day;
  kept.since = now;
  kept.archive_file = run.archive_file;
  return kept;
}

// The date the documents of `kept` get now: the readout's, unless the wholesale program has moved
// to another period since (then the readout's day in that period, as a readout would date it).
int64_t document_date_now(const KeptSales& kept, const std::string& period) {
  return kept.period == period ? kept.document_date : document_date(kept.readout_day, period);
}

// The sales file the journal names as handled last: a run of kept sales leaves it so, for the
// start-up's look at the sales file "DATA_OUT.TXT" (posting_recovery.h).
SalesFileStamp sales_file_handled_last(platform::FileSystem& fs) {
  const std::optional<PostingJournal> j = read_journal(fs);
  return j ? j->stamp : stamp_of(fs, kSalesFile);
}

std::string joined_lines(const std::vector<std::string>& lines) {
  std::string content;
  for (const std::string& line : lines) content.append(line).append(kCrLf);
  return content;
}

// Lets the run's journal file go when the run is left, by an error that ends the program too.
struct JournalClose {
  PostingRun& run;
  ~JournalClose() { close_posting_journal(run); }
};

// The kept file `kept` posted as a document of its own under a journal naming it. False when it
// waits still (kept again, or its journal could not be begun).
bool post_kept_sales(Context& ctx, ActivityLog& log, const KeptSales& kept) {
  PostingRun run(ctx, log, document_date_now(kept, ctx.HH));
  run.kept = &kept;
  run.archive_file = kept.archive_file;
  const std::string content = joined_lines(kept.lines);
  const SalesFileStamp handled = sales_file_handled_last(ctx.fs);
  const JournalClose close{run};
  if (!begin_posting_journal(run, handled, content)) {
    log.add(cp852(" kasa ") + ctx.NR_KASY +
            cp852(": sprzedaż odłożona czeka - nie można zapisać 5471SD.JRN"));
    return false;
  }
  WIRA_SD(run, content);
  end_posting_journal(run, handled);
  // From the journal's first entry on the sales were the run's: posted, named, or kept anew.
  ctx.fs.remove(deferred_path(kept.file));
  ctx.screen.colours = platform::ColourSet();
  return !run.kept_aside;
}

}  // namespace

std::vector<KeptSales> waiting_sales(platform::FileSystem& fs, std::string_view register_number) {
  std::vector<KeptSales> out;
  for (const std::string& name : deferred_file_names(fs, kExtension)) {
    std::optional<KeptSales> kept = read_kept_sales(fs, name);
    if (kept && (register_number.empty() || kept->register_number == register_number)) {
      out.push_back(std::move(*kept));
    }
  }
  return out;
}

bool sales_wait_for(platform::FileSystem& fs, std::string_view register_number) {
  return !waiting_sales(fs, register_number).empty();
}

bool keep_sales_aside(PostingRun& run, bool behind) {
  Context& ctx = run.ctx;
  const platform::Stamp now = ctx.clock.now();
  if (run.unsettled_sales > 0 || run.accepted_sales_lines.empty()) return false;
  if (run.kept && seconds_between(run.kept->since, now) >= kDeferredNamingAfter) return false;
  KeptSales kept;
  if (run.kept) {
    kept = *run.kept;
    kept.file = next_try(run.kept->file);
  } else {
    kept = first_keeping(run, now);
    if (kept.file.empty()) return false;
  }
  kept.lines = run.accepted_sales_lines;
  if (!run.archive_file.empty()) note_readout_kept_aside(ctx.fs, run.archive_file);
  // The journal names the file before it exists: a stop in between leaves the sales the
  // journal's, to be reported at the next start.
  if (!journal_entry(run, {"ODLOZ", kept.file}) || !write_kept_sales(ctx.fs, kept)) return false;
  run.kept_aside = true;
  run.log.add(cp852(" kasa ") + ctx.NR_KASY +
              (behind ? cp852(": odłożono sprzedaż - czeka wcześniejsza")
                      : cp852(": odłożono sprzedaż - licznik SD zajęty")));
  return true;
}

void post_waiting_sales(Context& ctx, ActivityLog& log) {
  Routine routine(ctx, "ODLOZONE_SD");
  settle_deferred_work(ctx.fs);
  for (const KeptSales& kept : waiting_sales(ctx.fs, ctx.NR_KASY)) {
    if (!post_kept_sales(ctx, log, kept)) return;
  }
}

void settle_deferred_work(platform::FileSystem& fs) {
  drop_unfinished_deferred_files(fs);
  const std::optional<PostingJournal> j = read_journal(fs);
  if (!j) return;
  if (!j->kept_from.empty() && fs.exists(deferred_path(j->kept_from))) {
    fs.remove(deferred_path(j->kept_from));
  }
  if (j->finished) return;
  if (!j->kept_in.empty() && fs.exists(deferred_path(j->kept_in))) {
    write_settled_journal(fs, j->register_number, j->stamp);
    return;
  }
  if (j->number.empty()) return;
  for (int n : stock_changes_kept_for(fs, j->period, j->number)) {
    for (const PostingJournal::Row& row : j->rows) {
      if (row.n == n && !row.stock_done) append_to_journal(fs, {"STAN", std::to_string(n)});
    }
  }
}

}  // namespace rd

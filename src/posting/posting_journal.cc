// The posting journal: writing its entries and reading it back.
#include "posting/posting_journal.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "exchange/exchange_files.h"
#include "exchange/sales_file_lines.h"
#include "posting/deferred_sales.h"
#include "posting/side_copy.h"

namespace rd {
namespace {

constexpr std::string_view kTag = "RD5471SD";
// Version 2 writes ZDJECIE before every stock change; in a journal of version 1 its absence tells
// nothing.
constexpr std::string_view kVersion = "2";

std::string entry(std::initializer_list<std::string_view> fields) {
  std::string line;
  for (std::string_view f : fields) {
    if (!line.empty()) line += '\t';
    line.append(f);
  }
  return line + "\r\n";
}

std::string stamp_text(const SalesFileStamp& stamp) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%" PRId64 " %" PRId64 " %016" PRIx64, stamp.size,
                stamp.modified_ns, stamp.hash);
  return buf;
}

// The start entries written whole through the temporary file and a rename.
bool write_journal_start(platform::FileSystem& fs, const std::string& text) {
  return platform::write_file_synced(fs, kPostingJournalTemp, kPostingJournal, text);
}

std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t at = text.find(separator, start);
    out.emplace_back(text.substr(start, at == std::string_view::npos ? at : at - start));
    if (at == std::string_view::npos) return out;
    start = at + 1;
  }
}

int64_t number_of(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

// A stamp as stamp_text writes it; nothing when the text is not one.
std::optional<SalesFileStamp> stamp_of_text(const std::string& text) {
  SalesFileStamp s;
  if (std::sscanf(text.c_str(), "%" SCNd64 " %" SCNd64 " %" SCNx64, &s.size, &s.modified_ns,
                  &s.hash) != 3) {
    return std::nullopt;
  }
  return s;
}

}  // namespace

namespace {

// The start entries of a journal of the sales lines `lines` (of the file stamped `stamp`) of a
// register; a naming journal says so before its lines. `kept`: the kept file the run posts, when
// it posts one.
std::string start_entries(platform::FileSystem& fs, std::string_view register_number,
                          std::string_view period, int64_t document_date,
                          const SalesFileStamp& stamp, const std::vector<SalesFileLine>& lines,
                          bool naming, std::string_view kept = {}) {
  const int64_t log_size = std::max<int64_t>(fs.file_size(kErrorLogFile), 0);
  std::string text = entry({kTag, kVersion}) + entry({"KASA", register_number}) +
                     entry({"OKRES", period}) + entry({"DATA", std::to_string(document_date)}) +
                     entry({"PLIK", stamp_text(stamp)}) +
                     entry({"BLEDY", std::to_string(log_size)});
  if (!kept.empty()) text += entry({"ODL", kept});
  if (naming) text += entry({"ZGLOSZENIE"});
  for (const SalesFileLine& line : lines) text += entry({line.too_long ? "S+" : "S", line.text});
  return text;
}

}  // namespace

void close_posting_journal(PostingRun& run) {
  run.posting_journal_open = false;
  run.posting_journal_file.reset();
}

bool begin_posting_journal(PostingRun& run, const SalesFileStamp& stamp,
                           const std::vector<SalesFileLine>& lines, bool naming) {
  close_posting_journal(run);
  run.unsettled_sales = 0;
  run.named_in = NamedIn::kErrorLog;
  platform::FileSystem& fs = run.ctx.fs;
  run.posting_journal_open = write_journal_start(
      fs, start_entries(fs, run.ctx.NR_KASY, run.ctx.HH, run.M_DATA, stamp, lines, naming,
                        run.kept ? std::string_view(run.kept->file) : ""));
  return run.posting_journal_open;
}

bool begin_posting_journal(PostingRun& run, const SalesFileStamp& stamp, std::string_view content) {
  return begin_posting_journal(run, stamp, sales_file_lines(content));
}

bool begin_readout_journal(platform::FileSystem& fs, std::string_view register_number,
                           const SalesFileStamp& before) {
  return write_journal_start(fs, entry({kTag, kVersion}) + entry({"KASA", register_number}) +
                                     entry({"ODCZYT", stamp_text(before)}));
}

bool reopen_posting_journal(PostingRun& run, std::string_view text) {
  close_posting_journal(run);
  run.unsettled_sales = 0;
  run.named_in = NamedIn::kErrorLog;
  const size_t end = text.rfind("\r\n");
  run.posting_journal_open = end != std::string_view::npos &&
                             write_journal_start(run.ctx.fs, std::string(text.substr(0, end + 2)));
  return run.posting_journal_open;
}

bool write_naming_journal(platform::FileSystem& fs, std::string_view register_number,
                          const SalesFileStamp& stamp, std::string_view content) {
  return write_journal_start(
      fs, start_entries(fs, register_number, "", 0, stamp, sales_file_lines(content), true));
}

bool journal_entry(PostingRun& run, std::initializer_list<std::string_view> fields) {
  if (!run.posting_journal_open) return false;
  const std::string line = entry(fields);
  // The file is opened at the run's first entry and held until the run ends: each entry is one
  // append of its whole line, as before, without the name lookup and the open of every entry.
  if (!run.posting_journal_file) {
    run.posting_journal_file =
        run.ctx.fs.open(kPostingJournal, platform::OpenMode::Append, platform::Share::None);
  }
  if (!run.posting_journal_file || !run.posting_journal_file->append(line.data(), line.size())) {
    close_posting_journal(run);
  }
  return run.posting_journal_open;
}

bool append_to_journal(platform::FileSystem& fs, std::initializer_list<std::string_view> fields) {
  return fs.exists(kPostingJournal) && fs.append_file(kPostingJournal, entry(fields));
}

namespace {

// Everything the run wrote made to outlast a power cut, at one point of the run whatever its
// number of lines: its journal entries, the records that named its sales (error log, side copy)
// and every open table and index. Until this point a power cut takes the run's writes and its
// later journal entries alike, and the next start works from the journal's start, which was
// synced when written.
bool sync_run(PostingRun& run) {
  platform::FileSystem& fs = run.ctx.fs;
  std::vector<platform::File*> files;
  if (run.posting_journal_file) files.push_back(run.posting_journal_file.get());
  std::vector<std::unique_ptr<platform::File>> logs;
  for (std::string_view name : {kErrorLogFile, kSideCopy}) {
    if (!fs.exists(name)) continue;
    if (auto log = fs.open(name, platform::OpenMode::ReadWrite, platform::Share::None)) {
      files.push_back(log.get());
      logs.push_back(std::move(log));
    }
  }
  run.ctx.areas.add_files(&files);
  // The error log may have been made by the run; the side copy's folder only matters when the
  // error log could not be written, which is rare.
  return fs.sync_files(files) && fs.sync_directory("") &&
         (logs.size() < 2 || fs.sync_directory(platform::folder_of(kSideCopy)));
}

}  // namespace

void end_posting_journal(PostingRun& run, const SalesFileStamp& stamp) {
  // Before the journal says the run ended, and before a later journal can take its place.
  sync_run(run);
  if (run.unsettled_sales > 0) {
    close_posting_journal(run);
    return;
  }
  const bool finished = journal_entry(run, {"KONIEC"});
  // Closed before the journal is replaced or removed: no handle of this run stays on it.
  close_posting_journal(run);
  if (!finished && !write_settled_journal(run.ctx.fs, run.ctx.NR_KASY, stamp)) {
    run.ctx.fs.remove(kPostingJournal);
  }
}

bool write_settled_journal(platform::FileSystem& fs, std::string_view register_number,
                           const SalesFileStamp& stamp) {
  return write_journal_start(fs, entry({kTag, kVersion}) + entry({"KASA", register_number}) +
                                     entry({"PLIK", stamp_text(stamp)}) + entry({"KONIEC"}));
}

namespace {

// The row numbered `n` (as text) of the journal; null when there is none.
PostingJournal::Row* row_of(PostingJournal& j, const std::string& n) {
  for (auto& r : j.rows) {
    if (r.n == number_of(n)) return &r;
  }
  return nullptr;
}

// One whole entry after the first, `line` without its line end and `f` its fields, into `j`.
// An entry of an unknown kind or with too few fields is passed over.
void read_entry(PostingJournal& j, const std::string& line, const std::vector<std::string>& f) {
  const std::string& what = f[0];
  if (what == "KASA" && f.size() >= 2) {
    j.register_number = f[1];
  } else if (what == "OKRES" && f.size() >= 2) {
    j.period = f[1];
  } else if (what == "PLIK" && f.size() >= 2) {
    if (auto s = stamp_of_text(f[1])) j.stamp = *s;
  } else if (what == "ODCZYT" && f.size() >= 2) {
    j.readout_before = stamp_of_text(f[1]);
  } else if (what == "DATA" && f.size() >= 2) {
    j.document_date = number_of(f[1]);
  } else if (what == "ZGLOSZENIE") {
    j.naming = true;
  } else if ((what == "S" || what == "S+") && f.size() >= 2) {
    j.sales.push_back(line.substr(what.size() + 1));
    j.sales_too_long.push_back(what == "S+");
  } else if (what == "BLEDY" && f.size() >= 2) {
    j.error_log_size = number_of(f[1]);
  } else if (what == "ZGL" && f.size() >= 2) {
    j.named.push_back(line.substr(4));
  } else if (what == "POZ" && f.size() >= 6) {
    PostingJournal::Row r;
    r.n = static_cast<int>(number_of(f[1]));
    r.mag = f[2];
    r.indeks = f[3];
    r.quantity = platform::Decimal::parse(f[4]).value_or(platform::Decimal());
    // The sales line is the rest of the entry (it may hold no TAB, but stay safe).
    size_t at = 0;
    for (int i = 0; i < 5; ++i) at = line.find('\t', at) + 1;
    r.sales_line = line.substr(at);
    j.rows.push_back(std::move(r));
  } else if (what == "CZYTANE") {
    j.read_done = true;
  } else if (what == "NUMER" && f.size() >= 2) {
    j.number = f[1];
  } else if (what == "NAGLOWEK" && f.size() >= 2) {
    j.header_started = true;
    j.headers_before = static_cast<uint32_t>(number_of(f[1]));
    j.header_record = -1;  // a new append: what an earlier one came to no longer counts
  } else if (what == "NAGLOWEK+" && f.size() >= 2) {
    j.header_record = number_of(f[1]);
  } else if (what == "NAGLOWEK-") {
    j.header_record = 0;
  } else if (what == "LINIA" && f.size() >= 3) {
    if (auto* r = row_of(j, f[1])) {
      r->line_started = true;
      r->lines_before = static_cast<uint32_t>(number_of(f[2]));
      r->line_record = -1;  // a new append: what an earlier one came to no longer counts
    }
  } else if (what == "LINIA+" && f.size() >= 3) {
    if (auto* r = row_of(j, f[1])) r->line_record = number_of(f[2]);
  } else if (what == "LINIA-" && f.size() >= 2) {
    if (auto* r = row_of(j, f[1])) r->line_record = 0;
  } else if (what == "SUMY" && f.size() >= 2) {
    if (auto* r = row_of(j, f[1])) r->totals_done = true;
  } else if (what == "ZDJECIE" && f.size() >= 3) {
    if (auto* r = row_of(j, f[1])) r->stock_before = platform::Decimal::parse(f[2]);
  } else if (what == "STAN" && f.size() >= 2) {
    if (auto* r = row_of(j, f[1])) r->stock_done = true;
  } else if (what == "ZAOKR") {
    j.rounded = true;
  } else if (what == "ODL" && f.size() >= 2) {
    j.kept_from = f[1];
  } else if (what == "ODLOZ" && f.size() >= 2) {
    j.kept_in = f[1];
  } else if (what == "KONIEC") {
    j.finished = true;
  }
}

}  // namespace

std::optional<PostingJournal> parse_posting_journal(std::string_view text) {
  PostingJournal j;
  std::vector<std::string> lines = split(text, '\n');
  if (lines.empty()) return std::nullopt;
  bool first = true;
  for (std::string& line : lines) {
    // Only whole entries count: an entry cut short by a stop has no line end yet.
    if (line.empty() || line.back() != '\r') continue;
    line.pop_back();
    const std::vector<std::string> f = split(line, '\t');
    if (first) {
      if (f[0] != kTag || f.size() < 2) return std::nullopt;
      j.version = static_cast<int>(number_of(f[1]));
      first = false;
    } else {
      read_entry(j, line, f);
    }
  }
  if (first) return std::nullopt;
  return j;
}

}  // namespace rd

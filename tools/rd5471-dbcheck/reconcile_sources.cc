// Reading the archive, the named lines, the register table and the sales documents for the
// reconciliation. Tables are opened shared and only read.
#include "reconcile_sources.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <system_error>
#include <tuple>

#include "exchange/error_log.h"
#include "exchange/exchange_files.h"
#include "exchange/readout_archive.h"
#include "platform/clock.h"
#include "platform/cp852.h"
#include "platform/file_system.h"
#include "platform/text.h"
#include "posting/deferred_files.h"
#include "posting/deferred_sales.h"
#include "posting/posting_journal.h"
#include "posting/posting_recovery.h"
#include "tables/dbf_table.h"
#include "tables/work_areas.h"
#include "wholesale/database.h"

namespace rd::dbcheck {
namespace {

namespace fs = std::filesystem;

// A line the program cannot read whole (its line reader's limit).
constexpr size_t kLongestReadableLine = 710;

using platform::trim;

// Gives the same false for a file that is absent and for one that cannot be read, so a caller that
// must tell the two apart needs its own check.
bool read_whole(const std::string& name, std::string* out) {
  return platform::real_file_system().exists(name) &&
         platform::real_file_system().read_file(name, out);
}

// The tables of one reading, with the first failure the table layer reported.
class Tables {
 public:
  // The handler captures this object's address and writes to its failure text, so a Tables must
  // stay where it was built: a copied or moved one would leave the handler pointing at the old
  // object.
  explicit Tables(SourceProblems& problems)
      : problems_(problems),
        env_(platform::real_file_system(), platform::real_clock(),
             [this](const platform::RuntimeError& e) {
               // Only the first message is kept, since further errors raised during the same open
               // would otherwise overwrite it.
               if (failure_.empty()) failure_ = e.message();
               return platform::ErrorAction::Default;
             }) {}
  // The table shared, or null (with a problem line) when it is missing or does not open.
  std::unique_ptr<tables::Table> open(const std::string& name) {
    // One Tables opens several tables in turn; without this reset a failure of an earlier table
    // would be reported against the next one.
    failure_.clear();
    if (!platform::real_file_system().exists(tables::with_extension(name, ".dbf"))) {
      problems_.lines.push_back("brak tabeli " + name);
      return nullptr;
    }
    auto table = tables::open_table(env_, name, "", false);
    if (!table) {
      // When the handler heard no error, a null table is reported as held exclusively by someone
      // else.
      problems_.lines.push_back(
          platform::cp852("tabela ") + name + platform::cp852(" nie otwiera się: ") +
          (failure_.empty() ? platform::cp852("zajęta na wyłączność") : failure_));
    }
    return table;
  }

 private:
  SourceProblems& problems_;
  std::string failure_;
  // Declared after the failure text on purpose: members are built in this order and destroyed in
  // reverse, so the text exists for as long as the handler inside this member can be called.
  tables::TableEnv env_;
};

// "NN-hhmmss.txt" or "NN-hhmmss-k.txt": register, seconds and k (1 without a suffix).
bool parse_readout_name(const std::string& name, std::string* reg, int* seconds, int* serial) {
  // 13 is the length of "01-140533.txt", the form without a suffix.
  if (name.size() < 13 || name.substr(name.size() - 4) != ".txt") return false;
  const size_t dash = name.find('-');
  if (dash == std::string::npos || dash == 0) return false;
  int h = 0, m = 0, s = 0;
  int k = 1;
  // What stands between the first dash and ".txt". For "01-140533-2.txt" the dash is at 2 and the
  // length is 15 - 4 - 2 - 1 = 8, giving "140533-2": seconds 14*3600 + 5*60 + 33 = 50733 and
  // serial 2.
  const std::string rest = name.substr(dash + 1, name.size() - 4 - dash - 1);
  if (rest.size() < 6 || std::sscanf(rest.c_str(), "%2d%2d%2d", &h, &m, &s) != 3) return false;
  // Anything after the six digits must be a dash and a number; the outputs are written only after
  // this test, so a refused name leaves them untouched.
  if (rest.size() > 6 && (rest[6] != '-' || std::sscanf(rest.c_str() + 7, "%d", &k) != 1)) {
    return false;
  }
  *reg = name.substr(0, dash);
  *seconds = h * 3600 + m * 60 + s;
  *serial = k;
  return true;
}

// Gives -1 for a text that is not a time, such as a blank field, because 0 is a valid result
// (midnight).
int seconds_of_time_text(const std::string& text) {
  int h = 0, m = 0, s = 0;
  if (std::sscanf(text.c_str(), "%2d:%2d:%2d", &h, &m, &s) != 3) return -1;
  return h * 3600 + m * 60 + s;
}

}  // namespace

// This text is compared with the stored NODB, so its spacing matters: "%2.0f" pads a one-digit
// port with a blank, and port 3 ends the name in "Port: 3", port 12 in "Port:12".
std::string Register::document_name() const {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%2.0f", port);
  return trim(description) + " Port:" + buf;
}

// A line end closes a line and does not open another: "a\r\n\nb" gives "a", "" and "b", and "a\n"
// gives just "a". Empty lines inside the text are kept, and callers drop them where they must.
std::vector<std::string> split_sales_lines(const std::string& content) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    size_t stop = end;
    // The stop > start test keeps an empty line from looking at the character before its own
    // start, which at the beginning of the text does not exist.
    if (stop > start && content[stop - 1] == '\r') --stop;
    lines.push_back(content.substr(start, stop - start));
    start = end + 1;
  }
  return lines;
}

std::vector<HandedLine> handed_lines(const std::string& content) {
  std::vector<HandedLine> out;
  for (std::string& line : split_sales_lines(content)) {
    if (line.empty()) continue;
    HandedLine handed;
    // Judged apart from parsing, so a line of 711 bytes is marked too long even when its four
    // fields can be read, and it is kept either way.
    handed.too_long = line.size() > kLongestReadableLine;
    handed.sale = parse_sales_line(line);
    // A line that looks like a sale but cannot be read is named by the program, as a line too
    // long is; a line with fewer than three ";" is no sale, and the program passes it over.
    if (!handed.sale && !handed.too_long && !unreadable_sales_line(line)) continue;
    // The text is moved out last, since the checks above still read the line.
    handed.text = std::move(line);
    out.push_back(std::move(handed));
  }
  return out;
}

std::vector<Readout> read_archive(int64_t from, int64_t to, const std::string& only_register) {
  struct Found {
    Readout readout;
    int serial;
  };
  std::vector<Found> found;
  // With an error code passed, a folder that cannot be opened gives an empty iteration instead of
  // an exception, so a missing archive yields no readouts.
  std::error_code ec;
  const fs::path root = platform::normalize_file_name(kArchiveFolder);
  for (const auto& folder : fs::directory_iterator(root, ec)) {
    const std::string day_name = folder.path().filename().string();
    // Day 0 stands for a folder whose name is no archive day; such folders are skipped along with
    // days outside the asked range.
    const int64_t day = archive_folder_day(day_name);
    if (day == 0 || day < from || day > to || !folder.is_directory(ec)) continue;
    for (const auto& file : fs::directory_iterator(folder.path(), ec)) {
      Found f;
      const std::string name = file.path().filename().string();
      if (!parse_readout_name(name, &f.readout.register_number, &f.readout.seconds, &f.serial)) {
        continue;
      }
      if (!only_register.empty() && f.readout.register_number != only_register) continue;
      f.readout.day = day;
      f.readout.file = std::string(kArchiveFolder) + "\\" + day_name + "\\" + name;
      std::string content;
      if (!read_whole(f.readout.file, &content)) continue;
      f.readout.lines = handed_lines(content);
      f.readout.kept_aside = readout_kept_aside(platform::real_file_system(), f.readout.file);
      found.push_back(std::move(f));
    }
  }
  // A directory is listed in no promised order, while matching takes a register's documents in the
  // order of its readouts. The serial is compared as a number, so of readouts in the same second
  // "-10" comes after "-2"; the register number settles what is left.
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    return std::tie(a.readout.day, a.readout.seconds, a.serial, a.readout.register_number) <
           std::tie(b.readout.day, b.readout.seconds, b.serial, b.readout.register_number);
  });
  std::vector<Readout> readouts;
  for (Found& f : found) readouts.push_back(std::move(f.readout));
  return readouts;
}

std::vector<NamedLine> read_named_lines() {
  std::vector<NamedLine> named;
  std::string log;
  if (read_whole(std::string(kErrorLogFile), &log)) {
    for (NamedSale& sale : sales_named_in(log)) {
      named.push_back({std::move(sale.line), sale.day, sale.month, "5471erro.txt"});
    }
  }
  // Side copies: sales the program kept in its work folder when it could write them nowhere else.
  std::error_code ec;
  // The listing does not go down into subfolders, so the archived readouts under "robrd\arch" are
  // not taken for side copies.
  for (const auto& file : fs::directory_iterator(fs::path("robrd"), ec)) {
    const std::string name = file.path().filename().string();
    if (!file.is_regular_file(ec) || file.path().extension() != ".txt") continue;
    std::string content;
    if (!read_whole("robrd\\" + name, &content)) continue;
    for (const std::string& line : split_sales_lines(content)) {
      if (!line.empty()) named.push_back({line, 0, 0, "robrd\\" + name});
    }
  }
  return named;
}

std::vector<WaitingSales> read_waiting_sales() {
  std::vector<WaitingSales> out;
  for (KeptSales& kept : waiting_sales(platform::real_file_system())) {
    // The path is built from the kept file's name, which is not moved; the other two fields are
    // handed over without copying.
    out.push_back({deferred_path(kept.file), std::move(kept.archive_file), std::move(kept.lines)});
  }
  return out;
}

std::map<std::string, Register> read_registers(SourceProblems& problems) {
  std::map<std::string, Register> registers;
  Tables tables(problems);
  auto table = tables.open("rd5471");
  if (!table) return registers;
  const uint32_t count = table->record_count();
  for (uint32_t r = 1; r <= count; ++r) {
    // Records are numbered from 1, and deleted ones are still counted, so each has to be passed
    // over here.
    if (!table->go_to(r) || table->deleted()) continue;
    Register reg;
    reg.number = trim(table->get_string("PKASA"));
    reg.archive_name = archive_register_name(reg.number);
    reg.description = table->get_string("POPIS");
    reg.port = table->get_number("PPORT").to_double();
    if (reg.number.empty() || trim(reg.description).empty()) continue;
    const std::string row =
        "rd5471.dbf, wiersz " + std::to_string(r) + ": kasa \"" + reg.number + "\"";
    // The key is the archive name, since that is all a readout's file name tells about its
    // register. The first row stays and the later one only leaves a note.
    if (registers.count(reg.archive_name)) {
      // The program serves the first described row of a number; its documents are that row's.
      problems.notes.push_back(row + platform::cp852(" powtarza numer wcześniejszego wiersza - "
                                                     "program jej nie obsługuje, pominięta"));
      continue;
    }
    if (reg.archive_name != reg.number) {
      problems.notes.push_back(row +
                               platform::cp852(" - numer z innymi znakami niż litery i "
                                               "cyfry, odczyty w archiwum pod \"") +
                               reg.archive_name + "\"");
    }
    registers[reg.archive_name] = reg;
  }
  return registers;
}

// The period comes from the first record of the table. An empty result means that the table did
// not open or has no such record.
std::string working_period(SourceProblems& problems) {
  Tables tables(problems);
  auto firma = tables.open("firma");
  if (!firma || !firma->go_to(1)) return {};
  return period_directory(firma->get_string("BMR"));
}

// Works in three passes: headers choose the documents, lines are attached to them by number, and
// the stock table then supplies the article codes. A table that does not open ends or thins the
// result and leaves a problem line, so callers should look at the problems too.
std::vector<Document> read_documents(const std::string& period,
                                     const std::map<std::string, Register>& registers,
                                     SourceProblems& problems) {
  std::vector<Document> documents;
  Tables tables(problems);
  auto headers = tables.open(period + "\\dowod");
  if (!headers) return documents;
  const int nodb_field = headers->field_index("NODB");
  // The stored NODB can hold no more than its field's width, so the expected names are cut to it
  // before comparing. With a width of 15, "KASA GLOWNA Port: 3" is looked for as "KASA GLOWNA
  // Por".
  const size_t nodb_width =
      nodb_field < 0
          ? 0
          : static_cast<size_t>(headers->fields()[static_cast<size_t>(nodb_field)].length);
  const bool timed = headers->has_field("R_DATA") && headers->has_field("R_CZAS");
  std::map<std::string, std::string> register_of_name;  // NODB as stored (trimmed) -> register
  for (const auto& [number, reg] : registers) {
    register_of_name[trim(reg.document_name().substr(0, nodb_width))] = number;
  }
  std::map<std::string, size_t> by_number;  // NRD as stored -> first header of that number
  const uint32_t count = headers->record_count();
  for (uint32_t r = 1; r <= count; ++r) {
    // Field texts come at their full width, hence the blank in "SD "; comparing with "SD" would
    // match nothing.
    if (!headers->go_to(r) || headers->deleted() || headers->get_string("RD") != "SD ") continue;
    auto reg = nodb_field < 0 ? register_of_name.end()
                              : register_of_name.find(trim(headers->get_string("NODB")));
    if (reg == register_of_name.end()) continue;  // not written by this link
    Document d;
    d.period = period;
    d.number = trim(headers->get_string("NRD"));
    d.record = r;
    d.date = headers->get_date("DATA");
    d.register_number = reg->second;
    if (timed) {
      const int64_t day = headers->get_date("R_DATA");
      const int seconds = seconds_of_time_text(headers->get_string("R_CZAS"));
      // The time is set only when both parts are readable; otherwise it stays empty, which is
      // different from time 0. The day is widened to 64 bits, as Julian days times 86400 overflow
      // 32.
      if (day > 0 && seconds >= 0) d.posted_at = day * 86400 + seconds;
    }
    // Must come before the push_back: the current size is the index the document is about to get.
    // An index is stored because growing the vector would invalidate pointers, and emplace keeps
    // the first header of a repeated number.
    by_number.emplace(headers->get_string("NRD"), documents.size());
    documents.push_back(std::move(d));
  }
  if (documents.empty()) return documents;

  auto lines = tables.open(period + "\\dow");
  if (!lines) return documents;
  std::set<std::string> stock_keys;
  const uint32_t line_count = lines->record_count();
  for (uint32_t r = 1; r <= line_count; ++r) {
    if (!lines->go_to(r) || lines->deleted() || lines->get_string("RD") != "SD ") continue;
    // Looked up with the number as stored, untrimmed, because the headers were entered that way.
    auto doc = by_number.find(lines->get_string("NRD"));
    if (doc == by_number.end()) continue;
    DocumentLine line;
    line.mag = lines->get_string("MAG");
    line.indeks = lines->get_string("INDEKS");
    line.value = lines->get_number("WARTOSC");
    line.quantity = lines->get_number("ILOSC");
    line.lp = std::atoi(lines->get_string("LP").c_str());
    // Both parts keep their field width, so joining them cannot make two different articles look
    // alike. The set limits the codes kept below to articles that these documents use.
    stock_keys.insert(line.mag + line.indeks);
    documents[doc->second].lines.push_back(std::move(line));
  }

  // The article code of each line: KOD13 of its stock record, or the index when the stock table
  // has no KOD13 (the code is then looked up by its first 8 characters).
  std::map<std::string, std::string> code_of_key;
  // Stays false also when the stock table does not open, and the index then serves as the code.
  bool kod13 = false;
  if (auto stock = tables.open(period + "\\as")) {
    kod13 = stock->has_field("KOD13");
    const uint32_t stock_count = stock->record_count();
    for (uint32_t r = 1; r <= stock_count && kod13; ++r) {
      if (!stock->go_to(r) || stock->deleted()) continue;
      const std::string key = stock->get_string("MAG") + stock->get_string("INDEKS");
      // emplace keeps the code of the first undeleted stock record when a key occurs more than
      // once.
      if (stock_keys.count(key)) code_of_key.emplace(key, trim(stock->get_string("KOD13")));
    }
  }
  for (Document& d : documents) {
    for (DocumentLine& line : d.lines) {
      // With KOD13 in use, a line whose stock record is not found keeps an empty optional, while a
      // record with a blank KOD13 gives an empty string; the two cases stay distinct.
      line.code_is_kod13 = kod13;
      if (!kod13) {
        line.code = trim(line.indeks);
      } else if (auto c = code_of_key.find(line.mag + line.indeks); c != code_of_key.end()) {
        line.code = c->second;
      }
    }
  }
  return documents;
}

std::optional<StartSales> read_sales_for_next_start() {
  platform::FileSystem& fs = platform::real_file_system();
  std::string text;
  if (!read_whole(std::string(kPostingJournal), &text)) return std::nullopt;
  const std::optional<PostingJournal> journal = parse_posting_journal(text);
  // A finished journal leaves the next start nothing to take over, and an unreadable one is
  // treated the same way.
  if (!journal || journal->finished) return std::nullopt;
  StartSales out;
  out.register_number = journal->register_number;
  // A journal with the state before a readout but no sales, and not of a naming run, holds no
  // lines itself, so they must come from the sales file. Any other unfinished journal carries its
  // own lines, and the sales file is not read.
  if (journal->readout_before && journal->sales.empty() && !journal->naming) {
    // A readout journal: the file the driver wrote, when no run took it.
    std::string content;
    if (!handed_over_untaken(fs, *journal, stamp_of(fs, kSalesFile)) ||
        !read_whole(std::string(kSalesFile), &content)) {
      return std::nullopt;
    }
    out.file = std::string(kSalesFile);
    for (const SalesFileLine& line : sales_file_lines(content)) out.lines.push_back(line.text);
    return out;
  }
  out.file = std::string(kPostingJournal);
  out.lines = journal->sales;
  return out;
}

std::vector<ArchiveGap> read_archive_gaps(int64_t from, int64_t to,
                                          const std::string& only_register) {
  std::vector<ArchiveGap> gaps;
  std::string text;
  if (!read_whole(std::string(kArchiveGapsFile), &text)) return gaps;
  for (const std::string& line : split_sales_lines(text)) {
    ArchiveGap gap;
    gap.line = line;
    // Records that do not parse are dropped before the range test, which relies on the day set
    // here.
    if (!parse_archive_gap(line, &gap.day, &gap.register_number)) continue;
    if (gap.day < from || gap.day > to) continue;
    if (!only_register.empty() && gap.register_number != only_register) continue;
    gaps.push_back(std::move(gap));
  }
  return gaps;
}

}  // namespace rd::dbcheck

// Comparing an unfinished posting journal with the document tables and the error log.
#include "posting/journal_check.h"

#include <algorithm>
#include <cstdio>

#include "exchange/error_log.h"
#include "exchange/exchange_files.h"
#include "platform/text.h"
#include "posting/rounding.h"
#include "posting/sales_document.h"
#include "posting/sales_line.h"
#include "posting/sales_rows.h"
#include "tables/dbf_table.h"

namespace rd {
namespace {

using platform::Decimal;
using platform::trim;
using tables::Table;

}  // namespace

// Takes the larger count per line, not the sum, because a naming that was confirmed stands both in
// the journal and in the log. Two ZGL entries and three log records of one line give 3, not 5.
NamedSales::NamedSales(platform::FileSystem& fs, const PostingJournal& j) {
  for (const std::string& line : j.named) ++count_[line];
  std::string log;
  // The length check also keeps the substr below in range, since a start beyond the end of the log
  // would throw.
  if (j.error_log_size < 0 || !fs.read_file(kErrorLogFile, &log) ||
      log.size() < static_cast<uint64_t>(j.error_log_size)) {
    return;  // an older journal, no log, or a log erased since: the entries alone
  }
  std::map<std::string, int> in_log;
  for (NamedSale& sale :
       sales_named_in(std::string_view(log).substr(static_cast<size_t>(j.error_log_size)))) {
    ++in_log[std::move(sale.line)];
  }
  // A line found only in the log gets a new entry starting at 0, so its log count stands.
  for (const auto& [line, n] : in_log) count_[line] = std::max(count_[line], n);
}

// A used-up line stays in the map with count 0 and is answered like one that was never named.
bool NamedSales::take(const std::string& line) {
  auto it = count_.find(line);
  if (it == count_.end() || it->second == 0) return false;
  --it->second;
  return true;
}

// Each row uses up one sale of the same text, so a line sold three times with two rows comes out
// once, in journal order. The ZGL entries are not consulted here: a line already named is still
// returned.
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
  // Order 0 leaves the table in record order, while the indexes opened above stay attached to it.
  if (table) table->set_order(0);
  return table;
}

void complete_keys(Table* table, uint32_t record) {
  if (table && table->go_to(record)) table->add_missing_keys();
}

bool is_document(Table& t, const std::string& number) {
  return !t.deleted() && t.get_string("RD") == kSalesDocumentKind && t.get_string("NRD") == number;
}

// Starting past `before` keeps an older document with the same number from matching: with `before`
// 40 and 42 records, only 41 and 42 are tried. On success the table is left on the record found.
uint32_t find_header(Table* headers, uint32_t before, const std::string& number) {
  if (!headers) return 0;
  const uint32_t count = headers->record_count();
  for (uint32_t r = before + 1; r <= count; ++r) {
    if (headers->go_to(r) && is_document(*headers, number)) return r;
  }
  return 0;
}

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

// Moves `lines` to `record`. Texts are trimmed on both sides so that padding does not count, and
// quantities are compared at three decimals.
bool line_holds_row(Table& lines, uint32_t record, const PostingJournal::Row& row) {
  return lines.go_to(record) && trim(lines.get_string("MAG")) == trim(row.mag) &&
         trim(lines.get_string("INDEKS")) == trim(row.indeks) &&
         lines.get_number("ILOSC").rounded(3) == row.quantity.rounded(3);
}

// Sums from zero instead of adjusting the stored totals, so a repeated recount gives the same
// result. WARTOSC includes the tax: a line of 12.30 with PODATEK 2.30 adds 10.00 to NETTO and
// 12.30 to KWOTA.
bool recount_totals(Table& headers, uint32_t header, Table& lines, uint32_t from,
                    const std::string& number, RecountEnd end) {
  Decimal wartosc0, vat, netto, kwota;
  int live = 0;
  const uint32_t count = lines.record_count();
  for (uint32_t r = from; r <= count; ++r) {
    if (!lines.go_to(r) || !is_document(lines, number)) continue;
    ++live;
    const Decimal value = lines.get_number("WARTOSC"), tax = lines.get_number("PODATEK");
    // Each line's product is rounded before it is added: 1.25 at 3.33 is 4.1625 and counts as
    // 4.16.
    wartosc0 =
        stored_in(headers, "WARTOSC0",
                  wartosc0 + NEWROUND(lines.get_number("ILOSC") * lines.get_number("CENA0"), 2));
    vat = stored_in(headers, "VAT", vat + tax);
    netto = stored_in(headers, "NETTO", netto + value - tax);
    kwota = stored_in(headers, "KWOTA", kwota + value);
  }
  // The lock applies to the current record, so the header is selected first; a failure here
  // returns before anything is written.
  if (!headers.go_to(header) || !headers.lock_record()) return false;
  // With kRunning a header without lines is kept and gets zero totals, as lines may still be
  // appended to it.
  if (live == 0 && end == RecountEnd::kFinal) {
    // A header without lines is no document: marked deleted.
    const bool dropped = headers.delete_record();
    headers.unlock();
    return dropped;
  }
  if (end == RecountEnd::kFinal) {
    vat = NEWROUND(vat, 2);
    netto = NEWROUND(netto, 2);
  }
  // One write of the record: a stop leaves the old totals or the new ones.
  Table::FieldValues totals = {{"WARTOSC0", tables::Value::N(wartosc0)},
                               {"VAT", tables::Value::N(vat)},
                               {"NETTO", tables::Value::N(netto)}};
  if (headers.has_field("KWOTA")) totals.emplace_back("KWOTA", tables::Value::N(kwota));
  const bool ok = headers.replace_fields(totals);
  headers.unlock();
  return ok;
}

// The width is a minimum: 7 gives two spaces and "7", 120 fills it, and 1000 takes four
// characters. find_line compares this text exactly, padding included.
std::string lp_text(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%3d", n);
  return buf;
}

}  // namespace rd

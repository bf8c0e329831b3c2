// The article build: work copies of the stock table, the selection walk and the ledger update.
#include "upload/article_build.h"

#include <algorithm>
#include <string>

#include "core/message_window.h"
#include "exchange/activity_log.h"
#include "exchange/exchange_files.h"
#include "platform/console/screen.h"
#include "platform/cp852.h"
#include "platform/keyboard.h"
#include "platform/text.h"
#include "tables/dbf_table.h"
#include "upload/article_build_cache.h"
#include "upload/article_code.h"
#include "upload/article_line.h"
#include "upload/article_selection.h"
#include "upload/ledger.h"
#include "upload/price_error_log.h"
#include "upload/sent_rows.h"
#include "upload/work_copies.h"
#include "wholesale/company.h"
#include "wholesale/database.h"
#include "wholesale/table_helpers.h"

namespace rd {
namespace {

// LICZNIK has five digits: one upload carries at most this many article lines. Articles beyond
// it are not recorded in the ledger, so the next build sends them.
constexpr int kMaxLinesPerUpload = 99999;

using platform::trim;

using platform::rtrim;

std::string text_setting(Context& ctx, std::string_view name, std::string_view fallback) {
  return ctx.settings.text(name).value_or(std::string(fallback));
}

// Leaves the stock table current on its first index and first row, as every caller expects.
void back_to_stock(Context& ctx) {
  ctx.areas.select(kAreaAs);
  if (tables::Table* stock = ctx.areas.current()) {
    stock->set_order(1);
    stock->go_top();
  }
}

// After a failed write of the upload file: the rows this build wrote are forgotten so the next
// build sends them again, and the upload file is put back to the sales-read request so that no
// half-written list is sent.
void undo_written_rows(Context& ctx, tables::Table& ledger) {
  for (ledger.go_top(); !ledger.eof(); ledger.skip()) {
    if (ledger.get_number("LICZNIK") >= 1) ledger.delete_record();
  }
  write_sales_read_request(ctx.fs);
}

// Calls `visit` with the number and stored bytes of every record not marked deleted, in record
// order, reading the table in large blocks (record by record when it is not a dBASE file).
template <typename Visit>
void for_each_live_record(tables::Table& table, Visit visit) {
  constexpr uint32_t kBlockRecords = 4096;
  auto* dbf = dynamic_cast<tables::DbfTable*>(&table);
  if (dbf == nullptr) {
    for (table.go_top(); !table.eof(); table.skip()) visit(table.recno(), table.record_bytes());
    return;
  }
  const size_t rl = dbf->header().record_length;
  const uint32_t count = table.record_count();
  std::string block;
  for (uint32_t first = 1; first <= count;) {
    const uint32_t got =
        dbf->read_records(first, std::min(kBlockRecords, count - first + 1), &block);
    for (uint32_t i = 0; i < got; ++i) {
      const std::string_view record = std::string_view(block).substr(size_t{i} * rl, rl);
      if (record[0] != tables::dbf::kDeleted) visit(first + i, record);
    }
    if (got == 0) {
      table.go_to(first);  // reports what stops the read
      return;
    }
    first += got;
  }
}

// A field's bytes within a stored record of the ledger.
struct FieldSlice {
  size_t offset = 0, length = 0;
  std::string_view of(std::string_view record) const { return record.substr(offset, length); }
};

struct LedgerFields {
  FieldSlice pkasa, kod13, tekst, licznik;
  explicit LedgerFields(const tables::Table& t)
      : pkasa(slice(t, "PKASA")),
        kod13(slice(t, "KOD13")),
        tekst(slice(t, "TEKST")),
        licznik(slice(t, "LICZNIK")) {}
  static FieldSlice slice(const tables::Table& t, std::string_view name) {
    const int f = t.field_index(name);
    if (f < 0) return FieldSlice{};  // a missing field reads as empty
    return {tables::field_offset(t.fields(), f), static_cast<size_t>(t.fields()[f].length)};
  }
};

}  // namespace

bool TWORZ_U(Context& ctx) {
  Routine routine(ctx, "TWORZ_U");
  // 1. Status row (the cycle clears it).
  ctx.screen.say(kStatusRow, 0, cp852("Trwa przesłanie danych do kasy ") + ctx.NR_KASY + " ...");
  ctx.screen.flush();
  // 2. Warehouses served: never warehouse 0 without codes of the register's own.
  ctx.M_MAGAZYN = trim(ctx.PS_MAG).empty() ? std::string(kAllWarehouses) : ctx.PS_MAG;
  const std::string warehouses = trim(ctx.M_MAGAZYN);
  // 3. Stock check.
  const std::string company = company_name(ctx.areas);
  const bool stock_check = company.find("MIRA") != std::string::npos;
  // 4. Esc typed: nothing is sent.
  if (ctx.keyboard.lastkey() == platform::key::kEsc) return false;

  // 5, 6. The two tables of this system, held exclusively for the build.
  if (!prepare_article_table(ctx, kRejected)) {
    _OKNO_(ctx.screen, ctx.keyboard, "PROBLEMY Z as3x.dbf");
    back_to_stock(ctx);
    return false;
  }
  // The ledger is looked up through a map of the register's rows built below, so the walk and
  // its appends do not go through an index of every register's rows.
  if (!prepare_article_table(ctx, kLedger, false)) {
    _OKNO_(ctx.screen, ctx.keyboard, "PROBLEMY Z as5471.dbf");
    back_to_stock(ctx);
    return false;
  }
  tables::Table* ledger = ctx.areas.area(kAreaLedger);

  std::string register_number = ctx.NR_KASY.substr(0, 2);
  register_number.resize(2, ' ');

  // 7. Only the rows written by this build carry a line number. The same pass collects this
  // register's rows: code -> record and line as sent (at most one row per code; the first one
  // counts), so the walk compares lines without moving in the ledger.
  SentRows sent;
  const LedgerFields lf(*ledger);
  for_each_live_record(*ledger, [&](uint32_t recno, std::string_view record) {
    // A stored number is non-zero exactly when one of its digits is.
    const std::string_view licznik = lf.licznik.of(record);
    if (std::any_of(licznik.begin(), licznik.end(), [](char c) { return c >= '1' && c <= '9'; })) {
      ledger->go_to(recno);
      ledger->replace("LICZNIK", tables::Value::N(0));
    }
    // Codes of another width never match the 13-character look-up.
    const std::string_view code = lf.kod13.of(record);
    if (lf.pkasa.of(record) == register_number && code.size() == SentRows::kCodeLength) {
      sent.add(code, recno, rtrim(lf.tekst.of(record)));
    }
  });
  int counter = 1;

  // 8, 9. The stock rows (read once per cycle, see article_build_cache.h) and the work copies.
  ctx.fs.make_directory("ROBRD");
  tables::Table* stock = ctx.areas.area(kAreaAs);
  BuildStock rows;
  if (stock == nullptr || !stock_for_build(ctx, *stock, work_copy_names(ctx.STACJA),
                                           ctx.OPIS.find("5471") != std::string::npos, &rows)) {
    ctx.areas.close(kAreaSortedCopy);
    ctx.areas.close(kAreaLedger);
    back_to_stock(ctx);
    return false;
  }

  // 10. The upload file.
  UploadFileWriter upload(ctx.fs);
  if (!upload.begin(kArticleUploadHeader)) {
    _OKNO_(ctx.screen, ctx.keyboard, "PROBLEMY Z data_in.txt");
    ctx.areas.close(kAreaSortedCopy);
    ctx.areas.close(kAreaLedger);
    back_to_stock(ctx);
    return false;
  }

  // 11. The walk over the sorted rows: the selection (shared by registers with the same rules),
  // then the ledger look-up of each article by the exact (register, code) key.
  SelectionRules rules;
  rules.warehouses = warehouses;
  rules.stock_check = stock_check;
  rules.mag_k = text_setting(ctx, "J_MAG_K", "K");
  rules.mag_u = text_setting(ctx, "J_MAG_U", "U ");
  rules.code_rules = article_code_rules(ctx);
  rules.vat_groups = vat_groups_from_settings(ctx.settings);
  const bool whole_name = ctx.OPIS.find("5471") != std::string::npos;
  for (const SelectedArticle& article : selection_for(ctx, rules, whole_name)) {
    if (counter > kMaxLinesPerUpload) break;
    if (article.price_too_large) {
      log_price_too_large(ctx, article.raw_code, article.nazwa, article.price);
      continue;
    }
    const size_t row = sent.find(article.kod13);
    if (row != SentRows::npos) {
      if (sent.text(row) == article.text) continue;
      ledger->go_to(sent.record(row));
      ledger->replace("TEKST", tables::Value::C(article.text));
      ledger->replace("LICZNIK", tables::Value::N(counter));
      sent.set_text(row, rtrim(article.text));
    } else {
      if (!ledger->append_blank()) break;
      ledger->replace("PKASA", tables::Value::C(register_number));
      ledger->replace("KOD13", tables::Value::C(article.kod13));
      ledger->replace("TEKST", tables::Value::C(article.text));
      ledger->replace("LICZNIK", tables::Value::N(counter));
      sent.add(article.kod13, ledger->recno(), rtrim(article.text));
    }
    upload.add_line(article.text);
    ++counter;
  }

  // 12, 13.
  const bool written = upload.finish();
  if (!written) {
    undo_written_rows(ctx, *ledger);
    _OKNO_(ctx.screen, ctx.keyboard, "PROBLEMY Z data_in.txt");
  }
  ctx.areas.close(kAreaLedger);
  ctx.areas.close(kAreaSortedCopy);
  back_to_stock(ctx);
  return written;
}

}  // namespace rd

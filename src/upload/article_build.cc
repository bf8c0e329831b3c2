// The article build: work copies of the stock table, the selection walk and the ledger update.
#include "upload/article_build.h"

#include <optional>
#include <string>
#include <unordered_map>

#include "app/message_window.h"
#include "exchange/exchange_files.h"
#include "platform/console/screen.h"
#include "platform/cp852.h"
#include "platform/keyboard.h"
#include "upload/article_code.h"
#include "upload/article_line.h"
#include "upload/ledger.h"
#include "upload/name_stripping.h"
#include "upload/price_error_log.h"
#include "upload/work_copies.h"
#include "wholesale/database.h"
#include "wholesale/table_helpers.h"

namespace rd {
namespace {

constexpr int kStatusRow = 22;
// LICZNIK has five digits: one upload carries at most this many article lines. Articles beyond
// it are not recorded in the ledger, so the next build sends them.
constexpr int kMaxLinesPerUpload = 99999;

std::string trim(std::string_view s) {
  size_t begin = s.find_first_not_of(' ');
  if (begin == std::string_view::npos) return {};
  size_t end = s.find_last_not_of(' ');
  return std::string(s.substr(begin, end - begin + 1));
}

std::string rtrim(std::string_view s) {
  size_t end = s.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string() : std::string(s.substr(0, end + 1));
}

std::string text_setting(Context& ctx, std::string_view name, std::string_view fallback) {
  const tables::Value* value = ctx.settings.find(name);
  if (value == nullptr || value->type != tables::Value::Type::Character) {
    return std::string(fallback);
  }
  return value->str;
}

// Leaves the stock table current on its first index and first row, as every caller expects.
void back_to_stock(Context& ctx) {
  ctx.areas.select(kAreaAs);
  if (tables::Table* stock = ctx.areas.current()) {
    stock->set_order(1);
    stock->go_top();
  }
}

// Steps 8 and 9: the work copies; the sorted one is left open (and current) in its work area.
bool make_sorted_copy(Context& ctx) {
  ctx.fs.make_directory("ROBRD");
  tables::Table* stock = ctx.areas.area(kAreaAs);
  if (stock == nullptr) return false;
  const WorkCopyNames names = work_copy_names(ctx.STACJA);
  const bool whole_name = ctx.OPIS.find("5471") != std::string::npos;
  if (!write_work_copies(ctx, *stock, names, whole_name)) return false;
  ctx.areas.select(kAreaSortedCopy);
  return ctx.areas.use(names.sorted, "ass", true);
}

// After a failed write of the upload file: the rows this build wrote are forgotten so the next
// build sends them again, and the upload file is put back to the sales-read request so that no
// half-written list is sent.
void undo_written_rows(Context& ctx, tables::Table& ledger) {
  for (ledger.go_top(); !ledger.eof(); ledger.skip()) {
    if (ledger.get_number("LICZNIK") >= 1) ledger.delete_record();
  }
  write_sales_read_request(ctx);
}

// Field numbers of the sorted work copy read by the walk.
struct StockFields {
  int nazwa, mag, indeks, kod13, cena2, cena3, ilosc, podatek0;
  explicit StockFields(const tables::Table& t)
      : nazwa(t.field_index("NAZWA")),
        mag(t.field_index("MAG")),
        indeks(t.field_index("INDEKS")),
        kod13(t.field_index("KOD13")),
        cena2(t.field_index("CENA2")),
        cena3(t.field_index("CENA3")),
        ilosc(t.field_index("ILOSC")),
        podatek0(t.field_index("PODATEK0")) {}
};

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

// A row of this register in the ledger: where it is and the line it holds, without trailing
// blanks (the comparison ignores them).
struct SentRow {
  uint32_t record;
  std::string text;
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
  const std::string company = company_name(ctx);
  const bool stock_check = company.find("MIRA") != std::string::npos;
  // 4. Esc typed: nothing is sent.
  if (ctx.keyboard.lastkey() == platform::key::kEsc) return false;

  // 5, 6. The two tables of this system, held exclusively for the build.
  if (!prepare_article_table(ctx, kRejected)) {
    _OKNO_(ctx, "PROBLEMY Z as3x.dbf");
    back_to_stock(ctx);
    return false;
  }
  // The ledger is looked up through a map of the register's rows built below, so the walk and
  // its appends do not go through an index of every register's rows.
  if (!prepare_article_table(ctx, kLedger, false)) {
    _OKNO_(ctx, "PROBLEMY Z as5471.dbf");
    back_to_stock(ctx);
    return false;
  }
  tables::Table* ledger = ctx.areas.area(kAreaLedger);

  std::string register_number = ctx.NR_KASY.substr(0, 2);
  register_number.resize(2, ' ');

  // 7. Only the rows written by this build carry a line number. The same pass collects this
  // register's rows: code -> record and line as sent (at most one row per code; the first one
  // counts), so the walk compares lines without moving in the ledger.
  std::unordered_map<std::string, SentRow> sent;
  const LedgerFields lf(*ledger);
  for (ledger->go_top(); !ledger->eof(); ledger->skip()) {
    const std::string_view record = ledger->record_bytes();
    // A stored number is non-zero exactly when one of its digits is.
    if (lf.licznik.of(record).find_first_of("123456789") != std::string_view::npos) {
      ledger->replace("LICZNIK", tables::Value::N(0));
    }
    if (lf.pkasa.of(record) == register_number) {
      sent.emplace(std::string(lf.kod13.of(record)),
                   SentRow{ledger->recno(), rtrim(lf.tekst.of(record))});
    }
  }
  int counter = 1;

  // 8, 9. Work copies.
  if (!make_sorted_copy(ctx)) {
    ctx.areas.close(kAreaSortedCopy);
    ctx.areas.close(kAreaLedger);
    back_to_stock(ctx);
    return false;
  }
  tables::Table* rows = ctx.areas.area(kAreaSortedCopy);
  rows->set_order(0);

  // 10. The upload file.
  UploadFileWriter upload(ctx.fs);
  if (!upload.begin(kArticleUploadHeader)) {
    _OKNO_(ctx, "PROBLEMY Z data_in.txt");
    ctx.areas.close(kAreaSortedCopy);
    ctx.areas.close(kAreaLedger);
    back_to_stock(ctx);
    return false;
  }
  std::string previous_code = "xxxxxxxxxxx";

  const StockFields f(*rows);
  const ArticleCodeRules code_rules = article_code_rules(ctx);
  const VatGroups vat_groups = vat_groups_from_settings(ctx.settings);
  const std::string mag_k = text_setting(ctx, "J_MAG_K", "K");
  const std::string mag_u = text_setting(ctx, "J_MAG_U", "U ");
  // 11. The walk over the sorted copy.
  for (rows->go_top(); !rows->eof() && counter <= kMaxLinesPerUpload; rows->skip()) {
    if (rows->get(f.cena2).num <= 0) continue;
    if (stock_check && rows->get(f.ilosc).num <= 0) continue;
    const std::string mag = rows->get(f.mag).str;
    if (mag.empty() || warehouses.find(mag) == std::string::npos) continue;
    if (mag.starts_with(mag_k) || mag_u.find(mag) != std::string::npos) continue;
    const std::string nazwa = rows->get(f.nazwa).str;
    if (trim(nazwa).empty()) continue;

    std::string raw_code;  // what the ledger is keyed by
    if (code_rules.jest_kod13) {
      raw_code = rows->get(f.kod13).str;
    } else {
      raw_code = rows->get(f.indeks).str;
      raw_code.resize(8, ' ');
      raw_code += "     ";
    }
    const std::string code = article_code(raw_code, code_rules);

    if (leading_number(rows->get(f.podatek0).str) > 23) continue;
    if (code.find_first_not_of('0') == std::string::npos) continue;
    if (previous_code.starts_with(code)) continue;
    previous_code = code;

    ArticleLineInput input;
    input.code = code;
    input.nazwa = nazwa;
    input.price =
        article_price(rows->get(f.cena2).num,
                      f.cena3 >= 0 ? std::optional<double>(rows->get(f.cena3).num) : std::nullopt);
    input.podatek0 = rows->get(f.podatek0).str;
    ArticleLine line = article_line(input, vat_groups);
    if (line.status == ArticleLineStatus::PriceTooLarge) {
      log_price_too_large(ctx, raw_code, nazwa, input.price);
      continue;
    }
    if (line.status != ArticleLineStatus::Ok) continue;

    // The exact look-up of (register, code): the whole 13-character code.
    std::string kod13 = raw_code.substr(0, 13);
    kod13.resize(13, ' ');
    auto row = sent.find(kod13);
    if (row != sent.end()) {
      if (row->second.text == line.text) continue;
      ledger->go_to(row->second.record);
      ledger->replace("TEKST", tables::Value::C(line.text));
      ledger->replace("LICZNIK", tables::Value::N(counter));
      row->second.text = rtrim(line.text);
    } else {
      if (!ledger->append_blank()) break;
      ledger->replace("PKASA", tables::Value::C(register_number));
      ledger->replace("KOD13", tables::Value::C(kod13));
      ledger->replace("TEKST", tables::Value::C(line.text));
      ledger->replace("LICZNIK", tables::Value::N(counter));
      sent.emplace(kod13, SentRow{ledger->recno(), rtrim(line.text)});
    }
    upload.add_line(line.text);
    ++counter;
  }

  // 12, 13.
  const bool written = upload.finish();
  if (!written) {
    undo_written_rows(ctx, *ledger);
    _OKNO_(ctx, "PROBLEMY Z data_in.txt");
  }
  ctx.areas.close(kAreaLedger);
  ctx.areas.close(kAreaSortedCopy);
  back_to_stock(ctx);
  return written;
}

}  // namespace rd

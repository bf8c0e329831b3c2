// The article build: work copies of the stock table, the selection walk and the ledger update.
#include "upload/article_build.h"

#include <algorithm>
#include <memory>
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
#include "upload/ledger_writes.h"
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

// One build for the current register: what it serves, the ledger it updates and how far the
// upload file has got.
struct ArticleBuild {
  ArticleBuild(Context& context, ArticleBuildCache& build_cache)
      : ctx(context), cache(build_cache) {}

  Context& ctx;
  ArticleBuildCache& cache;
  std::string M_MAGAZYN;        // the warehouses of the current register's articles
  bool stock_check = false;     // articles without stock are skipped
  bool whole_name = false;      // sorted by the whole name (an RD-5471 register), else by 17
  std::string register_number;  // NR_KASY as the ledger's PKASA holds it (2 characters)
  tables::DbfTable* ledger = nullptr;
  std::unique_ptr<LedgerWrites> ledger_writes;  // what the build changes in the ledger
  const ArticleSelection* selection = nullptr;  // the rows offered, shared by like registers
  SentRows sent;                                // this register's ledger rows, looked up by code
  int counter = 1;  // the line number the next article line written gets
};

std::string text_setting(const tables::VariableStore& settings, std::string_view name,
                         std::string_view fallback) {
  return settings.text(name).value_or(std::string(fallback));
}

// Leaves the stock table current on its first index and first row, as every caller expects.
void back_to_stock(tables::WorkAreas& areas) {
  areas.select(kAreaAs);
  if (tables::Table* stock = areas.current()) {
    stock->set_order(1);
    stock->go_top();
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

// Step 1: the status row (the cycle clears it).
void show_build_status(platform::Screen& screen, const std::string& nr_kasy) {
  screen.say(kStatusRow, 0, cp852("Trwa przesłanie danych do kasy ") + nr_kasy + " ...");
  screen.flush();
}

// Steps 2 and 3: the warehouses served (never warehouse 0 without codes of the register's own)
// and the stock check, for a company named "...MIRA...".
void choose_what_is_served(ArticleBuild& build) {
  const std::string& ps_mag = build.ctx.PS_MAG;
  build.M_MAGAZYN = trim(ps_mag).empty() ? std::string(kAllWarehouses) : ps_mag;
  build.stock_check = company_name(build.ctx.areas).find("MIRA") != std::string::npos;
  build.whole_name = build.ctx.OPIS.find("5471") != std::string::npos;
  build.register_number = build.ctx.NR_KASY.substr(0, 2);
  build.register_number.resize(2, ' ');
}

// Steps 5 and 6: the two tables of this system, held exclusively for the build. The ledger is
// looked up through the map of the register's rows (collect_sent_rows), so the walk and its
// appends do not go through an index of every register's rows. False (told, the stock table
// current again) when either is held elsewhere.
bool open_article_tables(ArticleBuild& build) {
  const char* problem = nullptr;
  if (!prepare_article_table(build.ctx, kRejected)) {
    problem = "PROBLEMY Z as3x.dbf";
  } else if (!prepare_article_table(build.ctx, kLedger, false)) {
    problem = "PROBLEMY Z as5471.dbf";
  }
  if (problem != nullptr) {
    _OKNO_(build.ctx.screen, build.ctx.keyboard, problem);
    back_to_stock(build.ctx.areas);
    return false;
  }
  build.ledger = dynamic_cast<tables::DbfTable*>(build.ctx.areas.area(kAreaLedger));
  if (build.ledger == nullptr) {
    _OKNO_(build.ctx.screen, build.ctx.keyboard, "PROBLEMY Z as5471.dbf");
    build.ctx.areas.close(kAreaLedger);
    back_to_stock(build.ctx.areas);
    return false;
  }
  build.ledger_writes = std::make_unique<LedgerWrites>(build.ctx.table_env, *build.ledger);
  return true;
}

// A text without its trailing blanks, where it is.
std::string_view without_trailing_blanks(std::string_view text) {
  const size_t end = text.find_last_not_of(platform::kBlank);
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

// Step 7: only the rows written by this build carry a line number. The same pass collects this
// register's rows of the articles the selection offers: code -> record and line as sent (at most
// one row per code; the first one counts), so the walk compares lines without moving in the
// ledger. A line the selection has as well is kept as a view of the selection's.
void collect_sent_rows(ArticleBuild& build) {
  const LedgerFields lf(*build.ledger);
  const ArticleSelection& selection = *build.selection;
  build.sent.reserve(selection.size());
  build.ledger_writes->clear_numbers_and_visit([&](uint32_t recno, std::string_view record) {
    // Codes of another width never match the 13-character look-up.
    const std::string_view code = lf.kod13.of(record);
    if (lf.pkasa.of(record) != build.register_number || code.size() != SentRows::kCodeLength) {
      return;
    }
    size_t row = selection.first_with_code(code);
    if (row == ArticleSelection::npos) return;  // never looked up
    const std::string_view sent = without_trailing_blanks(lf.tekst.of(record));
    for (; row != ArticleSelection::npos; row = selection.next_with_code(row)) {
      if (selection[row].text == sent) {
        build.sent.add(code, recno, selection[row].text, true);
        return;
      }
    }
    build.sent.add(code, recno, sent);
  });
}

// Lets go of the tables after a build that stopped before its upload file was written.
void abandon_build(ArticleBuild& build) {
  build.ledger_writes->finish();  // the line numbers cleared
  build.ctx.areas.close(kAreaSortedCopy);
  build.ctx.areas.close(kAreaLedger);
  back_to_stock(build.ctx.areas);
}

// The rules of step 11's selection, shared by registers with the same ones.
SelectionRules selection_rules(ArticleBuild& build) {
  const tables::VariableStore& settings = build.ctx.settings;
  SelectionRules rules;
  rules.warehouses = trim(build.M_MAGAZYN);
  rules.stock_check = build.stock_check;
  rules.mag_k = text_setting(settings, "J_MAG_K", "K");
  rules.mag_u = text_setting(settings, "J_MAG_U", "U ");
  rules.code_rules = article_code_rules(build.ctx.JEST_KOD13, build.ctx.areas, build.ctx.fs);
  rules.vat_groups = vat_groups_from_settings(settings);
  return rules;
}

// Steps 8 and 9: the stock rows (read once per cycle, see article_build_cache.h) and the work
// copies. False (the build abandoned) when they cannot be had.
bool make_work_copies(ArticleBuild& build) {
  build.ctx.fs.make_directory("ROBRD");
  tables::Table* stock = build.ctx.areas.area(kAreaAs);
  const WorkCopyNames names = work_copy_names(build.ctx.STACJA);
  BuildStock rows;
  if (stock == nullptr ||
      !build.cache.stock_for_build(build.ctx.table_env, *stock, names, build.whole_name, &rows)) {
    abandon_build(build);
    return false;
  }
  build.selection = &build.cache.selection_for(selection_rules(build), build.whole_name);
  return true;
}

// Step 10: the upload file emptied and given the article-upload header. False (told, the build
// abandoned) when it cannot be created; it may then still hold an earlier list.
bool begin_upload_file(ArticleBuild& build, UploadFileWriter& upload) {
  if (upload.begin(kArticleUploadHeader)) return true;
  _OKNO_(build.ctx.screen, build.ctx.keyboard, "PROBLEMY Z data_in.txt");
  abandon_build(build);
  return false;
}

// The ledger look-up of one article by the exact (register, code) key: the same line changes
// nothing (false); another line is rewritten and numbered; no row gets a numbered row appended
// (kept for the one write after the upload file).
bool enter_in_ledger(ArticleBuild& build, const SelectedArticle& article) {
  LedgerWrites& ledger = *build.ledger_writes;
  const size_t row = build.sent.find(article.kod13);
  if (row != SentRows::npos) {
    if (build.sent.text(row) == article.text) return false;
    ledger.rewrite(build.sent.record(row), build.register_number, article.kod13, article.text,
                   build.counter);
    build.sent.set_text(row, without_trailing_blanks(article.text), true);
    return true;
  }
  const uint32_t recno =
      ledger.append(build.register_number, article.kod13, article.text, build.counter);
  build.sent.add(article.kod13, recno, without_trailing_blanks(article.text), true);
  return true;
}

// Step 11: the walk over the sorted rows: the selection, then each article entered in the
// ledger and, when it is new or changed, written into the upload file. A price too large for the
// line goes to the error log instead.
void write_articles(ArticleBuild& build, UploadFileWriter& upload) {
  const ArticleSelection& selection = *build.selection;
  build.ledger_writes->reserve(selection.size());
  for (size_t i = 0; i < selection.size(); ++i) {
    const SelectedArticle article = selection[i];
    if (build.counter > kMaxLinesPerUpload) break;
    if (const PriceTooLarge* row = article.price_too_large) {
      log_price_too_large(build.ctx.fs, build.ctx.clock, build.ctx.NR_KASY, row->raw_code,
                          row->nazwa, row->price);
      continue;
    }
    if (!enter_in_ledger(build, article)) continue;
    upload.add_line(article.text);
    ++build.counter;
  }
}

// Steps 12 and 13: the final CR LF, the new ledger rows appended, the ledger and the sorted copy
// closed, the stock table current again. False (told) when the upload file failed: the rows this
// build wrote are then forgotten so the next build sends them again, and the upload file is put
// back to the sales-read request if it can be (the caller sends nothing either way). Rows whose
// append failed after a whole upload file are only sent again by the next build.
bool finish_upload_file(ArticleBuild& build, UploadFileWriter& upload) {
  const bool written = upload.finish();
  if (written) {
    build.ledger_writes->finish();
  } else {
    build.ledger_writes->undo();
    write_sales_read_request(build.ctx.fs);
    _OKNO_(build.ctx.screen, build.ctx.keyboard, "PROBLEMY Z data_in.txt");
  }
  build.ctx.areas.close(kAreaLedger);
  build.ctx.areas.close(kAreaSortedCopy);
  back_to_stock(build.ctx.areas);
  return written;
}

}  // namespace

// TWORZ_U, "create the upload": builds the register's article list into the upload file.
bool TWORZ_U(Context& ctx, ArticleBuildCache& cache, UnwrittenUpload* unwritten) {
  Routine routine(ctx, "TWORZ_U");
  show_build_status(ctx.screen, ctx.NR_KASY);
  ArticleBuild build(ctx, cache);
  choose_what_is_served(build);
  // Step 4: Esc typed, nothing is sent and no table or file is touched.
  if (ctx.keyboard.lastkey() == platform::key::kEsc) return false;
  if (!open_article_tables(build)) return false;
  if (!make_work_copies(build)) return false;
  collect_sent_rows(build);
  UploadFileWriter upload(ctx.fs);
  bool written = begin_upload_file(build, upload);
  if (written) {
    write_articles(build, upload);
    written = finish_upload_file(build, upload);
  }
  if (!written && unwritten != nullptr) *unwritten = {true, upload.error()};
  return written;
}

}  // namespace rd

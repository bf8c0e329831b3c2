// Opening the ledger and the rejected-articles table with a fresh index, and replacing them by
// rewritten copies.
#include "upload/ledger.h"

#include "tables/key_expression.h"
#include "wholesale/create_table.h"
#include "wholesale/file_names.h"
#include "wholesale/locks.h"

namespace rd {

std::string ledger_key(std::string_view pkasa, std::string_view kod13) {
  std::string key(pkasa.substr(0, 2));
  key.resize(2, ' ');
  std::string code(kod13.substr(0, 13));
  code.resize(13, ' ');
  return key + tables::descend_bytes(code);
}

bool open_article_table(Context& ctx, const ArticleTable& table, bool with_index) {
  ctx.areas.select(table.area);
  if (!NET_USE(ctx, table.file, table.alias, true, 1)) return false;
  tables::Table* t = ctx.areas.current();
  ctx.fs.remove(std::string(table.index) + ".ntx");
  if (with_index && !t->create_index(table.index, kLedgerKey)) {
    ctx.areas.close();
    return false;
  }
  t->go_top();
  return true;
}

bool prepare_article_table(Context& ctx, const ArticleTable& table, bool with_index) {
  const std::string dbf = std::string(table.file) + ".DBF";
  if (!FILE_X(ctx.fs, dbf)) {
    if (!TWORZ(ctx, table.definition, true, ctx.STACJA)) return false;
  } else {
    ctx.areas.select(table.area);
    if (!NET_USE(ctx, table.file, table.alias, true, 1)) return false;
    bool layout_ok = ctx.areas.current()->has_field("PKASA");
    ctx.areas.close();
    if (!layout_ok && !TWORZ(ctx, table.definition, true, ctx.STACJA)) return false;
  }
  return open_article_table(ctx, table, with_index);
}

void replace_table_file(platform::FileSystem& fs, std::string_view target, std::string_view copy) {
  const std::string target_dbf = std::string(target) + ".dbf";
  const std::string copy_dbf = std::string(copy) + ".dbf";
  if (fs.rename(copy_dbf, target_dbf)) return;
  fs.remove(target_dbf);
  fs.rename(copy_dbf, target_dbf);
}

// USUN_KASE_Z_AS5471, "remove the register from AS5471": drops a register's rows from the ledger.
bool USUN_KASE_Z_AS5471(Context& ctx, std::string_view pkasa) {
  Routine routine(ctx, "USUN_KASE_Z_AS5471");
  if (!FILE_X(ctx.fs, "AS5471.DBF")) return false;
  const int caller_area = ctx.areas.selected();
  bool done = false;
  if (open_article_table(ctx, kLedger)) {
    std::string register_number(pkasa.substr(0, 2));
    register_number.resize(2, ' ');
    tables::Table* ledger = ctx.areas.current();
    done = ledger->copy_to(
        "brenk60", [&](tables::Table& t) { return t.get_string("PKASA") != register_number; });
    ctx.areas.close();
    if (done) {
      ctx.fs.remove("AS5471.NTX");
      replace_table_file(ctx.fs, "AS5471", "brenk60");
    }
  }
  ctx.areas.select(caller_area);
  return done;
}

}  // namespace rd

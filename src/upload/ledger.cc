// Opening the ledger and the rejected-articles table with a fresh index, and replacing them by
// rewritten copies.
#include "upload/ledger.h"

#include "core/error_note.h"
#include "platform/cp852.h"
#include "platform/file_error.h"
#include "tables/key_expression.h"
#include "wholesale/create_table.h"
#include "wholesale/file_names.h"
#include "wholesale/locks.h"

namespace rd {

// Both parts are cut or padded to fixed widths, so the key has 15 characters for short and long
// input alike: register "1" becomes "1 ". The code is padded before its bytes are turned round,
// because the index expression works on the stored, blank-padded field; a padding blank (0x20)
// thus becomes 0xE0 in the key.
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
  // Erased only once the exclusive open has succeeded; when the table is held elsewhere the call
  // has already returned and the index file stays untouched.
  ctx.fs.remove(std::string(table.index) + ".ntx");
  if (with_index && !t->create_index(table.index, kLedgerKey)) {
    ctx.areas.close();
    // Closing here gives up the exclusive hold, so a failed call does not keep other stations out.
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
    // This first open only looks at the layout. The table is closed again before TWORZ may replace
    // the file, and open_article_table below then opens it afresh.
    ctx.areas.select(table.area);
    if (!NET_USE(ctx, table.file, table.alias, true, 1)) return false;
    bool layout_ok = ctx.areas.current()->has_field("PKASA");
    ctx.areas.close();
    if (!layout_ok && !TWORZ(ctx, table.definition, true, ctx.STACJA)) return false;
  }
  return open_article_table(ctx, table, with_index);
}

bool replace_table_file(platform::FileSystem& fs, std::string_view target, std::string_view copy,
                        platform::FileError* why) {
  const std::string target_dbf = std::string(target) + ".dbf";
  const std::string copy_dbf = std::string(copy) + ".dbf";
  if (fs.rename(copy_dbf, target_dbf)) return true;
  // Fetched at once, before another file call can change it. When the erase is refused too, this
  // first reason is the one reported; when the erase succeeds but the second rename fails, that
  // later reason takes its place.
  platform::FileError reason = fs.last_error();
  if (fs.remove(target_dbf)) {
    if (fs.rename(copy_dbf, target_dbf)) return true;
    reason = fs.last_error();
  }
  if (why != nullptr) *why = reason;
  return false;
}

bool compact_article_table(Context& ctx, const ArticleTable& table, std::string_view copy) {
  tables::Table* open_table = ctx.areas.area(table.area);
  if (open_table == nullptr) return false;
  // Order 1 makes copy_to follow the index, so the copy comes out in key order.
  open_table->set_order(1);
  const bool copied = open_table->copy_to(copy);
  // Closed before the result is looked at: the table is released after a failed copy as well, and
  // its file must not be open here when it is replaced.
  ctx.areas.close(table.area);
  if (!copied) return false;
  platform::FileError why;
  if (replace_table_file(ctx.fs, table.file, copy, &why)) return true;
  append_error_note(ctx.fs, ctx.clock, "Nie zapisano",
                    platform::with_file_error(std::string(table.file) + ".DBF", why) +
                        cp852(" - usunięte wiersze zostają w nim, oznaczone jako usunięte"),
                    NoteRepeat::kNotTwiceInARow);
  return false;
}

// USUN_KASE_Z_AS5471, "remove the register from AS5471": drops a register's rows from the ledger.
LedgerRowsRemoval USUN_KASE_Z_AS5471(Context& ctx, std::string_view pkasa,
                                     platform::FileError* why) {
  Routine routine(ctx, "USUN_KASE_Z_AS5471");
  if (!FILE_X(ctx.fs, "AS5471.DBF")) return LedgerRowsRemoval::kNoLedger;
  // Opening the ledger selects its own work area, so the caller's is noted first. The return above
  // needs no restoring, as nothing has been selected by then.
  const int caller_area = ctx.areas.selected();
  platform::FileError reason;
  LedgerRowsRemoval result = LedgerRowsRemoval::kNotRemoved;
  if (!open_article_table(ctx, kLedger)) {
    reason.kind = platform::FileErrorKind::kInUse;  // held by another station
  } else {
    // Brought to the field's two characters, since the copy filter compares whole stored values:
    // "1" has to become "1 " to match.
    std::string register_number(pkasa.substr(0, 2));
    register_number.resize(2, ' ');
    tables::Table* ledger = ctx.areas.current();
    // A copy that cannot be written has been reported by the table layer already.
    const bool copied = ledger->copy_to(
        "brenk60", [&](tables::Table& t) { return t.get_string("PKASA") != register_number; });
    ctx.areas.close();
    if (copied) {
      // The index file is rebuilt by every user: one left behind does no harm.
      ctx.fs.remove("AS5471.NTX");
      // A failed replacement still counts when the ledger file is gone, because no row of the
      // register is left in it. With the old file still in place the result stays kNotRemoved and
      // `reason` holds the cause.
      if (replace_table_file(ctx.fs, "AS5471", "brenk60", &reason) ||
          !FILE_X(ctx.fs, "AS5471.DBF")) {
        result = LedgerRowsRemoval::kRemoved;
      }
    }
  }
  if (result == LedgerRowsRemoval::kNotRemoved && why != nullptr) *why = reason;
  ctx.areas.select(caller_area);
  return result;
}

}  // namespace rd

// The sent-articles ledger "AS5471.DBF" and the rejected-articles table "AS3X.DBF": their
// layout, opening with a fresh index, and the rewrites that drop rows from them.
//
// Both tables have the same four fields:
//   FIELD    TYPE  WIDTH  MEANING
//   PKASA    C     2      register number (01, 02, ...)
//   KOD13    C     13     the stock row's KOD13 as stored, or its INDEKS + 5 blanks
//   TEKST    C     100    the article line last written (ledger) or refused (rejected), blank-
//                         padded to 100
//   LICZNIK  N     5.0    ledger: the line's position among the article lines of the latest
//                         build (1, 2, ...), 0 for rows not written by it; rejected table: 0
// Index (rebuilt by every user, never trusted from an earlier run): "pkasa+DESCEND(kod13)",
// 15 characters, register ascending and, within one register, code descending.
//
// Invariant: at most one ledger row per (PKASA, KOD13); a row is appended only after an exact
// look-up of that 15-character key failed.
// Invariant: the ledger file is only ever replaced whole by renaming a complete copy over it, so a
// failure half-way leaves either the old or the new ledger.
#pragma once

#include <string>
#include <string_view>

#include "core/context.h"

namespace rd {

inline constexpr int kAreaLedger = 102;      // alias as5471
inline constexpr int kAreaRejected = 105;    // alias as3x
inline constexpr int kAreaStockCopy = 200;   // alias as_
inline constexpr int kAreaSortedCopy = 202;  // alias ass

inline constexpr const char* kLedgerSpec =
    "AS5471,PKASA     ,C, 2,  0,KOD13     ,C,13,  0,TEKST     ,C,100,  0,LICZNIK   ,N, 5,  0";
inline constexpr const char* kRejectedSpec =
    "AS3X,PKASA     ,C, 2,  0,KOD13     ,C,13,  0,TEKST     ,C,100,  0,LICZNIK   ,N, 5,  0";
inline constexpr const char* kLedgerKey = "pkasa+DESCEND(kod13)";

// One of the two tables: its file, alias, index file, work area and creation string.
struct ArticleTable {
  const char* file;   // "AS5471" / "AS3X"
  const char* alias;  // "as5471" / "as3x"
  const char* index;  // "as5471" / "as3x"
  int area;
  const char* definition;
};
inline constexpr ArticleTable kLedger{"AS5471", "as5471", "as5471", kAreaLedger, kLedgerSpec};
inline constexpr ArticleTable kRejected{"AS3X", "as3x", "as3x", kAreaRejected, kRejectedSpec};

// The 15-character look-up key of (register, code): the register number in 2 characters and the
// descending form of the 13-character code (every byte b as (256 - b) mod 256).
std::string ledger_key(std::string_view pkasa, std::string_view kod13);

// Opens `table` exclusively (NET_USE, wait 1) in its work area, erases its index file and (with
// `with_index`) builds the index afresh; a user that keeps its own look-up leaves it out, and no
// stale index file is left behind either way. The work area stays selected. False when the table
// is held elsewhere (or the index cannot be built); the area is then closed.
// REQUIRES: the table file exists.
bool open_article_table(Context& ctx, const ArticleTable& table, bool with_index = true);

// Makes sure `table` exists with the right layout, then opens it as open_article_table does:
// a missing file is created; a file without a PKASA field is replaced by an empty one.
bool prepare_article_table(Context& ctx, const ArticleTable& table, bool with_index = true);

// Replaces the table file `target` ("AS5471") by the complete copy `copy` ("xxx3"), both without
// extension: the copy is renamed over the target. If that rename is refused, the target is erased
// and the rename tried again; a copy that still cannot be renamed is left in place rather than
// erased, so its rows are not lost. Leaves the index file alone (every user rebuilds it).
// True when the target now is the copy. False, with the system's reason in `why` (when given),
// when it is not: the target is then as it was, or gone when only its erasing went through.
bool replace_table_file(platform::FileSystem& fs, std::string_view target, std::string_view copy,
                        platform::FileError* why = nullptr);

// Writes the open `table` (in its work area) without its deleted rows, in index order, to `copy`
// ("xxx3", "temp33"), closes it and puts the copy in its place. False when that cannot be done:
// the deleted rows then stay in the table, marked (every user passes over them), and the error
// log says why (a copy that cannot be written is reported by the table layer itself).
bool compact_article_table(Context& ctx, const ArticleTable& table, std::string_view copy);

// What USUN_KASE_Z_AS5471 did.
enum class LedgerRowsRemoval {
  kRemoved,     // the register has no row in the ledger any more
  kNoLedger,    // there is no ledger: nothing to remove
  kNotRemoved,  // the ledger still holds the register's rows (held elsewhere, not writable)
};

// Removes every ledger row of one register (the register editor's F9): when "AS5471.DBF" exists
// and can be opened exclusively, the rows of other registers are written in index order to
// "brenk60", the ledger and its index file are erased and "brenk60.DBF" becomes "AS5471.DBF".
// The caller's current work area is selected again afterwards. The rejected-articles table is
// not touched. kNotRemoved (with the reason in `why`, when given and known) when the ledger is
// held by another station or cannot be replaced; a ledger erased on the way whose copy could not
// take its place counts as removed (no register has rows left; the copy "brenk60.dbf" stays).
LedgerRowsRemoval USUN_KASE_Z_AS5471(Context& ctx, std::string_view pkasa,
                                     platform::FileError* why = nullptr);

}  // namespace rd

// TWORZ_U: the article (PLU) upload for the current register. Picks the stock rows the register
// should offer, formats each as an article line and writes into "DATA_IN.TXT" only the lines that
// differ from what the sent-articles ledger says the register holds; the ledger is brought up to
// date and every line written is numbered in LICZNIK, so that a refusal can be traced back.
//
// Steps:
//   1  "Trwa przesłanie danych do kasy <NR_KASY> ..." on the status row (row 22, column 0)
//   2  warehouse list M_MAGAZYN: PS_MAG (the register's PMAG) unless blank, else every code but 0
//   3  stock check (articles without stock skipped) only for a company named "...MIRA..."
//   4  Esc as the last key read: return false before any table or file is touched
//   5  "AS3X.DBF" created when missing (replaced when it has no PKASA), opened exclusively and
//      indexed afresh; refused: "PROBLEMY Z as3x.dbf", false
//   6  the same for the ledger "AS5471.DBF"; refused: "PROBLEMY Z as5471.dbf", false
//   7  LICZNIK := 0 in every ledger row; line counter := 1 (done in the ledger pass after step 9,
//      so a build that cannot make its work copies leaves the numbers of the list last sent)
//   8  stock rows not deleted copied to robrd\as_<STACJA>, names stripped (leading blanks too)
//   9  sorted by "nazwa+mag+indeks" when OPIS contains "5471", else by
//      "SUBSTR(nazwa,1,17)+mag+indeks", and written in that order to robrd\ass<STACJA>
//  10  "DATA_IN.TXT" emptied and given the article-upload header; previous code "xxxxxxxxxxx";
//      refused: "PROBLEMY Z data_in.txt", false
//  11  each sorted row: the skips (price, stock, warehouse, J_MAG_K, J_MAG_U, blank name, VAT rate
//      above 23, code value 0, previous code beginning with the code), the code becomes the
//      previous code, the line (skipped without a VAT group, or with a price too large to write,
//      which goes to the error log once per run), then the ledger look-up by the exact 15-character
//      key: same TEKST (trailing blanks ignored) -> nothing; other TEKST -> rewritten, LICZNIK :=
//      counter, line written; no row -> appended (the new rows go into the ledger together
//      after step 12), line written
//  12  final CR LF, the file closed; any write or the close failed: the rows this build entered
//      in the ledger are dropped again (the next build sends them), "PROBLEMY Z data_in.txt", false
//  13  ledger and sorted copy closed; the stock table current again on order 1, first row
//
// Numbering: the article line whose ledger row has LICZNIK = k is line k + 1 of the upload file.
#pragma once

#include "core/context.h"
#include "platform/file_error.h"
#include "upload/article_build_cache.h"

namespace rd {

// A build that gave up because the upload file could not be written, and the system's reason.
struct UnwrittenUpload {
  bool happened = false;
  platform::FileError why;
};

// REQUIRES: the wholesale database open (INIT_DBF): stock table `as`, company record `firma`;
// the current-register variables (NR_KASY, OPIS, PS_MAG) loaded.
// True: the upload file has been written afresh, every write and its close succeeded, and the
// ledger brought up to date. False: nothing may be sent from the upload file. Either the build
// stopped before it wrote the file, which still holds what the readout left, or the file could
// not be written whole (then `unwritten`, when given, says so and why); in both cases the ledger
// holds no row of this build as sent (at most its LICZNIK values are cleared). The
// rejected-articles table is left open in its work area.
// `cache` holds what the builds keep from one to the next (the program keeps one for its run).
bool TWORZ_U(Context& ctx, ArticleBuildCache& cache, UnwrittenUpload* unwritten = nullptr);

}  // namespace rd

// INIT_DBF, OUT_NET, ZAMKNIECIE_ZB.
#include "wholesale/database.h"

#include "core/error_note.h"
#include "core/message_window.h"
#include "platform/cp852.h"
#include "wholesale/create_table.h"
#include "wholesale/file_names.h"
#include "wholesale/locks.h"

namespace rd {

// The first item is the path; every four items after it make one field, so "CENA0,N,14,4" is a
// number 14 wide with 4 decimals. The literals join into one string, so the comma ending each line
// is needed.
const char* const kSalesWorkTableSpec =
    "robrd\\d01,R_P,C,1,0,S_Z,C,1,0,RD,C,3,0,NRD,C,8,0,DATA,D,8,0,MAG,C,1,0,LP,C,3,0,"
    "KTO,C,1,0,ODB,C,8,0,INDEKS,C,8,0,NAZWA,C,30,0,JM,C,3,0,UPUST0,N,4,1,CENA0,N,14,4,"
    "CENA,N,14,4,NB,C,1,0,ILOSC,N,15,3,WARTOSC,N,14,2,PODATEK0,C,2,0,PODATEK,N,14,4,"
    "BRUTTO,N,16,2,SWW,C,8,0,PKWIU,C,10,0,CENA_N,N,14,2";

namespace {

// Shows why the database cannot be opened and keeps the text for the record of the program's end.
void refused(Context& ctx, const std::string& message) {
  // OUT_NET and end_for_database read this text later; an empty one means no failure.
  ctx.database_failure = message;
  _OKNO_(ctx.screen, ctx.keyboard, message);
}

void unavailable(Context& ctx, const std::string& path) {
  refused(ctx, "Plik " + path + " niedostepny");
}

// Opens a period table shared with its index files; false after the message when refused.
bool open_with_indexes(Context& ctx, int area, const std::string& path, std::string_view alias,
                       std::initializer_list<const char*> indexes) {
  // NET_USE opens into the current work area, so the area is selected first.
  ctx.areas.select(area);
  if (!NET_USE(ctx, path, alias, false, 20)) {
    unavailable(ctx, path);
    return false;
  }
  for (const char* index : indexes) ctx.areas.current()->open_index(ctx.HH + "\\" + index);
  return true;
}

}  // namespace

// Padding to five characters keeps substr(3, 2) from throwing on a short or empty BMR; the result
// then holds blanks.
std::string period_directory(std::string_view bmr) {
  std::string padded(bmr);
  if (padded.size() < 5) padded.resize(5, ' ');
  return padded.substr(3, 2) + "\\" + padded.substr(0, 2);
}

namespace {

// INIT_DBF; a company table refused or a stock table missing ends the program when `may_end`,
// else gives false.
bool open_database(Context& ctx, bool may_end) {
  // A message left from an earlier failed opening would make OUT_NET write a note for an end with
  // another cause.
  ctx.database_failure.clear();
  ctx.areas.select(kAreaFirma);
  ctx.areas.close();
  if (!NET_USE(ctx, "firma", "firma", false, 15)) {
    refused(ctx, "Musisz zaczekac");
    if (!may_end) return false;
    end_for_database(ctx);
  }
  // Every period path below is built from HH, so the company table has to be read first.
  ctx.HH = period_directory(ctx.areas.current()->get_string("BMR"));

  ctx.areas.select(kAreaAs);
  const std::string as_path = ctx.HH + "\\as";
  // A missing file is no sharing refusal, so NET_USE would not wait for it; checking first gives
  // it its own message and ending.
  if (!FILE_X(ctx.fs, as_path + ".dbf")) {
    ctx.screen.clear_all();
    unavailable(ctx, as_path);
    if (!may_end) return false;
    end_for_database(ctx);
  }
  if (!NET_USE(ctx, as_path, "as", false, 20)) {
    unavailable(ctx, as_path);
    // A stock table that exists but stays refused gives false even when `may_end` is set.
    return false;
  }
  tables::Table* as = ctx.areas.current();
  ctx.JEST_KOD13 = as->has_field("KOD13");
  as->open_index(ctx.HH + "\\as");
  as->open_index(ctx.HH + "\\as2");
  if (ctx.JEST_KOD13) as->open_index(ctx.HH + "\\as3");
  as->set_order(1);

  ctx.areas.select(kAreaDd);
  // TWORZ leaves the new table closed and area 4 current, so NET_USE opens it there.
  TWORZ(ctx, kSalesWorkTableSpec, true, ctx.STACJA);
  if (!NET_USE(ctx, "robrd\\d01", "dd", true, 20)) {
    unavailable(ctx, "robrd\\d01");
    return false;
  }
  tables::Table* dd = ctx.areas.current();
  dd->create_index("robrd\\d01", "mag+indeks");
  // Order 0 reads in record order, while the index just built stays open.
  dd->set_order(0);
  dd->go_top();

  // The || chain stops at the first refusal; tables already opened stay open until ZAMKNIECIE_ZB.
  if (!open_with_indexes(ctx, kAreaDow, ctx.HH + "\\dow", "dow", {"dow1", "dow2", "dow3"}) ||
      !open_with_indexes(ctx, kAreaDowod, ctx.HH + "\\dowod", "dowod", {"dowod1", "dowod2"}) ||
      !open_with_indexes(ctx, kAreaSlow, ctx.HH + "\\slow", "slow", {"slow"}) ||
      !open_with_indexes(ctx, kAreaPk, ctx.HH + "\\pk", "pk", {"pk"}) ||
      !open_with_indexes(ctx, kAreaRegisters, "rd5471", "rd5471", {})) {
    return false;
  }

  ctx.areas.select(kAreaDd);
  ctx.areas.unlock_all();
  return true;
}

}  // namespace

bool INIT_DBF(Context& ctx) {
  Routine routine(ctx, "INIT_DBF");
  return open_database(ctx, true);
}

bool open_database_at_start(Context& ctx) {
  Routine routine(ctx, "INIT_DBF");
  return open_database(ctx, false);
}

bool OUT_NET(Context& ctx) {
  if (!ctx.database_failure.empty()) {
    append_error_note(ctx.fs, ctx.clock, cp852("Koniec pracy programu"),
                      ctx.database_failure + cp852(" - baza hurtowni niedostępna"));
  }
  return true;
}

void end_for_database(Context& ctx) {
  // The note must be written before the throw, which leaves this function at once.
  OUT_NET(ctx);
  throw ProgramExit{0, ctx.database_failure.empty() ? std::string() : ctx.database_failure + "\n"};
}

// ZAMKNIECIE_ZB, "closing of the files": closes the table of every work area.
void ZAMKNIECIE_ZB(Context& ctx) {
  // Each area is selected before closing because close() acts on the current one; the last area
  // stays current afterwards.
  for (int area = 1; area <= tables::kWorkAreas; ++area) {
    ctx.areas.select(area);
    ctx.areas.close();
  }
}

}  // namespace rd

// The register table's rows for the list editor: source of the list, PS_READ and PS_REP.
#include "registers/register_rows.h"

#include <cmath>

#include "wholesale/current_register.h"
#include "wholesale/locks.h"

namespace rd {

namespace {
// These values are positions in the list returned by register_columns() and the case labels of
// cell(), so a column added or moved in one place must be changed in the others too.
enum Column { kNr, kOpis, kPort, kSpeed, kMag };
}  // namespace

std::vector<platform::BrowseColumn> register_columns() {
  return {
      {"Nr", "!!", false},    {"Opis stoiska kasowego", std::string(26, 'X'), false},
      {"COM", " 99", true},   {"Predkosc", "   99999", true},
      {"Mag", "!!!!", false},
  };
}

std::string register_number(uint32_t recno) {
  return (recno < 10 ? "0" : "") + std::to_string(recno);
}

// The record numbers are a snapshot: a record appended later is not in the list until this runs
// again.
void RegisterRows::refresh() {
  recnos_.clear();
  table_.go_top();
  while (!table_.eof()) {
    recnos_.push_back(table_.recno());
    table_.skip();
  }
}

std::string RegisterRows::cell(int row, int column) {
  // This test must precede go_to_row(), which indexes recnos_ unchecked. An outside row gives an
  // empty text and leaves the record pointer alone.
  if (row < 0 || row >= row_count()) return {};
  go_to_row(row);
  switch (column) {
    case kNr:
      return table_.get_string("PKASA");
    case kOpis:
      return table_.get_string("POPIS");
    case kPort:
      return std::to_string(table_.get_number("PPORT").rounded(0).whole_part());
    case kSpeed:
      return std::to_string(table_.get_number("PPREDKOSC").rounded(0).whole_part());
    case kMag:
      return table_.has_field("PMAG") ? table_.get_string("PMAG") : std::string();
    default:
      return {};
  }
}

int RegisterRows::row_of_current() const {
  for (size_t i = 0; i < recnos_.size(); ++i) {
    if (recnos_[i] == table_.recno()) return static_cast<int>(i);
  }
  // An empty list also gives 0, so the result does not prove that a row exists; check row_count()
  // before passing it to go_to_row().
  return 0;
}

// PS_READ, "read the register row": loads the current register from the register table.
void PS_READ(Context& ctx) {
  tables::Table* t = ctx.areas.current();
  if (t == nullptr || t->eof()) return;
  load_current_register(ctx, *t);
}

// PS_REP, "replace the register row": writes the edited register back under a record lock.
bool PS_REP(Context& ctx) {
  Routine routine(ctx, "PS_REP");
  tables::Table* t = ctx.areas.current();
  if (t == nullptr || t->eof()) return false;
  // The lock is taken before the first replace, so a refusal leaves the row wholly as it was.
  if (!REC_LOCK(ctx, 30)) return false;
  // The number comes from the record's position, not from what the row held, so saving mends a
  // repeated number: record 3 holding "01" becomes "03".
  t->replace("PKASA", tables::Value::C(register_number(t->recno())));
  t->replace("POPIS", tables::Value::C(ctx.OPIS));
  // A port that cannot be turned into a Decimal is stored as 0 instead of stopping the save
  // halfway; the speed is treated alike.
  t->replace("PPORT", tables::Value::N(platform::Decimal::from_double(ctx.PORT).value_or(0)));
  t->replace("PPREDKOSC",
             tables::Value::N(platform::Decimal::from_double(ctx.PREDKOSC).value_or(0)));
  if (t->has_field("PMAG")) t->replace("PMAG", tables::Value::C(ctx.PS_MAG));
  t->unlock();
  t->flush();
  return true;
}

}  // namespace rd

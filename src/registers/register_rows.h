// The rows of the register table (work area 99) as the register list editor shows and edits
// them: the list's source in record order, loading a row into the current-register variables
// (PS_READ) and saving them back into it (PS_REP).
//
// Columns of the list (screen columns with the window starting at column 0):
//   HEADING                  FIELD      PICTURE      COLUMNS
//   "Nr"                     PKASA      "!!"         0-1
//   "Opis stoiska kasowego"  POPIS      26 x "X"     3-28
//   "COM"                    PPORT      " 99"        30-32
//   "Predkosc"               PPREDKOSC  "   99999"   34-41
//   "Mag"                    PMAG       "!!!!"       43-46   (blank for a table without PMAG)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/context.h"
#include "platform/console/browse.h"
#include "tables/table.h"

namespace rd {

// The list's columns, in the order above.
std::vector<platform::BrowseColumn> register_columns();

// Register number of a record number: "01" .. "09" for records 1 to 9, the number itself from
// record 10 on.
std::string register_number(uint32_t recno);

// The visible rows of a register table in record order.
// Invariant: row i of the list is record recnos_[i]; reading a cell moves the table's record
// pointer, so callers position with go_to_row() before they act on a row.
class RegisterRows : public platform::BrowseSource {
 public:
  explicit RegisterRows(tables::Table& table) : table_(table) { refresh(); }
  // Reads the record numbers afresh (after an append). Leaves the record pointer at end of file.
  void refresh();
  int row_count() override { return static_cast<int>(recnos_.size()); }
  std::string cell(int row, int column) override;
  // Makes row `row` the table's current record. REQUIRES: 0 <= row < row_count().
  void go_to_row(int row) { table_.go_to(recnos_[row]); }
  // The row of the table's current record; 0 when it is not one of the rows.
  int row_of_current() const;

 private:
  tables::Table& table_;
  std::vector<uint32_t> recnos_;
};

// Loads the current-register variables from the current row of the current table as every other
// user does (load_current_register). Nothing is loaded when no table is open in the current
// work area or it is at its end.
void PS_READ(Context& ctx);

// Saves the current-register variables into the current row under its record lock (REC_LOCK,
// wait 30): PKASA from the record number, POPIS, PPORT, PPREDKOSC and, when the table has it,
// PMAG; then unlocks and writes the row to disk. False, with nothing saved, when the lock is not
// obtained. REQUIRES: a register table in the current work area, on a record.
bool PS_REP(Context& ctx);

}  // namespace rd

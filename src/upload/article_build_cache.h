// What the article build keeps from one register's build to the next: the stock rows read for
// the cycle, their sorted orders, what the work copy files were last written with, and the
// selections made from those rows. Registers served in one cycle with the same warehouse filter
// and settings then cost one read of the stock table between them, and each build only compares
// the shared selection with its own ledger rows.
//
// The rows are read again when the stock table in its work area is another opening than the one
// read (every cycle opens the database afresh) or when this program wrote to the stock file since
// (a posting lowers quantities), when the date changed (the copies are dated) or when the
// "DAJ.PL" marker appeared or went (the names change). Changes made by other programs during the
// cycle reach the registers at the next cycle. Rows read again exactly as kept keep what was made
// from them (orders, selections), so an unchanged stock table costs a new cycle one read. The
// work copy files are written again unless they still have the size and modification time they
// were given from the same rows in the same order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/context.h"
#include "upload/article_selection.h"
#include "upload/work_copies.h"

namespace rd {

// The rows and the order of the register's name rule, for the walk of one build.
struct BuildStock {
  const StockRows* rows = nullptr;
  const std::vector<uint32_t>* order = nullptr;
};

// Steps 8 and 9: brings the kept stock rows up to date with the stock table `stock` (area 2) and
// makes sure the work copies on disk hold them (the sorted one in the order of `whole_name`).
// False when a copy cannot be written (reported through the error hook); nothing is kept then.
bool stock_for_build(Context& ctx, tables::Table& stock, const WorkCopyNames& names,
                     bool whole_name, BuildStock* out);

// The selection of the kept rows for these rules in the order of `whole_name`, made once.
// REQUIRES: stock_for_build succeeded for the same build.
const std::vector<SelectedArticle>& selection_for(Context& ctx, const SelectionRules& rules,
                                                  bool whole_name);

// Everything kept (for tests and for a program that wants the memory back).
void forget_article_build(Context& ctx);

}  // namespace rd

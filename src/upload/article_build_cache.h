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
#include <list>
#include <string>
#include <vector>

#include "tables/table.h"
#include "tables/work_areas.h"
#include "upload/article_selection.h"
#include "upload/work_copies.h"

namespace rd {

// The rows and the order of the register's name rule, for the walk of one build.
struct BuildStock {
  const StockRows* rows = nullptr;
  const std::vector<uint32_t>* order = nullptr;
};

class ArticleBuildCache {
 public:
  // Steps 8 and 9: brings the kept stock rows up to date with the stock table `stock` (area 2)
  // and makes sure the work copies on disk hold them (the sorted one in the order of
  // `whole_name`). The files, the date and the error hook are those of `env`. False when a copy
  // cannot be written (reported through the error hook); nothing is kept then.
  bool stock_for_build(tables::TableEnv& env, tables::Table& stock, const WorkCopyNames& names,
                       bool whole_name, BuildStock* out);

  // The selection of the kept rows for these rules in the order of `whole_name`, made once.
  // REQUIRES: stock_for_build succeeded for the same build.
  const ArticleSelection& selection_for(const SelectionRules& rules, bool whole_name);

  // Everything kept (for tests and for a program that wants the memory back).
  void forget() { *this = ArticleBuildCache{}; }

 private:
  // A work copy file as this program last wrote it from `rows_`.
  struct Written {
    std::string path;
    int order = -1;  // -1 record order, else the whole_name of the sorted order
    int64_t size = -1;
    int64_t modified = -1;
  };
  struct Selection {
    SelectionRules rules;
    bool whole_name = false;
    ArticleSelection articles;
  };

  // Drops the orders, work copies and selections, when the rows changed.
  void forget_made_from_rows();
  // Writes a copy unless the file is still what this program wrote from the same rows and order.
  bool ensure_copy(tables::TableEnv& env, Written& written, const std::string& name, int order_kind,
                   const std::vector<uint32_t>& order);

  uint64_t stock_state_ = 0;  // Table::state_stamp of the stock table when its rows were read
  bool keep_letters_ = false;
  int64_t today_ = 0;
  StockRows rows_;
  std::vector<uint32_t> order_[2];  // [whole_name]: sorted order, empty until first needed
  bool ordered_[2] = {false, false};
  Written copies_[2];                // the stock copy, the sorted copy
  std::list<Selection> selections_;  // a list: a selection handed out stays where it is
};

}  // namespace rd

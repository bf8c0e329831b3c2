// The two work copies of the stock table that the article build walks, in the work sub-directory:
//   robrd\as_<STACJA>   every stock row not marked deleted, NAZWA replaced by its stripped name
//                       (national letters folded unless "DAJ.PL" exists, leading blanks removed)
//   robrd\ass<STACJA>   the same rows in name order: by the whole name, warehouse and index when
//                       `whole_name`, else by the first 17 characters of the name, warehouse and
//                       index (rows with equal keys keep their record order)
// Both have the stock table's structure. They belong to this station alone and are rewritten by
// every build, each in one sequential write: the rows are read once in record order and sorted in
// memory, so the build costs about two reads and two writes of the stock table.
#pragma once

#include <string>

#include "app/context.h"
#include "tables/table.h"

namespace rd {

struct WorkCopyNames {
  std::string stock;   // e.g. "robrd\as_20"
  std::string sorted;  // e.g. "robrd\ass20"
};

WorkCopyNames work_copy_names(int station);

// Writes both copies from `stock` (its position and order are changed). False when a copy cannot
// be written (reported through the error hook).
bool write_work_copies(Context& ctx, tables::Table& stock, const WorkCopyNames& names,
                       bool whole_name);

}  // namespace rd

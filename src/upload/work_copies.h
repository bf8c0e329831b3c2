// The two work copies of the stock table that the article build leaves, in the work sub-directory:
//   robrd\as_<STACJA>   every stock row not marked deleted, NAZWA replaced by its stripped name
//                       (national letters folded unless "DAJ.PL" exists, leading blanks removed)
//   robrd\ass<STACJA>   the same rows in name order: by the whole name, warehouse and index when
//                       `whole_name`, else by the first 17 characters of the name, warehouse and
//                       index (rows with equal keys keep their record order)
// Both have the stock table's structure and are dated today. They belong to this station alone.
//
// The rows are read once into memory (StockRows) and the build walks them there in the sorted
// order; the files are written from the same bytes, each in one sequential write, so they hold
// exactly what the walk saw.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tables/dbf_format.h"
#include "tables/table.h"
#include "tables/work_areas.h"

namespace rd {

struct WorkCopyNames {
  std::string stock;   // e.g. "robrd\as_20"
  std::string sorted;  // e.g. "robrd\ass20"
};

WorkCopyNames work_copy_names(int station);

// The stock rows as the work copies hold them.
// Invariant: bytes.size() == count() * header.record_length; every row's deletion byte is live.
struct StockRows {
  tables::dbf::Header header;  // of both copies: the stock table's fields, dated, counted
  std::string bytes;           // the rows one after another, in stock record order
  size_t count() const { return header.record_length ? bytes.size() / header.record_length : 0; }
  std::string_view row(size_t i) const {
    return std::string_view(bytes).substr(i * header.record_length, header.record_length);
  }
};

// Reads every row of `stock` not marked deleted (its position and order are changed), with the
// names stripped (`keep_letters`: as stored) and moved to the left; the copies dated `today`.
// The rows are read into `rows` in place of those it held, without a second copy of them: true
// when they came out exactly as `rows` held them, header included.
bool read_stock_rows(tables::Table& stock, bool keep_letters, int64_t today, StockRows* rows);

// The row numbers (0-based) of `rows` in the order of the sorted copy (stable).
std::vector<uint32_t> sorted_order(const StockRows& rows, bool whole_name);

// Writes one copy: the header, the rows in `order` (all rows in record order when empty), the
// end byte, through the files of `env`. False when it cannot be written (reported through the
// error hook of `env`).
bool write_work_copy(tables::TableEnv& env, const std::string& name, const StockRows& rows,
                     const std::vector<uint32_t>& order);

}  // namespace rd

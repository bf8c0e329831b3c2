// Filling a table of a benchmark's database with millions of records in one pass. The table layer
// appends one record at a time under the shared-append protocol (a minute per million records);
// a period of years needs ten million, so here the records are written straight into the file:
//
//   table file:  header (its length at bytes 8-9, the record length at 10-11, little-endian;
//                the record count at bytes 4-7), then the records, then one end-of-file byte 0x1A
//
// Each record is a copy of a model made by the table layer (so every field is stored as the
// program stores it), with the fields `vary` writes. The indexes are built afterwards.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "support/wholesale_schema.h"
#include "tables/table.h"

namespace rd::bench {

// Writes one field of a record image: `text` cut or padded with blanks to the field's length.
class RecordImage {
 public:
  RecordImage(const std::vector<tables::FieldDef>& fields, std::string bytes);
  void set(std::string_view field, std::string_view text);
  const std::string& bytes() const { return bytes_; }

 private:
  const std::vector<tables::FieldDef>& fields_;
  std::string bytes_;
};

// Makes the table of `schema` with `count` records: the model record holds `model`'s values, and
// `vary(i, image)` sets the fields of record i (0-based) before it is written. Then builds every
// index of the schema. False when a step failed.
bool bulk_fill(tables::TableEnv& env, const rd::test::TableSchema& schema,
               const tables::Table::FieldValues& model, uint64_t count,
               const std::function<void(uint64_t, RecordImage&)>& vary);

}  // namespace rd::bench

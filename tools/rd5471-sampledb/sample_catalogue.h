// The layout of the sample wholesale database: the field lists of its tables and the key
// expressions of their indexes, as the wholesale program keeps them.
//
//   firma.dbf                   company record (working directory)
//   YY/MM/as.dbf                stock, one row per article and warehouse
//         as.ntx   MAG+INDEKS
//         as2.ntx  DESCEND(KOD13+MAG)          (without KOD13: NAZWA+MAG+INDEKS)
//         as3.ntx  NAZWA+MAG+INDEKS            (only with KOD13)
//   YY/MM/dow.dbf               document lines: dow1 RD+NRD+LP, dow2 MAG+INDEKS+DTOS(DATA),
//                               dow3 DTOS(DATA)+RD+NRD
//   YY/MM/dowod.dbf             document headers: dowod1 RD+NRD, dowod2 DTOS(DATA)+RD+NRD
//   YY/MM/slow.dbf              document kinds and their counters: slow RD
//   YY/MM/pk.dbf                customers: pk KOD
#pragma once

#include <string>
#include <vector>

#include "tables/table.h"

namespace sampledb {

struct IndexDef {
  std::string file;  // without extension
  std::string expression;
};

std::vector<rd::tables::FieldDef> firma_fields();
std::vector<rd::tables::FieldDef> stock_fields(bool with_kod13);
std::vector<rd::tables::FieldDef> document_line_fields();
std::vector<rd::tables::FieldDef> document_header_fields();
std::vector<rd::tables::FieldDef> document_kind_fields();
std::vector<rd::tables::FieldDef> customer_fields();

std::vector<IndexDef> stock_indexes(bool with_kod13);
std::vector<IndexDef> document_line_indexes();
std::vector<IndexDef> document_header_indexes();
std::vector<IndexDef> document_kind_indexes();
std::vector<IndexDef> customer_indexes();

}  // namespace sampledb

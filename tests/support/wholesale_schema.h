// The wholesale database as the tests and benchmarks build it: the tables of a period (stock,
// document lines, document headers, document kinds, customers) and the company table, each with
// its fields and its index files with their key expressions. Fields, their order and the key
// expressions are those of the sample database (the layout the wholesale program keeps); a test
// leaves out optional fields, or lays a field out otherwise, through WholesaleOptions.
//
//   auto t = test::create_table(env, test::stock_table("24\\05", {.kod13 = false}));
//   ... append and fill rows ...
//   ASSERT_TRUE(test::build_indexes(*t, test::stock_table("24\\05", {.kod13 = false})));
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tables/table.h"
#include "tables/work_areas.h"

namespace rd::test {

struct WholesaleOptions {
  bool kod13 = true;         // KOD13 in the stock table (and with it the index file as3)
  bool pkwiu = true;         // PKWIU in the stock table and the document lines
  bool pz_fields = true;     // B_R_I_SD, DATA_PZ, ILOSC_PZ, ILOSC_SD, DATA_SD in the stock table
  bool cena3 = true;         // CENA3 in the stock table
  bool posting_time = true;  // R_DATA, R_CZAS in the document headers
  // Fields of the table laid out otherwise than in the sample database, by name (type, length,
  // decimals); names the table does not have are passed over.
  std::map<std::string, tables::FieldDef> layout = {};
};

struct TableSchema {
  std::string file;  // the table's file name without extension, as the program names it
  std::vector<tables::FieldDef> fields;
  std::vector<std::pair<std::string, std::string>> indexes;  // index file, key expression
};

TableSchema company_table(const WholesaleOptions& options = {});
// The tables of the period directory `period` ("24\\05").
TableSchema stock_table(const std::string& period, const WholesaleOptions& options = {});
TableSchema document_line_table(const std::string& period, const WholesaleOptions& options = {});
TableSchema document_header_table(const std::string& period, const WholesaleOptions& options = {});
TableSchema document_kind_table(const std::string& period, const WholesaleOptions& options = {});
TableSchema customer_table(const std::string& period, const WholesaleOptions& options = {});
// Every table of the period, in the order the database is opened: stock, lines, headers, kinds,
// customers.
std::vector<TableSchema> period_tables(const std::string& period,
                                       const WholesaleOptions& options = {});

// Creates the company table with its one record: `name` split over NODB and NODB1, here 20
// characters each so that a longer name uses both parts, and the working period `bmr` ("MM/YY").
bool create_company(tables::TableEnv& env, const std::string& name,
                    const std::string& bmr = "05/24");

// Creates the table file empty and opens it for exclusive use; null when either fails.
std::unique_ptr<tables::Table> create_table(tables::TableEnv& env, const TableSchema& schema);
// Builds the table's index files afresh over what it holds; false at the first that fails.
bool build_indexes(tables::Table& table, const TableSchema& schema);
// One record: values by field name.
using Record = std::vector<std::pair<std::string, tables::Value>>;
// Creates the table holding `records`, with its index files; false when anything fails.
bool create_filled(tables::TableEnv& env, const TableSchema& schema,
                   const std::vector<Record>& records);
// Creates the table, empty, with its index files; false when anything fails.
bool create_empty(tables::TableEnv& env, const TableSchema& schema);

}  // namespace rd::test

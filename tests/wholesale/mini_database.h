// A small wholesale database in the working directory: "firma" (BMR "05/24"), the period
// directory 24/05 with the stock table and its indexes (KOD13 and as3 only when asked), dow,
// dowod, slow, pk with their indexes (the shared wholesale schema), and a register table with the
// given descriptions made with the system's own helpers.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/startup.h"
#include "core/context.h"
#include "support/wholesale_schema.h"
#include "wholesale/create_table.h"
#include "wholesale/locks.h"

namespace rd::test {

// Creates `definition`'s table, fills one row per entry of `rows` (field name -> value pairs) and
// builds the index files (name, expression).
inline void make_table(Context& ctx, const std::string& definition,
                       const std::vector<std::vector<std::pair<std::string, tables::Value>>>& rows,
                       const std::vector<std::pair<std::string, std::string>>& indexes) {
  ASSERT_TRUE(TWORZ(ctx, definition, true, 20));
  const std::string name = definition.substr(0, definition.find(','));
  ctx.areas.select(200);
  ASSERT_TRUE(NET_USE(ctx, name, "mk", true, 1));
  tables::Table* t = ctx.areas.current();
  for (const auto& row : rows) {
    ASSERT_TRUE(t->append_blank());
    for (const auto& [field, value] : row) t->replace(field, value);
  }
  for (const auto& [file, expression] : indexes) ASSERT_TRUE(t->create_index(file, expression));
  ctx.areas.close();
}

inline void make_mini_database(Context& ctx, bool kod13,
                               const std::vector<std::string>& register_descriptions) {
  using tables::Value;
  ctx.fs.make_directory("24");
  ctx.fs.make_directory("24\\05");
  ctx.fs.make_directory("robrd");
  ASSERT_TRUE(create_company(ctx.table_env, "Hurtownia Test"));
  const WholesaleOptions schema{.kod13 = kod13};
  ASSERT_TRUE(create_filled(
      ctx.table_env, stock_table("24\\05", schema),
      {{{"MAG", Value::C("1")}, {"INDEKS", Value::C("A1")}, {"NAZWA", Value::C("Kawa")}}}));
  ASSERT_TRUE(create_empty(ctx.table_env, document_line_table("24\\05", schema)));
  ASSERT_TRUE(create_empty(ctx.table_env, document_header_table("24\\05", schema)));
  ASSERT_TRUE(create_filled(ctx.table_env, document_kind_table("24\\05", schema),
                            {{{"RD", Value::C("SD ")}, {"NRD", Value::N(7)}}}));
  ASSERT_TRUE(create_empty(ctx.table_env, customer_table("24\\05", schema)));
  std::vector<std::vector<std::pair<std::string, Value>>> registers;
  int n = 0;
  for (const std::string& d : register_descriptions) {
    ++n;
    registers.push_back({{"PKASA", Value::C((n < 10 ? "0" : "") + std::to_string(n))},
                         {"POPIS", Value::C(d)},
                         {"PPORT", Value::N(n)},
                         {"PPREDKOSC", Value::N(9600)},
                         {"PMAG", Value::C("1")}});
  }
  make_table(ctx, kRegisterTableSpec, registers, {});
}

}  // namespace rd::test

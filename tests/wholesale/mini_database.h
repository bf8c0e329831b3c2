// A small wholesale database in the working directory, made with the system's own helpers:
// "firma" (BMR "05/24"), the period directory 24/05 with the stock table and its three indexes
// (as3 and the KOD13 field only when asked), dow, dowod, slow, pk with their indexes, and a
// register table with the given descriptions.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/startup.h"
#include "core/context.h"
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
  make_table(
      ctx, "firma,NODB,C,30,0,NODB1,C,30,0,BMR,C,5,0",
      {{{"NODB", Value::C("Hurtownia")}, {"NODB1", Value::C(" Test")}, {"BMR", Value::C("05/24")}}},
      {});
  std::string as_spec = "24\\05\\as,MAG,C,1,0,INDEKS,C,8,0,NAZWA,C,30,0";
  std::vector<std::pair<std::string, std::string>> as_indexes = {{"24\\05\\as", "MAG+INDEKS"}};
  if (kod13) {
    as_spec += ",KOD13,C,13,0";
    as_indexes.push_back({"24\\05\\as2", "DESCEND(KOD13)+MAG"});
    as_indexes.push_back({"24\\05\\as3", "NAZWA"});
  } else {
    as_indexes.push_back({"24\\05\\as2", "INDEKS+MAG"});
  }
  make_table(ctx, as_spec,
             {{{"MAG", Value::C("1")}, {"INDEKS", Value::C("A1")}, {"NAZWA", Value::C("Kawa")}}},
             as_indexes);
  make_table(ctx, "24\\05\\dow,RD,C,3,0,NRD,C,8,0,LP,C,3,0", {},
             {{"24\\05\\dow1", "RD+NRD"}, {"24\\05\\dow2", "NRD"}, {"24\\05\\dow3", "LP"}});
  make_table(ctx, "24\\05\\dowod,RD,C,3,0,NRD,C,8,0", {},
             {{"24\\05\\dowod1", "RD+NRD"}, {"24\\05\\dowod2", "NRD"}});
  make_table(ctx, "24\\05\\slow,RD,C,3,0,NRD,N,8,0",
             {{{"RD", Value::C("SD ")}, {"NRD", Value::N(7)}}}, {{"24\\05\\slow", "RD"}});
  make_table(ctx, "24\\05\\pk,A,C,1,0", {}, {{"24\\05\\pk", "A"}});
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

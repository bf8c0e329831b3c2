// Loading the current register from a register-table row: the five variables, and the warehouse
// codes of a row whose PMAG is set, blank, or missing from an older table.
#include "wholesale/current_register.h"

#include <gtest/gtest.h>

#include <string>

#include "wholesale/context_fixture.h"
#include "wholesale/mini_database.h"

namespace rd {
namespace {

using tables::Value;

class CurrentRegisterTest : public ::testing::Test, public test::ContextFixture {};

TEST_F(CurrentRegisterTest, WarehouseCodesComeFromPmagOrServeEveryWarehouseWithoutIt) {
  struct Case {
    const char* name;
    const char* definition;
    const char* pmag;  // null: the row has no PMAG value to set
    std::string ps_mag;
  };
  const Case cases[] = {
      {"codes set", "rd5471,PKASA,C,2,0,POPIS,C,26,0,PPREDKOSC,N,5,0,PPORT,N,2,0,PMAG,C,4,0", "12",
       "12  "},
      {"blank codes stay blank",
       "rd5471,PKASA,C,2,0,POPIS,C,26,0,PPREDKOSC,N,5,0,PPORT,N,2,0,"
       "PMAG,C,4,0",
       "", "    "},
      {"older table without PMAG", "rd5471,PKASA,C,2,0,POPIS,C,26,0,PPREDKOSC,N,5,0,PPORT,N,2,0",
       nullptr, kAllWarehouses},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<std::string, Value>> row = {{"PKASA", Value::C("03")},
                                                      {"POPIS", Value::C("Kasa 3")},
                                                      {"PPORT", Value::N(4)},
                                                      {"PPREDKOSC", Value::N(4800)}};
    if (c.pmag != nullptr) row.push_back({"PMAG", Value::C(c.pmag)});
    test::make_table(ctx, c.definition, {row}, {});
    ctx.PS_MAG = "stale";
    ctx.areas.select(99);
    ASSERT_TRUE(NET_USE(ctx, "rd5471", "rd5471", false, 1));
    load_current_register(ctx, *ctx.areas.current());
    ctx.areas.close();

    EXPECT_EQ(ctx.NR_KASY, "03");
    EXPECT_EQ(ctx.OPIS, "Kasa 3" + std::string(20, ' '));
    EXPECT_EQ(ctx.PORT, 4);
    EXPECT_EQ(ctx.PREDKOSC, 4800);
    EXPECT_EQ(ctx.PS_MAG, c.ps_mag);
  }
}

}  // namespace
}  // namespace rd

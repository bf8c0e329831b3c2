// A cycle serving several registers reads the stock table once and shares the selection between
// registers of the same filter; these tests hold it to writing, build by build, exactly the bytes
// that builds each reading the stock table afresh write.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/cp852.h"
#include "support/decimal_of.h"
#include "upload/article_build.h"
#include "upload/article_build_cache.h"
#include "upload_world.h"

using namespace rd::platform::decimal_literals;

namespace rd {
namespace {

using test::RegisterRow;
using test::StockRow;

StockRow article(const std::string& kod13, const std::string& nazwa, double price,
                 const std::string& mag = "1") {
  StockRow r;
  r.kod13 = kod13;
  r.indeks = kod13.substr(5, 8);
  r.nazwa = nazwa;
  r.cena2 = test::decimal_of(price);
  r.mag = mag;
  return r;
}

// Every file a build writes, by name.
using Files = std::map<std::string, std::string>;

// Two cycles over four registers (two alike, one ordering by the whole name, one with its own
// warehouses). In the second cycle this program changes a price through the open stock table
// (as a posting changes quantities) before register 02 and the "DAJ.PL" marker appears before
// register 04. `fresh`: every build forgets what earlier builds kept.
std::vector<Files> run_cycles(bool fresh) {
  test::UploadWorld world;
  const std::vector<RegisterRow> registers = {{"01", "Stoisko 1", 1, "    "},
                                              {"02", "Stoisko 2", 2, "    "},
                                              {"03", "Kasa 5471", 3, "    "},
                                              {"04", "Stoisko 4", 4, "2   "}};
  world.make_database(
      {article("5900000000003", cp852("ŻUREK kwaśny"), 3.2),
       article("5900000000001", "CHLEB", 2.5, "2"), article("5900000000002", "CHLEB", 2.6),
       article("5900000000004", "ZLOTO", 100000000.0),
       article("5900000000005", cp852("  MASŁO"), 7.0, "2"),
       article("5900000000006", "BULKA", 0.45, "K")},
      registers);
  std::vector<Files> written;
  for (int cycle = 0; cycle < 2; ++cycle) {
    EXPECT_TRUE(INIT_DBF(world.ctx));
    for (const RegisterRow& reg : registers) {
      if (fresh) world.link.upload.article_build.forget();
      world.ctx.NR_KASY = reg.pkasa;
      world.ctx.OPIS = reg.popis;
      world.ctx.PORT = reg.port;
      world.ctx.PS_MAG = reg.pmag;
      if (cycle == 1 && reg.pkasa == "02") {
        tables::Table* stock = world.ctx.areas.area(kAreaAs);
        stock->set_order(0);
        stock->go_to(1);
        EXPECT_TRUE(stock->lock_record());
        stock->replace("CENA2", tables::Value::N(7.99_dec));
        stock->unlock();
      }
      if (cycle == 1 && reg.pkasa == "04") world.fs().write_file("DAJ.PL", "");
      EXPECT_TRUE(TWORZ_U(world.ctx, world.link.upload.article_build));
      Files files;
      for (const char* name : {"data_in.txt", "as5471.dbf", "as3x.dbf", "robrd/as_20.dbf",
                               "robrd/ass20.dbf", "5471erro.txt"}) {
        files[name] = world.file(name);
      }
      written.push_back(files);
    }
    ZAMKNIECIE_ZB(world.ctx);
  }
  return written;
}

TEST(ArticleBuildCycle, OneReadPerCycleWritesWhatAFreshReadPerBuildWrites) {
  const std::vector<Files> shared = run_cycles(false);
  const std::vector<Files> fresh = run_cycles(true);
  ASSERT_EQ(shared.size(), 8u);
  ASSERT_EQ(fresh.size(), shared.size());
  for (size_t i = 0; i < shared.size(); ++i) {
    for (const auto& [name, bytes] : fresh[i]) {
      EXPECT_EQ(shared[i].at(name), bytes) << "build " << i << ": " << name;
    }
  }
  // The scenario is not idle: the price changed inside the second cycle reaches register 02,
  // the marker changes register 04's names, and the first cycle sent every register its list.
  EXPECT_NE(shared[5].at("data_in.txt").find(";799;"), std::string::npos);
  EXPECT_NE(shared[7].at("data_in.txt"), "S;I;1; ; ;\r\n");
  for (size_t i = 0; i < 4; ++i) EXPECT_NE(shared[i].at("data_in.txt"), "S;I;1; ; ;\r\n") << i;
  EXPECT_NE(shared[0].at("5471erro.txt").find("cena za duza"), std::string::npos);
}

TEST(ArticleBuildCycle, WorkCopiesChangedBehindTheBuildAreWrittenAgain) {
  test::UploadWorld world;
  const RegisterRow reg{"01", "Stoisko 1", 1, "    "};
  world.make_database({article("5900000000001", "CHLEB", 2.5)}, {reg});
  world.open_for(reg);
  ASSERT_TRUE(TWORZ_U(world.ctx, world.link.upload.article_build));
  const std::string sorted = world.file("robrd/ass20.dbf");
  ASSERT_FALSE(sorted.empty());
  world.fs().write_file("robrd/ass20.dbf", "damaged");
  world.fs().remove("robrd/as_20.dbf");
  ASSERT_TRUE(TWORZ_U(world.ctx, world.link.upload.article_build));
  ZAMKNIECIE_ZB(world.ctx);
  EXPECT_EQ(world.file("robrd/ass20.dbf"), sorted);
  EXPECT_EQ(world.file("robrd/as_20.dbf"), sorted);  // one row: both orders alike
}

// A new cycle (the database opened afresh) over an unchanged stock table leaves the work copies
// as they are and sends nothing; a price changed by another program between cycles is sent at
// the next cycle, from copies written again with it.
TEST(ArticleBuildCycle, ANewCycleOverUnchangedStockLeavesTheWorkCopiesAlone) {
  test::UploadWorld world;
  const RegisterRow reg{"01", "Stoisko 1", 1, "    "};
  world.make_database(
      {article("5900000000001", "CHLEB", 2.5), article("5900000000002", "BULKA", 0.6)}, {reg});
  auto cycle = [&] {
    world.open_for(reg);
    EXPECT_TRUE(TWORZ_U(world.ctx, world.link.upload.article_build));
    ZAMKNIECIE_ZB(world.ctx);
  };
  const std::vector<std::string> copies = {"robrd/as_20.dbf", "robrd/ass20.dbf"};
  auto stamps = [&] {
    std::vector<int64_t> out;
    for (const auto& c : copies) out.push_back(world.fs().modified_ns(c));
    return out;
  };
  cycle();
  const std::vector<int64_t> written = stamps();
  const std::string sorted = world.file("robrd/ass20.dbf");
  cycle();
  EXPECT_EQ(world.file("data_in.txt"), "S;I;1; ; ;\r\n");
  EXPECT_EQ(stamps(), written);
  EXPECT_EQ(world.file("robrd/ass20.dbf"), sorted);

  {
    auto stock = tables::open_table(world.env, "24\\05\\as", "other", false);
    ASSERT_TRUE(stock);
    ASSERT_TRUE(stock->go_to(2));
    ASSERT_TRUE(stock->lock_record());
    ASSERT_TRUE(stock->replace("CENA2", tables::Value::N(0.75_dec)));
    stock->unlock();
  }
  cycle();
  EXPECT_NE(world.file("data_in.txt").find(";75;"), std::string::npos) << world.file("data_in.txt");
  EXPECT_NE(world.file("robrd/ass20.dbf"), sorted);
  EXPECT_NE(stamps(), written);
}

}  // namespace
}  // namespace rd

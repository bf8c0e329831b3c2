// A posting run against a document-line table that lost records its indexes still point to: not
// one byte is added to it, every sale of the run is named, and the activity log names the table.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/register_cycle.h"
#include "platform/cp852.h"
#include "promise_check.h"
#include "tables/dbf_format.h"

namespace rd::test {
namespace {

TEST(DamagedTable, CutLineTableGetsNothingAndItsSalesAreNamed) {
  PostingWorld w;
  w.make({{.indeks = "D", .kod13 = "444"}, {.indeks = "E", .kod13 = "555"}});
  w.open();
  // Three lines of an earlier receipt, their keys in the table's indexes.
  tables::Table* earlier = w.ctx.areas.area(kAreaDow);
  for (const char* lp : {"  1", "  2", "  3"}) {
    ASSERT_TRUE(earlier->append_record({{"RD", tables::Value::C("PZ ")},
                                        {"NRD", tables::Value::C("       7")},
                                        {"LP", tables::Value::C(lp)},
                                        {"INDEKS", tables::Value::C("D")}}));
  }
  ZAMKNIECIE_ZB(w.ctx);
  // Cut in the middle of the second of three lines; the indexes keep all three keys.
  const std::string dow = "24/05/dow.dbf";
  std::string bytes = w.file(dow);
  const auto* header = reinterpret_cast<const uint8_t*>(bytes.data());
  const size_t first_line = tables::dbf::get16(header + 8),
               record_length = tables::dbf::get16(header + 10);
  ASSERT_EQ(tables::dbf::get32(header + tables::dbf::kOffRecordCount), 3u);
  bytes.resize(first_line + record_length + record_length / 2);
  ASSERT_TRUE(w.fs().write_file(dow, bytes));

  w.errors.clear();
  w.open();  // the cycle's opening goes on: the other tables serve the other registers
  ASSERT_EQ(w.errors.size(), 1u);
  EXPECT_NE(w.errors[0].find("Corruption detected"), std::string::npos) << w.errors[0];
  const std::vector<HandedSale> handed = {{sale("444", "200", "1000"), "D"},
                                          {sale("555", "300", "1000"), "E"}};
  w.write_sales({handed[0].line, handed[1].line});
  ReadoutOutcome readout;
  readout.sales_file_new = true;
  readout.M_DATA = w.clock.today();
  post_register_sales(w.link, readout);
  ZAMKNIECIE_ZB(w.ctx);

  EXPECT_TRUE(w.file(dow) == bytes) << "bytes added to " << dow;
  EXPECT_EQ(promise_faults(w, handed), std::vector<std::string>{});
  const auto named = named_sales(w);
  for (const HandedSale& sale : handed) EXPECT_EQ(named.count(sale.line), 1u) << sale.line;
  for (auto& article : w.records("as")) EXPECT_EQ(article["ILOSC"].num, 100);  // D and E
  // The table is named as the program opened it: "\\" between folders on Windows, "/" here.
  std::vector<std::string> activity = w.activity();
  for (std::string& line : activity) std::replace(line.begin(), line.end(), '\\', '/');
  std::string damage = cp852(" uszkodzony plik ") + dow + " (bajt " +
                       std::to_string(first_line + record_length) + ")";
  std::replace(damage.begin(), damage.end(), '\\', '/');
  EXPECT_NE(std::find(activity.begin(), activity.end(), damage), activity.end())
      << testing::PrintToString(activity);
}

}  // namespace
}  // namespace rd::test

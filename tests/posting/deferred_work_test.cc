// Work kept aside while the database is busy: what has waited an hour is named for a person,
// once, and no longer posted; and a kept stock change that a stop cut short between its notes
// and its write is told from its stock record (made once, or named when the record no longer
// tells).
#include <gtest/gtest.h>

#include <filesystem>

#include "exchange/exchange_files.h"
#include "platform/cp852.h"
#include "posting/deferred_files.h"
#include "posting/deferred_sales.h"
#include "posting/deferred_stock.h"
#include "posting_world.h"
#include "restart_world.h"
#include "support/fault_fs.h"
#include "support/file_bytes.h"

using namespace rd::platform::decimal_literals;

namespace rd::test {
namespace {

// Another station's handle on a period table, holding record `record`.
std::unique_ptr<tables::Table> hold(PostingWorld& w, const char* table, uint32_t record) {
  auto t = tables::open_table(w.env, PostingWorld::path(table), "station", false);
  EXPECT_TRUE(t && t->go_to(record) && t->lock_record());
  return t;
}

TEST(DeferredWork, NamedOnceWhenItStillWaitsAfterAnHour) {
  const std::string line_a = sale("111", "500", "2000");
  const struct {
    const char* name;
    bool stock;   // a stock change waits (else the sales of a readout)
    int minutes;  // since it was kept, at the attempt that still finds the record held
    bool named;
  } cases[] = {
      {"sales, 59 minutes", false, 59, false},
      {"sales, an hour", false, 60, true},
      {"stock change, 59 minutes", true, 59, false},
      {"stock change, an hour", true, 60, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PostingWorld w;
    w.make({{.indeks = "A", .kod13 = "111", .ilosc = 10}});
    w.open();
    auto held = c.stock ? hold(w, "as", 1) : hold(w, "slow", 2);
    w.post({line_a});
    auto attempt = [&] {
      if (c.stock) {
        make_waiting_stock_changes(w.ctx, w.link.log);
      } else {
        post_waiting_sales(w.ctx, w.link.log);
      }
    };
    auto waiting = [&] {
      return c.stock ? waiting_stock_change_count(w.fs()) : waiting_sales(w.fs()).size();
    };
    ASSERT_EQ(waiting(), 1u);
    w.clock.advance(c.minutes * 60);
    attempt();
    const std::string log = w.file(std::string(kErrorLogFile));
    const std::string named_as =
        c.stock ? cp852("Nie zdjęto ze stanu SD 124") + " 11:" : "Nie odebrano 11:";
    EXPECT_EQ(count_of(log, named_as), c.named ? 1 : 0) << log;
    EXPECT_EQ(waiting(), c.named ? 0u : 1u);
    if (c.named) {
      EXPECT_NE(log.find(c.stock ? "MAG 1 INDEKS A        ILOSC 2.000\r\n" : line_a + "\r\n"),
                std::string::npos)
          << log;
    }
    // Let go: what was named is not posted as well; what waited is, once.
    held->unlock();
    attempt();
    attempt();
    EXPECT_EQ(w.file(std::string(kErrorLogFile)), log);
    EXPECT_EQ(w.records("dow").size(), c.stock || !c.named ? 1u : 0u);
    EXPECT_EQ(w.records("as")[0]["ILOSC"].num, c.named ? 10_dec : 8_dec);
    EXPECT_EQ(waiting(), 0u);
  }
}

// The name of the one kept stock change in the folder.
std::string kept_change() {
  for (const auto& entry : std::filesystem::directory_iterator("robrd/odl")) {
    if (entry.path().extension() == ".st") return entry.path().string();
  }
  ADD_FAILURE() << "no kept stock change";
  return {};
}

TEST(DeferredWork, StockChangeCutShortIsToldFromItsRecord) {
  enum class After { kNothing, kRecordWritten, kRecordChangedSince };
  const struct {
    const char* name;
    After after;  // what happened after the change's notes were written and the program stopped
    platform::Decimal stock;
    bool named;
  } cases[] = {
      {"stopped before the record was written: made now", After::kNothing, 8, false},
      {"stopped after the record was written: not made again", After::kRecordWritten, 8, false},
      {"the record changed since: named", After::kRecordChangedSince, 5, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RestartWorld world;
    FaultFileSystem& faults = world.faults;
    PostingWorld& w = world.w;
    w.make({{.indeks = "A", .kod13 = "111", .ilosc = 10}});
    w.open();
    {
      auto held = hold(w, "as", 1);
      w.post({sale("111", "500", "2000")});
    }
    // The change's notes (values before and after) are written, the record's write fails: the
    // file as a stop between the two leaves it.
    faults.fail_file("as.dbf");
    make_waiting_stock_changes(w.ctx, w.link.log);
    faults.fail_file("");
    ASSERT_EQ(w.records("as")[0]["ILOSC"].num, 10_dec);
    const std::string noted = kept_change();
    const std::string bytes = slurp(noted);
    ASSERT_NE(bytes.find("PO\tILOSC\t8.000\r\n"), std::string::npos) << bytes;
    if (c.after == After::kRecordWritten) {
      make_waiting_stock_changes(w.ctx, w.link.log);  // made, then the stop before its removal
      ASSERT_EQ(w.records("as")[0]["ILOSC"].num, 8_dec);
      spit(noted, bytes);
    } else if (c.after == After::kRecordChangedSince) {
      auto station = hold(w, "as", 1);
      station->replace("ILOSC", tables::Value::N(5));
      station->unlock();
    }
    make_waiting_stock_changes(w.ctx, w.link.log);
    make_waiting_stock_changes(w.ctx, w.link.log);
    EXPECT_EQ(w.records("as")[0]["ILOSC"].num, c.stock);
    EXPECT_EQ(waiting_stock_change_count(w.fs()), 0u);
    const std::string log = w.file(std::string(kErrorLogFile));
    EXPECT_EQ(count_of(log, cp852("Nie potwierdzono zdjęcia ze stanu SD 124")), c.named ? 1 : 0)
        << log;
  }
}

}  // namespace
}  // namespace rd::test

// The status file "5471stat.json" as the cycle leaves it: each register's readout and posting
// (document and its sales, or the error), the send's result, the sales the error log named today,
// the cycle's end and the registers it served, and a write that fails said once in the activity
// log while the link goes on.
#include "app/status_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "app/register_cycle.h"
#include "platform/cp852.h"
#include "platform/process.h"
#include "posting/posting_world.h"

namespace rd::test {
namespace {

using nlohmann::json;

json read_status() {
  std::ifstream in(kStatusFile);
  return json::parse(in, nullptr, false);
}

class StatusFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    w.make({{.indeks = "A", .kod13 = "111", .ilosc = 10}});
    w.open();
    w.ctx.HH = "24\\05";
    w.ctx.OPIS = cp852("Stoisko żółte");
    begin_status(w.link);
  }

  // The readout and posting of register `number` with the driver writing `sales` (nullopt: the
  // driver cannot be started), and the end of its turn.
  void turn(const std::string& number, const std::optional<std::string>& sales) {
    w.ctx.NR_KASY = number;
    w.processes.action = [&](const std::string&) {
      platform::ProcessResult r;
      r.started = sales.has_value();
      if (!r.started) r.error = "not found";
      if (sales) w.fs().write_file("data_out.txt", *sales);
      return r;
    };
    const int64_t before = std::max<int64_t>(w.fs().file_size("5471ERRO.TXT"), 0);
    post_register_sales(w.link, read_register(w.link));
    end_register_status(w.link, before);
  }

  // The line of register `number` in the file (null when it is not there).
  static json register_entry(const json& status, const std::string& number) {
    for (const json& r : status["registers"]) {
      if (r["number"] == number) return r;
    }
    return nullptr;
  }

  PostingWorld w;
};

TEST_F(StatusFileTest, EachTurnTellsItsReadoutPostingAndNamedSales) {
  struct Case {
    const char* name;
    std::optional<std::string> sales;
    const char* result;
    int sales_in_document;
    int named_today;  // the day's count so far
  } cases[] = {
      {"one sale posted, one unknown article named",
       sale("111", "100", "1000") + "\r\n" + sale("999", "100", "1000") + "\r\n", "document", 1, 1},
      {"the driver cannot be started", std::nullopt, "error", 0, 1},
      {"two unknown articles named",
       sale("998", "1", "1000") + "\r\n" + sale("997", "1", "1000") + "\r\n", "no_document", 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    turn("01", c.sales);
    const json status = read_status();
    ASSERT_FALSE(status.is_discarded());
    const json r = register_entry(status, "01");
    ASSERT_TRUE(r.is_object()) << status.dump();
    EXPECT_EQ(r["description"], "Stoisko żółte");
    EXPECT_EQ(r["readout"]["result"], c.result);
    EXPECT_EQ(r["readout"]["sales"], c.sales_in_document);
    EXPECT_EQ(r["sales_named_today"], c.named_today);
    EXPECT_EQ(r["sales_waiting"], 0);
    EXPECT_EQ(status["error_log_bytes"], w.fs().file_size("5471ERRO.TXT"));
    const std::string document = r["readout"]["document"];
    if (c.sales_in_document > 0) {
      // The document the activity log announced.
      ASSERT_FALSE(document.empty());
      const std::vector<std::string> lines = w.activity();
      EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find("odebrano " + document + " ") != std::string::npos;
      })) << document;
    } else {
      EXPECT_EQ(document, "");
    }
    EXPECT_EQ(r["readout"]["error"] != "", std::string(c.result) == "error");
  }
  // The next day counts afresh.
  w.clock.advance(86400);
  turn("01", sale("111", "100", "1000") + "\r\n");
  EXPECT_EQ(register_entry(read_status(), "01")["sales_named_today"], 0);
}

TEST_F(StatusFileTest, TheSendsResultIsTold) {
  const struct {
    bool ran;
    const char* answer;
    const char* result;
  } cases[] = {
      {true, "", "sent"}, {true, "ERR 3", "refused"}, {false, "nie uruchomiono", "not_sent"}};
  w.ctx.NR_KASY = "02";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    note_send(w.link, c.ran, c.answer);
    end_register_status(w.link, 0);
    const json send = register_entry(read_status(), "02")["send"];
    EXPECT_EQ(send["result"], c.result);
    EXPECT_EQ(send["error"], c.answer);
  }
}

// A cycle's end names the time and keeps only the registers it served; a file that cannot be
// written is said once, and again after it was written in between.
TEST_F(StatusFileTest, CycleEndAndAFailedWriteSaidOnce) {
  EXPECT_TRUE(read_status()["last_cycle_end"].is_null());
  turn("01", std::nullopt);
  turn("02", std::nullopt);
  begin_cycle_status(w.link);
  turn("02", std::nullopt);
  end_cycle_status(w.link);
  json status = read_status();
  EXPECT_EQ(status["last_cycle_end"], status_time_text(w.clock.now()));
  EXPECT_TRUE(register_entry(status, "01").is_null());
  EXPECT_TRUE(register_entry(status, "02").is_object());
  EXPECT_EQ(status["pid"], platform::current_process_id());

  auto failures = [&] {
    const std::vector<std::string> lines = w.activity();
    return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
      return line.find("nie zapisano pliku 5471stat.json") != std::string::npos;
    });
  };
  std::filesystem::remove(kStatusFile);
  std::filesystem::create_directory(kStatusFile);  // nothing can be renamed over it
  end_cycle_status(w.link);
  end_cycle_status(w.link);
  EXPECT_EQ(failures(), 1);
  std::filesystem::remove(kStatusFile);
  end_cycle_status(w.link);
  EXPECT_FALSE(read_status().is_discarded());
  std::filesystem::remove(kStatusFile);
  std::filesystem::create_directory(kStatusFile);
  end_cycle_status(w.link);
  EXPECT_EQ(failures(), 2);
}

}  // namespace
}  // namespace rd::test

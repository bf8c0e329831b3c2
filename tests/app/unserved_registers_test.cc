// Register-table rows the driver must not be run for: a port that is not a whole number from 1 to
// 99, and a second row with a register number an earlier row has. They are named at start-up and
// after the register editor, in the activity log and the error log, and the cycle passes them by
// until they are mended.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/polling_loop.h"
#include "app/startup.h"
#include "platform/cp852.h"
#include "platform/keyboard.h"
#include "registers/register_check.h"
#include "tables/dbf_format.h"
#include "wholesale/context_fixture.h"
#include "wholesale/mini_database.h"

namespace rd {
namespace {

namespace key = platform::key;

TEST(PortText, OnlyAWholeNumberFrom1To99IsAPort) {
  const struct {
    const char* text;
    bool port;
  } cases[] = {{" 1", true},  {"99", true},  {"7 ", true},  {"ab", false},
               {"**", false}, {"  ", false}, {"", false},   {"-1", false},
               {" 0", false}, {"00", false}, {"1.", false}, {"100", false}};
  for (const auto& c : cases) EXPECT_EQ(valid_port_text(c.text), c.port) << '"' << c.text << '"';
}

class UnservedRegistersTest : public ::testing::Test, public test::ContextFixture {
 protected:
  void SetUp() override {
    // Rows 1-6 numbered 01-06, row 7 a second "01" (the table edited outside the program).
    test::make_mini_database(ctx, true, {"A", "B", "C", "D", "E", "F", "G"});
    put_field(7, "PKASA", "01");
    for (const auto& [recno, port] : std::vector<std::pair<uint32_t, std::string>>{
             {2, "ab"}, {3, "**"}, {4, "  "}, {5, "-1"}}) {
      put_field(recno, "PPORT", port);
    }
    processes.action = [this](const std::string& line) {
      if (line.find(" af=T") != std::string::npos) {
        const size_t port = line.find(" cp=");
        readouts.push_back(ctx.NR_KASY + line.substr(port, line.find(' ', port + 1) - port));
      }
      platform::ProcessResult r;
      r.started = true;
      return r;
    };
  }

  // Writes `bytes` over field `name` of record `recno` of the register table, as another
  // program would.
  void put_field(uint32_t recno, const std::string& name, const std::string& bytes) {
    std::fstream file("rd5471.dbf", std::ios::in | std::ios::out | std::ios::binary);
    std::string head(4096, '\0');
    file.read(head.data(), head.size());
    tables::dbf::Header header;
    std::string why;
    ASSERT_TRUE(tables::dbf::decode_header(head, 1 << 20, &header, &why)) << why;
    size_t field = 0;
    while (header.fields[field].name != name) ++field;
    file.clear();
    file.seekp(header.header_length + (recno - 1) * header.record_length + header.offsets[field]);
    file.write(bytes.data(), bytes.size());
  }

  // The activity-log lines on registers not served.
  std::vector<std::string> unserved_lines() {
    std::vector<std::string> lines;
    for (int i = 1; i <= link.log.LINIA; ++i) {
      const std::string line = link.log.TEKST[i].substr(8);
      if (line.find(cp852("nie obsługiwana")) != std::string::npos) lines.push_back(line);
    }
    return lines;
  }

  size_t error_records() {
    std::string text;
    fs.read_file("5471ERRO.TXT", &text);
    size_t n = 0;
    for (size_t at = 0; (at = text.find(cp852("Kasa nie obsługiwana"), at)) != std::string::npos;
         ++at) {
      ++n;
    }
    return n;
  }

  void run_cycle_now() {
    link.last_cycle_end_monotonic = now() - 21;
    keys.push('x');
    ASSERT_TRUE(poll_once(link));
  }

  const std::vector<std::string> named_ = {
      cp852(" kasa 02: zły port COM \"ab\" - nie obsługiwana"),
      cp852(" kasa 03: zły port COM \"**\" - nie obsługiwana"),
      cp852(" kasa 04: zły port COM \"  \" - nie obsługiwana"),
      cp852(" kasa 05: zły port COM \"-1\" - nie obsługiwana"),
      cp852(" kasa 01 drugi raz w rd5471.dbf (rekord 7) - nie obsługiwana")};
  std::vector<std::string> readouts;
};

TEST_F(UnservedRegistersTest, NamedAtStartUpAndAfterTheEditorAndPassedByUntilMended) {
  start_up(link);
  EXPECT_EQ(unserved_lines(), named_);
  EXPECT_EQ(error_records(), named_.size());

  run_cycle_now();
  EXPECT_EQ(readouts, (std::vector<std::string>{"01 cp=1", "06 cp=6"}));

  // Mended outside the program: register 02 is served from the next cycle on.
  put_field(2, "PPORT", " 2");
  readouts.clear();
  run_cycle_now();
  EXPECT_EQ(readouts, (std::vector<std::string>{"01 cp=1", "02 cp=2", "06 cp=6"}));

  // The editor shows what is still wrong, and names it again when it closes.
  link.log.LINIA = 0;
  bool editor_named = false;  // the editor names the first row it finds not served
  keys.on_wait = [&](double) { editor_named |= screen.text(15).starts_with(named_[1].substr(1)); };
  keys.push(key::kAltP);
  keys.push(key::kEsc);
  ASSERT_TRUE(poll_once(link));
  EXPECT_TRUE(editor_named);
  EXPECT_EQ(unserved_lines(), std::vector<std::string>(named_.begin() + 1, named_.end()));
  EXPECT_EQ(error_records(), 2 * named_.size() - 1);
}

}  // namespace
}  // namespace rd

// The register simulator as the driver: the program's own exchange routines write the upload file,
// run it through the real process layer as "kortodrv.exe" in the working directory, and read what
// it leaves (sales file, driver error file).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/context.h"
#include "exchange/driver.h"
#include "exchange/driver_error.h"
#include "exchange/exchange_files.h"
#include "exchange/line_reader.h"
#include "support/fakes.h"
#include "support/file_bytes.h"
#include "tables/work_areas.h"

namespace rd {
namespace {

using test::slurp;
using test::spit;

// The simulator installed as the driver in a fresh working directory.
struct SimWorld {
  SimWorld() { std::filesystem::copy_file(test::built_program("kortodrv-sim"), "kortodrv.exe"); }
  test::TempDir dir;
  test::FakeClock clock;
  test::ScriptedKeys keys{clock};
  platform::Keyboard keyboard{keys, clock};
  platform::Screen screen;
  tables::TableEnv env{platform::real_file_system(), clock, nullptr};
  Context ctx{Services{platform::real_file_system(), clock, keyboard, screen,
                       platform::real_process_runner()},
              env};

  // A readout through the program's routines; returns the lines of the sales file.
  std::vector<std::string> readout() {
    EXPECT_TRUE(write_sales_read_request(ctx.fs));
    platform::ProcessResult r = run_driver_readout(ctx);
    EXPECT_TRUE(r.started) << r.error;
    std::vector<std::string> lines;
    LineFile in;
    if (!open_line_file(ctx.fs, kSalesFile, &in)) return lines;
    int64_t size = in.size();
    while (static_cast<int64_t>(in.position) < size) lines.push_back(FREADLINE(in));
    return lines;
  }

  // A send of article lines; returns the driver error text, trimmed.
  std::string send(const std::vector<std::string>& articles) {
    UploadFileWriter upload(ctx.fs);
    EXPECT_TRUE(upload.begin(kArticleUploadHeader));
    for (const std::string& a : articles) upload.add_line(a);
    EXPECT_TRUE(upload.finish());
    platform::ProcessResult r = run_driver_send(ctx);
    EXPECT_TRUE(r.started) << r.error;
    std::string text = ERROR_KORTO(ctx.fs);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
};

std::string article(const std::string& code, const std::string& name, int price, char group) {
  std::string padded = (name + std::string(40, ' ')).substr(0, 40);
  int department = group == 'Z' ? 7 : group - 'A' + 1;
  return "I#00;1;" + code + ";0;" + padded + ";" + std::to_string(price) + ";" + group +
         ";3;11100;0" + std::to_string(department) + ";00;;00;0;";
}

TEST(KortodrvSim, SendThenQueuedSalesComeBackInTheSalesLineSyntax) {
  SimWorld w;
  w.ctx.PORT = 1;
  w.ctx.PREDKOSC = 9600;
  EXPECT_EQ(
      w.send({article("5901234123457", "BULKA", 250, 'B'), article("12345", "CHLEB", 399, 'C')}),
      "");
  EXPECT_TRUE(w.readout().empty());  // nothing sold yet: an empty sales file

  spit("kortosim_cp1_sales.txt", "5901234123457 2\r\n12345 1.5\r\nXY99999;OBCY;100;1000;\r\n");
  std::vector<std::string> lines = w.readout();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].substr(0, 30), "S#5901234123457;BULKA;500;2000");
  EXPECT_EQ(lines[1].substr(0, 22), "S#12345;CHLEB;599;1500");  // 3.99 x 1.5 = 5.985 -> 5.99
  EXPECT_EQ(lines[2], "XY99999;OBCY;100;1000;");                // queued verbatim
  EXPECT_EQ(slurp("error.txt"), "");

  // Sales are handed over once: the next readout has none, but the file is written anew.
  int64_t before = platform::real_file_system().modified_ns("data_out.txt");
  ASSERT_GE(before, 0);
  EXPECT_TRUE(w.readout().empty());
  EXPECT_GT(platform::real_file_system().modified_ns("data_out.txt"), before);

  // The journal shows the command line the program used.
  EXPECT_NE(slurp("kortosim_log.txt").find("if=data_in.txt af=T cp=1 ct=20000 cs=9600"),
            std::string::npos);
}

TEST(KortodrvSim, RefusalNamesTheLineAndKeepsTheLinesBeforeIt) {
  SimWorld w;
  w.ctx.PORT = 2;
  w.ctx.PREDKOSC = 0;
  spit("kortosim_cp2.txt", "once refuse-code 222\r\n");
  std::string error = w.send({article("111", "A", 100, 'A'), article("222", "B", 200, 'A'),
                              article("333", "C", 300, 'A')});
  EXPECT_EQ(error, "BLAD;3;odrzucony towar");  // line 1 is the header, 222 is line 3
  std::string memory = slurp("kortosim_cp2_plu.txt");
  EXPECT_NE(memory.find("I#00;1;111;"), std::string::npos);
  EXPECT_EQ(memory.find("I#00;1;222;"), std::string::npos);
  EXPECT_EQ(memory.find("I#00;1;333;"), std::string::npos);

  // The refusal was for one run only; a malformed line is refused by the register itself.
  EXPECT_EQ(
      w.send({article("222", "B", 200, 'A'), "I#00;1;333;0;short;300;A;3;11100;01;00;;00;0;"}),
      "BLAD;3;odrzucony towar");
  EXPECT_NE(slurp("kortosim_cp2_plu.txt").find("I#00;1;222;"), std::string::npos);
  // Lines resent with the trailing blanks of their stored text are accepted.
  EXPECT_EQ(w.send({article("333", "C", 300, 'A') + std::string(20, ' ')}), "");
}

TEST(KortodrvSim, ScriptedDriverErrorsLeaveTheSalesQueued) {
  SimWorld w;
  w.ctx.PORT = 3;
  EXPECT_EQ(w.send({article("5", "X", 100, 'Z')}), "");
  spit("kortosim_cp3_sales.txt", "5 1\r\n");
  spit("kortosim.txt", "once readout-error BRAK POLACZENIA Z KASA\r\n");
  spit("data_out.txt", "old\r\n");
  w.readout();
  EXPECT_EQ(ERROR_KORTO(w.ctx.fs), "BRAK POLACZENIA Z KASA ");
  EXPECT_EQ(slurp("data_out.txt"), "old\r\n");   // a failed readout writes no sales file
  std::vector<std::string> lines = w.readout();  // the next one hands the sale over
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(0, 15), "S#5;X;100;1000;");

  spit("kortosim.txt", "send-error KASA ZAJETA\r\n");
  EXPECT_EQ(w.send({article("6", "Y", 100, 'A')}), "KASA ZAJETA");
  EXPECT_EQ(slurp("kortosim_cp3_plu.txt").find("I#00;1;6;"), std::string::npos);
}

TEST(KortodrvSim, LivelyModeSellsFromTheMemoryAtItsPrices) {
  SimWorld w;
  w.ctx.PORT = 1;
  EXPECT_EQ(w.send({article("7", "SOK", 450, 'A'), article("8", "WODA", 199, 'A')}), "");
  spit("kortosim.txt", "mode lively\r\nseed 42\r\nlively-sales 4\r\n");
  std::vector<std::string> lines = w.readout();
  ASSERT_FALSE(lines.empty());
  ASSERT_LE(lines.size(), 4u);
  for (const std::string& line : lines) {
    // S#code;name;value;quantity;...
    std::vector<std::string> f;
    size_t start = 2, p;
    while ((p = line.find(';', start)) != std::string::npos) {
      f.push_back(line.substr(start, p - start));
      start = p + 1;
    }
    ASSERT_GE(f.size(), 4u) << line;
    long price = f[0] == "7" ? 450 : 199;
    EXPECT_TRUE(f[0] == "7" || f[0] == "8") << line;
    EXPECT_EQ(std::stol(f[2]), std::lround(price * std::stol(f[3]) / 1000.0)) << line;
  }
}

TEST(KortodrvSim, BadCommandLineIsADriverError) {
  SimWorld w;
  platform::ProcessResult r = w.ctx.processes.run("kortodrv.exe if=data_in.txt cp=abc");
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(ERROR_KORTO(w.ctx.fs).find("bad argument cp=abc"), std::string::npos);
}

}  // namespace
}  // namespace rd

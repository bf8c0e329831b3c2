// An upload file that cannot be written whole (its create refused, a write or its close failing)
// is never handed to the driver, by the cycle's send or by Alt+W: nothing is marked sent, nothing
// leaves the held table, the activity log and the error log say why, and the next try sends.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/register_cycle.h"
#include "platform/cp852.h"
#include "upload/interrupted_upload.h"
#include "upload/resend.h"
#include "upload_world.h"

namespace rd {
namespace {

using Point = test::FaultFileSystem::Point;
using test::LedgerRow;

const test::RegisterRow kRegister01{"01", "Stoisko 1", 1, "    "};

// What an earlier run left in the upload file: a list with an old price.
const std::string kStaleUpload = "S;I;1; ; ;\r\nI#00;1;5900000000001;0;CHLEB;999;OLD PRICE\r\n";

struct Fault {
  const char* name;
  Point point;
  int err;
  std::string why;  // as the operator is told
};

std::vector<Fault> faults() {
  return {{"read-only file", Point::kOpen, EACCES, cp852("brak uprawnień")},
          {"full disk", Point::kWrite, ENOSPC, "brak miejsca na dysku"},
          {"file in use", Point::kOpen, EBUSY, cp852("plik w użyciu")},
          {"share failing at the close", Point::kClose, EIO, std::strerror(EIO)}};
}

// Register 01 with two new articles, a driver that takes every list and counts its runs, and the
// upload file of an earlier run.
struct World : test::UploadWorld {
  World() {
    test::StockRow bread, milk;
    bread.kod13 = "5900000000001", bread.indeks = "00000001", bread.nazwa = "CHLEB";
    milk.kod13 = "5900000000002", milk.indeks = "00000002", milk.nazwa = "MLEKO";
    make_database({bread, milk}, {kRegister01});
    processes.action = [this](const std::string&) {
      sent.push_back(file("data_in.txt"));
      fs().write_file("error.txt", "");
      platform::ProcessResult r;
      r.started = true;
      return r;
    };
    fs().write_file("data_in.txt", kStaleUpload);
  }
  // The upload steps of one cycle for register 01.
  void cycle() {
    open_for(kRegister01);
    build_register_upload(link);
    send_and_recover(link);
    ZAMKNIECIE_ZB(ctx);
  }
  std::string last_log_line() { return link.log.TEKST[link.log.LINIA].substr(8); }
  // The error log holds a note saying the upload file was not written, why, and what follows.
  bool noted(const std::string& why, const std::string& what_follows) {
    return file("5471erro.txt")
               .find(cp852("Kasa 01 - nie zapisano pliku DATA_IN.TXT - ") + why + what_follows +
                     "\r\n") != std::string::npos;
  }

  std::vector<std::string> sent;  // the upload file as the driver found it, per run
};

TEST(UnwrittenUpload, CycleSendsNothingMarksNothingSaysWhyAndTheNextCycleSends) {
  for (const Fault& f : faults()) {
    SCOPED_TRACE(f.name);
    World w;
    w.faults.fail_file("data_in.txt", f.point, f.err);
    w.cycle();
    EXPECT_TRUE(w.sent.empty());
    EXPECT_TRUE(w.read_article_table("AS5471").empty());  // no article marked sent
    EXPECT_FALSE(w.fs().exists(kUploadNote));
    EXPECT_EQ(w.last_log_line(), cp852(" kasa 01 - nie wysłano towarów: DATA_IN.TXT - ") + f.why);
    EXPECT_TRUE(w.noted(f.why, cp852("; towary nie wysłane, następny cykl spróbuje ponownie")))
        << w.file("5471erro.txt");

    w.faults.fail_file("");
    w.cycle();
    ASSERT_EQ(w.sent.size(), 1u);
    EXPECT_NE(w.sent[0].find(";5900000000002;"), std::string::npos) << w.sent[0];
    EXPECT_EQ(w.sent[0].find("OLD PRICE"), std::string::npos);
    EXPECT_EQ(w.read_article_table("AS5471").size(), 2u);
  }
}

TEST(UnwrittenUpload, AltWSendsNothingAndKeepsEveryHeldLineForTheNextAltW) {
  const auto padded = [](std::string text) {
    text.resize(100, ' ');
    return text;
  };
  for (const Fault& f : faults()) {
    SCOPED_TRACE(f.name);
    World w;
    w.make_article_table("AS5471", {{"01", "5900000000001", padded("BREAD LINE"), 0},
                                    {"01", "5900000000002", padded("NEW MILK LINE"), 0}});
    // The bread's held line is current; the milk's is outdated and would be dropped.
    const std::vector<LedgerRow> held = {{"01", "5900000000001", padded("BREAD LINE"), 0},
                                         {"01", "5900000000002", padded("OLD MILK LINE"), 0}};
    w.make_article_table("AS3X", held);
    w.faults.fail_file("data_in.txt", f.point, f.err);
    EXPECT_TRUE(TWORZ_UX(w.ctx, w.link.log));
    EXPECT_TRUE(w.sent.empty());
    EXPECT_EQ(w.read_article_table("AS3X"), held);
    EXPECT_EQ(w.last_log_line(),
              cp852(" kasa 01 - nie wysłano odrzuconych: DATA_IN.TXT - ") + f.why);
    EXPECT_TRUE(w.noted(f.why, cp852("; odrzucone kartoteki czekają (Alt+W)")))
        << w.file("5471erro.txt");

    w.faults.fail_file("");
    EXPECT_TRUE(TWORZ_UX(w.ctx, w.link.log));
    ASSERT_EQ(w.sent.size(), 1u);
    EXPECT_EQ(w.sent[0], "S;I;1; ; ;\r\n" + padded("BREAD LINE") + "\r\n");
    EXPECT_FALSE(w.fs().exists("as3x.dbf"));  // the bread went, the outdated milk was dropped
  }
}

// The note that stands for the build and the send cannot be written: nothing is built or sent.
TEST(UnwrittenUpload, UploadNoteThatCannotBeWrittenStopsTheBuild) {
  World w;
  w.faults.fail_file(kUploadNote, Point::kWrite, ENOSPC);
  w.cycle();
  EXPECT_TRUE(w.sent.empty());
  EXPECT_FALSE(w.fs().exists("as5471.dbf"));  // the build did not start
  EXPECT_EQ(w.last_log_line(),
            cp852(" kasa 01 - nie wysłano towarów: 5471UP.JRN - ") + "brak miejsca na dysku");
}

}  // namespace
}  // namespace rd

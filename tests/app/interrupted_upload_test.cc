// The upload note: a build and send cut short by a stop make the next start drop that register's
// rows from the ledger (so the next build sends all its articles again) and say so; a send that
// ended leaves no note behind.
#include "upload/interrupted_upload.h"

#include <gtest/gtest.h>

#include "app/startup.h"
#include "exchange/activity_log.h"
#include "platform/cp852.h"
#include "upload/ledger.h"
#include "wholesale/context_fixture.h"
#include "wholesale/table_helpers.h"

namespace rd {
namespace {

class InterruptedUpload : public ::testing::Test, public test::ContextFixture {
 protected:
  // A ledger with one row of register 01 and one of register 02.
  void SetUp() override {
    ASSERT_TRUE(TWORZ(ctx, kLedger.definition, true, ctx.STACJA));
    ctx.areas.select(kLedger.area);
    ASSERT_TRUE(NET_USE(ctx, kLedger.file, kLedger.alias, true, 1));
    for (const char* pkasa : {"01", "02"}) {
      ASSERT_TRUE(ctx.areas.current()->append_record(
          {{"PKASA", tables::Value::C(pkasa)}, {"TEKST", tables::Value::C("linia")}}));
    }
    ctx.areas.close_all();
    test::write_settings_with_vat_groups(fs);  // start-up has nothing to say about the settings
  }
  std::vector<std::string> ledger_registers() {
    std::vector<std::string> out;
    auto t = tables::open_table(env, "as5471", "check", false);
    for (t->go_top(); !t->eof(); t->skip()) out.push_back(t->get_string("PKASA"));
    return out;
  }
};

TEST_F(InterruptedUpload, NoteLeftByAStopMakesTheRegisterGetEverythingAgain) {
  ctx.NR_KASY = "01";
  begin_upload_note(ctx.fs, ctx.NR_KASY);  // the stop came during the build or the send
  start_up(link);
  ctx.areas.close_all();
  EXPECT_EQ(ledger_registers(), std::vector<std::string>{"02"});
  EXPECT_FALSE(fs.exists(kUploadNote));
  ASSERT_EQ(link.log.LINIA, 1);
  EXPECT_EQ(link.log.TEKST[1].substr(8),
            cp852(" przerwane wysyłanie do kasy 01 - cała lista pójdzie ponownie"));
}

// The ledger cannot be replaced at start-up: the rows are not reported dropped, the note stays,
// and the next try (before the next build) settles it.
TEST_F(InterruptedUpload, NoteWhoseRowsCannotBeDroppedStaysUntilTheyAre) {
  ctx.NR_KASY = "01";
  begin_upload_note(ctx.fs, ctx.NR_KASY);
  faults.fail_file("as5471.dbf", test::FaultFileSystem::Point::kRemove, EACCES);
  start_up(link);
  ctx.areas.close_all();
  EXPECT_EQ(ledger_registers(), (std::vector<std::string>{"01", "02"}));
  EXPECT_TRUE(fs.exists(kUploadNote));
  ASSERT_EQ(link.log.LINIA, 1);
  EXPECT_EQ(link.log.TEKST[1].substr(8),
            cp852(" przerwane wysyłanie do kasy 01 - AS5471.DBF - brak uprawnień"));
  std::string error_log;
  fs.read_file("5471ERRO.TXT", &error_log);
  EXPECT_NE(error_log.find(cp852("lista towarów nie będzie budowana")), std::string::npos)
      << error_log;

  faults.fail_file("");
  EXPECT_TRUE(resend_after_interrupted_upload(ctx, link.log));
  EXPECT_EQ(ledger_registers(), std::vector<std::string>{"02"});
  EXPECT_FALSE(fs.exists(kUploadNote));
  EXPECT_EQ(link.log.TEKST[2].substr(8), interrupted_upload_message("01"));
}

TEST_F(InterruptedUpload, EndedSendLeavesTheLedgerAlone) {
  ctx.NR_KASY = "01";
  begin_upload_note(ctx.fs, ctx.NR_KASY);
  end_upload_note(ctx.fs);
  start_up(link);
  ctx.areas.close_all();
  EXPECT_EQ(ledger_registers(), (std::vector<std::string>{"01", "02"}));
  EXPECT_EQ(link.log.LINIA, 0);
}

}  // namespace
}  // namespace rd

// The upload file: written whole from its start, CR LF after every line, no end-of-file byte.
#include "exchange/exchange_files.h"

#include <errno.h>
#include <gtest/gtest.h>

#include "exchange/exchange_fixture.h"
#include "support/fault_fs.h"

namespace rd {
namespace {

TEST(UploadFile, SalesReadRequestIsTwelveBytes) {
  test::ExchangeWorld world;
  test::spit("data_in.txt", std::string(5000, 'z'));  // a longer earlier upload
  ASSERT_TRUE(write_sales_read_request(world.ctx.fs));
  EXPECT_EQ(test::slurp("data_in.txt"), "S;U;2; ; ;\r\n");
  EXPECT_FALSE(upload_file_worth_sending(world.ctx.fs));
}

TEST(UploadFile, ArticleUploadLinesAndTheFifteenByteRule) {
  test::ExchangeWorld world;
  struct Case {
    std::vector<std::string> lines;
    std::string expected;
    bool worth_sending;
  } cases[] = {
      {{}, "S;I;1; ; ;\r\n", false},           // header only: 12 bytes
      {{"a"}, "S;I;1; ; ;\r\na\r\n", false},   // 15 bytes
      {{"ab"}, "S;I;1; ; ;\r\nab\r\n", true},  // 16 bytes
      {{"I#00;1;5;0;X", "I#00;1;6;0;Y"}, "S;I;1; ; ;\r\nI#00;1;5;0;X\r\nI#00;1;6;0;Y\r\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    UploadFileWriter upload(world.ctx.fs);
    ASSERT_TRUE(upload.begin(kArticleUploadHeader));
    for (const std::string& line : c.lines) upload.add_line(line);
    EXPECT_EQ(upload.lines(), 1 + static_cast<int>(c.lines.size()));
    ASSERT_TRUE(upload.finish());
    EXPECT_EQ(test::slurp("data_in.txt"), c.expected);
    EXPECT_EQ(upload_file_worth_sending(world.ctx.fs), c.worth_sending);
  }
}

// Larger than the write buffer: nothing lost or doubled at the flushes, no byte 26 at the end.
TEST(UploadFile, ManyLinesWrittenWhole) {
  test::ExchangeWorld world;
  std::string expected = "S;I;1; ; ;";
  UploadFileWriter upload(world.ctx.fs);
  ASSERT_TRUE(upload.begin(kArticleUploadHeader));
  for (int i = 0; i < 20000; ++i) {
    std::string line = "I#00;1;" + std::to_string(1000000 + i) + ";0;NAME";
    upload.add_line(line);
    expected += "\r\n" + line;
  }
  expected += "\r\n";
  ASSERT_TRUE(upload.finish());
  std::string got = test::slurp("data_in.txt");
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected);
}

// The create refused (a read-only file), a write failing (the first, or one after two flushes of a
// long list) or the close failing (a network share): the writer says so, with the system's reason.
TEST(UploadFile, EveryFailureIsReportedWithItsReason) {
  using Point = test::FaultFileSystem::Point;
  struct Case {
    Point point;
    int err;
    int from_write;
    bool begins;
    platform::FileErrorKind kind;
  } cases[] = {
      {Point::kOpen, EACCES, 1, false, platform::FileErrorKind::kNoPermission},
      {Point::kWrite, ENOSPC, 1, true, platform::FileErrorKind::kNoSpace},
      {Point::kWrite, ENOSPC, 3, true, platform::FileErrorKind::kNoSpace},
      {Point::kClose, EIO, 1, true, platform::FileErrorKind::kOther},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.point) * 100 + c.from_write);
    test::ExchangeWorld world;
    test::FaultFileSystem faults(world.ctx.fs);
    faults.fail_file("data_in.txt", c.point, c.err, c.from_write);
    UploadFileWriter upload(faults);
    EXPECT_EQ(upload.begin(kArticleUploadHeader), c.begins);
    for (int i = 0; i < 20000; ++i) upload.add_line("I#00;1;" + std::to_string(1000000 + i));
    EXPECT_FALSE(upload.finish());
    EXPECT_EQ(upload.error().kind, c.kind);
    EXPECT_EQ(upload.error().code, c.err);
  }
}

TEST(UploadFile, CannotBeCreated) {
  test::ExchangeWorld world;
  UploadFileWriter upload(world.ctx.fs, "no_such_dir/data_in.txt");
  EXPECT_FALSE(upload.begin(kArticleUploadHeader));
  EXPECT_FALSE(upload.finish());
}

}  // namespace
}  // namespace rd

// The file layer keeps the system's reason with every failure: real failures of this machine's
// file system, each sorted into the kind the operator is told about, in its words.
#include <errno.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "platform/cp852.h"
#include "platform/file_error.h"
#include "platform/file_system.h"
#include "support/fakes.h"

namespace rd {
namespace {

using platform::FileErrorKind;
using platform::OpenMode;
using platform::Share;

// The table only stores the lambdas; each failure is provoked when the loop calls fail(), in table
// order.
TEST(FileError, RealFailuresKeepTheSystemsReason) {
  test::TempDir dir;
  platform::FileSystem& fs = platform::real_file_system();
  std::ofstream("plain.txt") << "x";
  // Declared outside the lambdas so that the exclusive hold lasts beyond the case that takes it.
  std::unique_ptr<platform::File> held;  // a table another station holds
  struct Case {
    const char* name;
    std::function<platform::FileError()> fail;
    FileErrorKind kind;
    int code;
    std::string text;
  } cases[] = {
      {"a full disk",
       [&] {
         // On Linux this device opens normally and fails writes with ENOSPC, so no disk has to be
         // filled. The reason is then read from the file object, not from the file system.
         auto full =
             platform::given_name_file_system().open("/dev/full", OpenMode::ReadWrite, Share::None);
         EXPECT_FALSE(full->write_at(0, "abc", 3));
         return full->last_error();
       },
       FileErrorKind::kNoSpace, ENOSPC, "brak miejsca na dysku"},
      {"a file in a missing folder",
       [&] {
         EXPECT_EQ(fs.open("brak/data_in.txt", OpenMode::Create, Share::None), nullptr);
         return fs.last_error();
       },
       FileErrorKind::kNoFolder, ENOENT, "brak folderu"},
      {"a missing file",
       [&] {
         // The code is ENOENT, as for the missing folder above, yet the kind differs, so the code
         // alone cannot decide the kind.
         EXPECT_EQ(fs.open("missing.txt", OpenMode::Read, Share::None), nullptr);
         return fs.last_error();
       },
       FileErrorKind::kNotFound, ENOENT, "brak pliku"},
      {"a folder under a file",
       [&] {
         EXPECT_FALSE(fs.make_directory("plain.txt/sub"));
         return fs.last_error();
       },
       FileErrorKind::kNoFolder, ENOTDIR, "brak folderu"},
      {"a table held elsewhere",
       [&] {
         // POSIX itself lets an open file be unlinked; the refusal depends on the exclusive share
         // taken here first.
         held = fs.open("plain.txt", OpenMode::ReadWrite, Share::Exclusive);
         EXPECT_FALSE(fs.remove("plain.txt"));
         return fs.last_error();
       },
       FileErrorKind::kInUse, EAGAIN, cp852("plik w użyciu")},
      {"a folder opened as a file",
       [&] {
         // Write access matters: a directory can be opened read-only, but asking to write gives
         // EISDIR. A kind without its own wording falls back to the system's text.
         EXPECT_EQ(fs.open(".", OpenMode::ReadWrite, Share::None), nullptr);
         return fs.last_error();
       },
       FileErrorKind::kOther, EISDIR, std::strerror(EISDIR)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Called once per case, and the returned error is kept for all the checks below.
    const platform::FileError error = c.fail();
    EXPECT_EQ(error.kind, c.kind);
    EXPECT_EQ(error.code, c.code);
    EXPECT_EQ(platform::file_error_text(error), c.text);
    EXPECT_EQ(platform::with_file_error("Write error: x", error), "Write error: x - " + c.text);
  }
  // A failure whose cause is not known leaves the message as it was.
  EXPECT_EQ(platform::with_file_error("Write error: x", {}), "Write error: x");
}

}  // namespace
}  // namespace rd

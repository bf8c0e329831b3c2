// The posting journal is held open only while a run writes it: after every kind of run no
// descriptor of the process names it (a handle left open would write the next entries into a
// journal already replaced, and keeps the file from its next start on other systems).
#include <unistd.h>

#include <filesystem>

#include "posting_world.h"

namespace rd::test {
namespace {

// Descriptors of this process open on the file `name` of the working directory.
int descriptors_on(const std::string& name) {
  const std::filesystem::path target = std::filesystem::absolute(name);
  int n = 0;
  std::error_code ec;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    std::error_code link_error;
    if (std::filesystem::read_symlink(fd.path(), link_error) == target) ++n;
  }
  return n;
}

TEST(JournalHandle, NoneStaysOpenAfterARun) {
  PostingWorld w;
  w.make({{.indeks = "A", .kod13 = "111"}});
  w.open();
  struct Run {
    const char* name;
    std::vector<std::string> sales;
  };
  const Run runs[] = {{"a document", {sale("111", "100", "1000")}},
                      {"the same file again", {sale("111", "100", "1000")}},
                      {"an unknown article only", {sale("999", "100", "1000")}}};
  for (const Run& r : runs) {
    SCOPED_TRACE(r.name);
    w.post(r.sales);
    const std::string journal = w.file("5471sd.jrn");
    EXPECT_NE(journal.find("KONIEC\r\n"), std::string::npos);
    EXPECT_EQ(descriptors_on("5471sd.jrn"), 0);
  }
  EXPECT_EQ(w.records("dow").size(), 2u);  // the same file again is posted again
}

}  // namespace
}  // namespace rd::test

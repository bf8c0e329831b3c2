// Two stations on one database, each a program of its own: this test (the Linux build) and the
// station probe, which is this build's rd-station-probe, or the Windows build's under wine when
// RD_OTHER_STATION names the command that starts it (scripts/wine-test.sh does). Either way the
// stations must refuse each other's exclusive opens as two copies of one build do: a table held
// exclusively, the register list editor's table and the private sales work table.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "core/context.h"
#include "registers/register_editor.h"
#include "wholesale/context_fixture.h"
#include "wholesale/database.h"
#include "wholesale/mini_database.h"

namespace rd {
namespace {

// The other station: the probe program started in the working directory, asked one line at a
// time. An answer that does not come within a minute is "timeout".
class OtherStation {
 public:
  OtherStation() {
    std::vector<std::string> words;
    const char* command = std::getenv("RD_OTHER_STATION");
    std::istringstream line(command && *command ? command
                                                : std::string(RD_BUILD_DIR) + "/rd-station-probe");
    for (std::string w; line >> w;) words.push_back(w);
    int to_child[2], from_child[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(to_child[0], 0);
      dup2(from_child[1], 1);
      // Nothing of ours (and none of our open files, with their locks) goes with it.
      for (int fd = 3; fd < 1024; ++fd) close(fd);
      std::vector<char*> argv;
      for (auto& w : words) argv.push_back(w.data());
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    close(to_child[0]);
    close(from_child[1]);
    out_ = to_child[1];
    in_ = from_child[0];
    description_ = command && *command ? command : "rd-station-probe of this build";
  }
  ~OtherStation() {
    if (pid_ <= 0) return;
    close(out_);  // the probe ends at the end of its input
    for (int i = 0; i < 100 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i) usleep(100000);
    if (waitpid(pid_, nullptr, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(in_);
  }
  OtherStation(const OtherStation&) = delete;
  OtherStation& operator=(const OtherStation&) = delete;

  const std::string& description() const { return description_; }

  std::string ask(const std::string& command) {
    const std::string line = command + "\n";
    if (write(out_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return "gone";
    return answer();
  }
  // The next answer line (without its CR).
  std::string answer() {
    std::string text;
    for (;;) {
      struct pollfd p = {in_, POLLIN, 0};
      if (poll(&p, 1, 60000) <= 0) return "timeout";
      char c = 0;
      if (read(in_, &c, 1) != 1) return text.empty() ? "gone" : text;
      if (c == '\n') return text;
      if (c != '\r') text.push_back(c);
    }
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1, in_ = -1;
  std::string description_;
};

class TwoStations : public ::testing::Test, public test::ContextFixture {
 protected:
  void SetUp() override {
    test::make_mini_database(ctx, true, {"Stoisko 1"});
    keys.on_wait = [this](double) {
      std::string t = screen.text(17, 31, 71);
      t.erase(0, t.find_first_not_of(' '));
      t.erase(t.find_last_not_of(' ') + 1);
      if (!t.empty()) last_message = t;
    };
    RecordProperty("other_station", other.description());
  }

  // Our open of `name`: "open", "conflict" (the network-error flag) or "error".
  std::string open(const std::string& name, bool exclusive) {
    env.set_neterr(false);
    auto table = tables::open_table(env, name, "", exclusive);
    const std::string result = table ? "open" : env.neterr() ? "conflict" : "error";
    if (table) held.push_back(std::move(table));
    return result;
  }

  OtherStation other;
  std::vector<std::unique_ptr<tables::Table>> held;
  std::string last_message;
};

TEST_F(TwoStations, ATableHeldExclusivelyIsRefusedToTheOtherStationBothWays) {
  // The other station holds it exclusively: neither our shared nor our exclusive open goes.
  ASSERT_EQ(other.ask("open 24\\05\\pk exclusive"), "open");
  EXPECT_EQ(open("24\\05\\pk", false), "conflict");
  EXPECT_EQ(open("24\\05\\pk", true), "conflict");
  // Held shared there: our shared open goes, our exclusive one does not.
  ASSERT_EQ(other.ask("close"), "closed");
  ASSERT_EQ(other.ask("open 24\\05\\pk shared"), "open");
  EXPECT_EQ(open("24\\05\\pk", false), "open");
  EXPECT_EQ(open("24\\05\\pk", true), "conflict");
  held.clear();
  ASSERT_EQ(other.ask("close"), "closed");
  // And the other way round: while we hold it exclusively, nothing of it opens over there.
  ASSERT_EQ(open("24\\05\\pk", true), "open");
  EXPECT_EQ(other.ask("open 24\\05\\pk shared"), "conflict");
  EXPECT_EQ(other.ask("open 24\\05\\pk exclusive"), "conflict");
  held.clear();
  EXPECT_EQ(other.ask("open 24\\05\\pk exclusive"), "open");
  EXPECT_EQ(other.ask("close"), "closed");
}

TEST_F(TwoStations, TheRegisterEditorHoldsTheRegisterTableAgainstTheOtherStation) {
  // The editor is open over there: our cycle cannot open the register table, nor our editor.
  ASSERT_EQ(other.ask("editor"), "editing");
  EXPECT_FALSE(INIT_DBF(ctx));
  EXPECT_EQ(last_message, "Plik rd5471 niedostepny");
  ZAMKNIECIE_ZB(ctx);
  last_message.clear();
  PAR_KORTO(ctx);
  EXPECT_EQ(last_message, kRegistersBusyText);
  EXPECT_EQ(other.ask("end"), "closed");

  // Our editor is open: the other station's cycle and editor are refused the same way.
  std::vector<std::string> seen;
  keys.on_wait = [&](double) {
    if (!seen.empty() || ctx.areas.area(kAreaRegisters) == nullptr) return;  // list not up yet
    seen.push_back(other.ask("init"));
    seen.push_back(other.ask("editor"));
    seen.push_back(other.answer());
    keys.push(27);
  };
  PAR_KORTO(ctx);
  EXPECT_EQ(seen, (std::vector<std::string>{"refused Plik rd5471 niedostepny", "busy", "closed"}));
  // Both editors closed: the other station's cycle opens the database again.
  EXPECT_EQ(other.ask("init"), "open");
  EXPECT_EQ(other.ask("close"), "closed");
}

TEST_F(TwoStations, ThePrivateSalesWorkTableBelongsToOneStation) {
  // The other station is in its cycle: our cycle is refused the sales work table.
  ASSERT_EQ(other.ask("init"), "open");
  EXPECT_FALSE(INIT_DBF(ctx));
  EXPECT_EQ(last_message, "Plik robrd\\d01 niedostepny");
  ZAMKNIECIE_ZB(ctx);
  ASSERT_EQ(other.ask("close"), "closed");
  // Ours now: the other station is refused it.
  ASSERT_TRUE(INIT_DBF(ctx));
  EXPECT_EQ(other.ask("init"), "refused Plik robrd\\d01 niedostepny");
  // Our table is whole: empty, with its index, and still ours to write.
  tables::Table* dd = ctx.areas.area(kAreaDd);
  ASSERT_NE(dd, nullptr);
  EXPECT_EQ(dd->record_count(), 0u);
  EXPECT_TRUE(dd->append_blank());
  EXPECT_EQ(dd->record_count(), 1u);
  ZAMKNIECIE_ZB(ctx);
  EXPECT_EQ(other.ask("init"), "open");
  EXPECT_EQ(other.ask("close"), "closed");
}

}  // namespace
}  // namespace rd

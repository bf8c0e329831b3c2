// The service manager's notices as the running program sends them, read from a fake
// NOTIFY_SOCKET (a datagram socket of the test): "READY=1" naming this process once start-up has
// ended, "WATCHDOG=1" while the loop waits between cycles and while a window waits for a key, and
// "STOPPING=1" when a stop request ends the loop.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/polling_loop.h"
#include "app/startup.h"
#include "platform/keyboard.h"
#include "platform/stop_request.h"
#include "wholesale/context_fixture.h"
#include "wholesale/mini_database.h"

namespace rd {
namespace {

// A datagram socket of the abstract namespace ("@name": no file to clean up), named in
// NOTIFY_SOCKET while it lives.
class FakeNotifySocket {
 public:
  FakeNotifySocket() {
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const std::string name = "rd5471-notify-test-" + std::to_string(getpid());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    name.copy(address.sun_path + 1, sizeof address.sun_path - 2);
    bound_ = bind(fd_, reinterpret_cast<sockaddr*>(&address),
                  static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size())) == 0;
    setenv("NOTIFY_SOCKET", ("@" + name).c_str(), 1);
  }
  ~FakeNotifySocket() {
    unsetenv("NOTIFY_SOCKET");
    close(fd_);
  }
  bool bound() const { return bound_; }
  // The messages that came since the last call, in order.
  std::vector<std::string> take() {
    std::vector<std::string> out;
    char buffer[512];
    for (ssize_t n; (n = recv(fd_, buffer, sizeof buffer, 0)) > 0;) out.emplace_back(buffer, n);
    return out;
  }

 private:
  int fd_ = -1;
  bool bound_ = false;
};

class ServiceNoticeTest : public ::testing::Test, public test::ContextFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(notify.bound());
    test::make_mini_database(ctx, true, {"Stoisko 1", "Kasa 2"});
    // Each driver run is an event after the notices that came before it; the third readout (the
    // second cycle's first) asks the program to stop.
    processes.action = [this](const std::string& line) {
      collect();
      if (line.find(" af=T") != std::string::npos) {
        events.push_back("readout " + ctx.NR_KASY);
        if (++readouts == 3) platform::request_stop(SIGTERM);
      }
      platform::ProcessResult r;
      r.started = true;
      return r;
    };
    // The socket holds only a few messages: it is read at every key wait, as the service manager
    // reads at once.
    keys.on_wait = [this](double) { collect(); };
    start_up(link);
  }
  void TearDown() override { platform::request_stop(0); }

  void collect() {
    for (const std::string& m : notify.take()) events.push_back(m);
  }
  size_t index_of(const std::string& event, size_t from = 0) {
    const auto it = std::find(events.begin() + from, events.end(), event);
    return it - events.begin();
  }
  long count(const std::string& event, size_t from, size_t to) {
    return std::count(events.begin() + from, events.begin() + to, event);
  }

  FakeNotifySocket notify;
  std::vector<std::string> events;
  int readouts = 0;
};

TEST_F(ServiceNoticeTest, ReadyAliveBetweenCyclesStoppingAtTheStop) {
  polling_loop(link);
  collect();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front(), "READY=1\nMAINPID=" + std::to_string(getpid()));
  const size_t first_cycle_end = index_of("readout 02");
  const size_t second_cycle = index_of("readout 01", first_cycle_end);
  ASSERT_LT(second_cycle, events.size());
  // About one a second through the 20 seconds between the cycles.
  EXPECT_GE(count("WATCHDOG=1", first_cycle_end, second_cycle), 10);
  EXPECT_EQ(events.back(), "STOPPING=1");
  EXPECT_EQ(count("READY=1\nMAINPID=" + std::to_string(getpid()), 0, events.size()), 1);
  EXPECT_EQ(count("STOPPING=1", 0, events.size()), 1);
}

// The viewer left open: the keep-alives go on while it waits, until it closes itself.
TEST_F(ServiceNoticeTest, AliveWhileAWindowWaitsUpToItsIdleLimit) {
  close_idle_windows(link);
  ctx.fs.write_file("5471ERRO.TXT", "\r\nNie odebrano 10:00 15.05\r\nS;1;A;1;1;\r\n");
  link.last_cycle_end_monotonic = now();  // no cycle meanwhile
  keys.push(platform::key::kAltE);
  collect();
  const size_t opened = events.size();
  ASSERT_TRUE(poll_once(link));  // the viewer, until it gives up
  collect();
  EXPECT_GE(count("WATCHDOG=1", opened, events.size()),
            kWindowIdleLimit / platform::Keyboard::kKeepAliveSlice);
}

}  // namespace
}  // namespace rd

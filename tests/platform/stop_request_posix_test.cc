// The stop request from outside: SIGTERM and SIGHUP are noted, and named for the logs.
#include <gtest/gtest.h>
#include <signal.h>

#include "platform/stop_request.h"

namespace rd::platform {
namespace {

// The signals a service manager and a hung-up terminal send are noted as the request.
TEST(StopRequest, TermAndHupSignalsRequestTheStop) {
  install_stop_signals();
  for (int sig : {SIGTERM, SIGHUP}) {
    request_stop(0);
    ASSERT_EQ(raise(sig), 0);
    EXPECT_EQ(stop_signal(), sig);
  }
  EXPECT_STREQ(stop_signal_name(SIGTERM), "SIGTERM");
  EXPECT_STREQ(stop_signal_name(SIGHUP), "SIGHUP");
  request_stop(0);
  signal(SIGTERM, SIG_DFL);
  signal(SIGHUP, SIG_DFL);
}

}  // namespace
}  // namespace rd::platform

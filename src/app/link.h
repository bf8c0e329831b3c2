// The running link: the context (services and the state the whole program shares) and what the
// top of the program keeps for the whole run. run_program makes one; start-up, the polling loop
// and one register's turn take it, and hand each routine below only what that routine uses.
#pragma once

#include <set>
#include <string>

#include "app/link_status.h"
#include "core/context.h"
#include "exchange/activity_log.h"
#include "platform/service_notice.h"
#include "upload/upload_state.h"
#include "viewer/viewer_session.h"

namespace rd {

// A window waiting for a key closes itself as Esc would after this long without one.
inline constexpr double kWindowIdleLimit = 180.0;

struct Link {
  explicit Link(Context& context) : ctx(context), log(context), service(context.clock) {}
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  Context& ctx;
  ActivityLog log;  // the activity log on the main screen

  bool POMIN_WYS = false;               // receive-only mode ("pomin.rd5"): no article upload
  double last_cycle_end_monotonic = 0;  // end of the last cycle on the monotonic clock
  std::set<std::string> readouts_held;  // registers whose readout waits (told once, until it goes)
  double window_idle_limit = kWindowIdleLimit;  // seconds; shorter only for tests

  ViewerSession viewer;  // viewer/: the calculator's column and memory, the printer choice
  UploadState upload;    // upload/: what the article upload keeps between builds

  platform::ServiceNotice service;  // the service manager's notices (ready, alive, stopping)
  LinkStatus status;                // what the status file "5471stat.json" tells
};

}  // namespace rd

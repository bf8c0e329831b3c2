// Test doubles for the platform services: a fake clock that only moves when told (waits advance
// it), a scripted key source, a scripted process runner, and a temporary working directory.
#pragma once

#include <stdlib.h>
#ifdef _WIN32
#include <process.h>
#include <windows.h>

#include <chrono>
#endif

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/process.h"

namespace rd::test {

class FakeClock : public platform::Clock {
 public:
  // Starts on 2024-05-15 at 10:00:00 unless told otherwise.
  FakeClock() : day_(platform::julian_from_ymd(2024, 5, 15)), seconds_(36000) {}
  platform::Stamp now() override { return {day_, seconds_}; }
  int64_t today() override { return seconds_ + split_ >= 86400 ? day_ + 1 : day_; }
  double seconds() override { return seconds_; }
  double monotonic() override { return monotonic_; }
  void sleep(double s) override { advance(s); }
  // Moves time forward, across midnight into the next day.
  void advance(double s) {
    monotonic_ += s;
    seconds_ += s;
    while (seconds_ >= 86400) seconds_ -= 86400, ++day_;
  }
  void set_date(int year, int month, int day) {
    day_ = platform::julian_from_ymd(year, month, day);
  }
  void set_seconds(double s) { seconds_ = s; }
  // From now on the date read on its own (today) is the date `s` seconds later than the time
  // read on its own (seconds), as when the two readings fall on both sides of midnight; now()
  // stays one reading. 0 (at start): both agree.
  void split_readings(double s) { split_ = s; }

 private:
  double split_ = 0;
  int64_t day_;
  double seconds_;
  double monotonic_ = 1000;
};

// Keys arrive at given monotonic times; a wait with no key due advances the clock by the wait.
// `on_wait`, when set, runs at each wait (tests use it to act "meanwhile", e.g. free a lock).
class ScriptedKeys : public platform::KeySource {
 public:
  explicit ScriptedKeys(FakeClock& clock) : clock_(clock) {}
  // A key available at once (or at the given monotonic time).
  void push(int code, double at = -1) {
    events_.push_back({at < 0 ? clock_.monotonic() : at, code});
  }
  void push_text(const std::string& text) {
    for (unsigned char c : text) push(c);
  }
  int next_key(double seconds) override {
    ++waits_;
    if (on_wait) on_wait(seconds);
    if (!events_.empty() && events_.front().first <= clock_.monotonic() + seconds) {
      auto [at, code] = events_.front();
      events_.pop_front();
      if (at > clock_.monotonic()) clock_.advance(at - clock_.monotonic());
      return code;
    }
    clock_.advance(seconds);
    return 0;
  }
  int waits() const { return waits_; }
  bool empty() const { return events_.empty(); }
  std::function<void(double)> on_wait;

 private:
  FakeClock& clock_;
  std::deque<std::pair<double, int>> events_;
  int waits_ = 0;
};

// Records command lines; each run calls `action` (when set) to play the driver's part. A command
// line for which `never_ends` answers true starts a program that, once `action` has played its
// part, never ends by itself: each wait for it advances `clock` (which must then be set) by the
// time waited, and ending it counts in `ended`.
class ScriptedProcesses : public platform::ProcessRunner {
 public:
  std::unique_ptr<platform::RunningProcess> start(std::string_view command_line,
                                                  platform::ProcessResult* failure) override {
    calls.emplace_back(command_line);
    platform::ProcessResult r;
    r.started = true;
    r.exit_code = 0;
    if (action) r = action(std::string(command_line));
    if (r.started && never_ends && never_ends(calls.back())) return std::make_unique<Hung>(*this);
    if (!r.started) {
      *failure = r;
      return nullptr;
    }
    return std::make_unique<Ended>(r);
  }
  std::vector<std::string> calls;
  std::function<platform::ProcessResult(const std::string&)> action;
  std::function<bool(const std::string&)> never_ends;
  FakeClock* clock = nullptr;
  int ended = 0;
  double waited = 0;  // time spent waiting for programs that never end

 private:
  class Ended : public platform::RunningProcess {
   public:
    explicit Ended(platform::ProcessResult r) : result_(std::move(r)) {}
    bool wait(double) override { return true; }
    void end_all() override {}
    platform::ProcessResult result() const override { return result_; }

   private:
    platform::ProcessResult result_;
  };
  class Hung : public platform::RunningProcess {
   public:
    explicit Hung(ScriptedProcesses& owner) : owner_(owner) {}
    bool wait(double seconds) override {
      if (gone_) return true;
      owner_.clock->advance(seconds);
      owner_.waited += seconds;
      return false;
    }
    void end_all() override {
      if (!gone_) ++owner_.ended;
      gone_ = true;
    }
    platform::ProcessResult result() const override {
      platform::ProcessResult r;
      r.started = true;
      r.exit_code = 128 + 15;
      r.signal = 15;
      return r;
    }

   private:
    ScriptedProcesses& owner_;
    bool gone_ = false;
  };
};

// A fresh temporary directory made the working directory for the life of the object.
class TempDir {
 public:
  TempDir() : old_(std::filesystem::current_path()) {
#ifdef _WIN32
    // No mkdtemp: a name from the process id, the time and a counter, made until one is new.
    static unsigned serial = 0;
    for (;;) {
      std::filesystem::path candidate =
          std::filesystem::temp_directory_path() /
          ("rd5471-test-" + std::to_string(_getpid()) + "-" +
           std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 1000000) +
           "-" + std::to_string(++serial));
      if (std::filesystem::create_directory(candidate)) {
        path_ = candidate;
        break;
      }
    }
#else
    std::string pattern = (std::filesystem::temp_directory_path() / "rd5471-test-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    path_ = mkdtemp(buf.data());
#endif
    std::filesystem::current_path(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::current_path(old_, ec);
    // RD_KEEP_TEMP=1 keeps the directory for a look after a failure.
    if (!std::getenv("RD_KEEP_TEMP")) std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path old_;
  std::filesystem::path path_;
};

// Absolute path of a built program (tools, the main binary). On Windows the programs lie beside
// the running test program and carry ".exe".
inline std::string built_program(const std::string& name) {
#ifdef _WIN32
  wchar_t self[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  return (std::filesystem::path(std::wstring(self, n)).parent_path() / (name + ".exe")).string();
#else
  const char* dir = std::getenv("RD_BUILD_DIR");
#ifdef RD_BUILD_DIR
  if (!dir) dir = RD_BUILD_DIR;
#endif
  return std::string(dir ? dir : ".") + "/" + name;
#endif
}

}  // namespace rd::test

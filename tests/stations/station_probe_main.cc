// rd-station-probe: another station for the two-station tests, run as a program of its own (of
// this build, or of the Windows build under wine). It works in its working directory, the root of
// a wholesale database, on the real files with the real table layer and routines, over a fake
// clock (waits take no time), a memory screen and keys of its own. One command a line on standard
// input, one answer a line on standard output:
//
//   COMMAND                      ANSWER
//   open NAME shared|exclusive   open | conflict | error        the table stays open
//   init                         open | refused TEXT | ended TEXT
//                                INIT_DBF; its tables stay open when it worked, TEXT is the last
//                                message window text
//   editor                       editing | busy, then closed    the register list editor: the
//                                list is up and waits (the next line ends it with Esc, then
//                                "closed"), or the table is in use elsewhere ("closed" at once)
//   close                        closed                         every table closed
//
// It ends at the end of its input.
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/context.h"
#include "platform/console/screen.h"
#include "platform/file_system.h"
#include "platform/keyboard.h"
#include "registers/register_editor.h"
#include "support/fakes.h"
#include "tables/work_areas.h"
#include "wholesale/database.h"

namespace {

using rd::platform::Screen;

void answer(const std::string& text) { std::cout << text << std::endl; }

std::string trimmed(std::string s) {
  s.erase(0, s.find_first_not_of(' '));
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// The keys of the probe: no key ever comes and every wait only moves the fake clock on, except in
// the register list editor, which is told that the list is up (the register table is open in its
// work area; the editor is ended with Esc when the next command line comes) or that the register
// table is in use.
class ProbeKeys : public rd::platform::KeySource {
 public:
  ProbeKeys(rd::test::FakeClock& clock, Screen& screen) : clock_(clock), screen_(screen) {}

  void attach(rd::Context& ctx) { ctx_ = &ctx; }
  void begin(bool editor) {
    editor_ = editor;
    editor_waits_ = 0;
    last_message_.clear();
  }
  const std::string& last_message() const { return last_message_; }

  int next_key(double seconds) override {
    const std::string message = trimmed(screen_.text(17, 31, 71));
    if (!message.empty()) last_message_ = message;
    if (editor_) {
      if (message.find(rd::kRegistersBusyText) != std::string::npos) {
        editor_ = false;
        answer("busy");
      } else if (ctx_->areas.area(rd::kAreaRegisters) != nullptr || ++editor_waits_ > 1000) {
        editor_ = false;
        answer("editing");
        std::string line;
        std::getline(std::cin, line);
        return 27;
      }
    }
    clock_.advance(seconds);
    return 0;
  }

 private:
  rd::test::FakeClock& clock_;
  Screen& screen_;
  rd::Context* ctx_ = nullptr;
  bool editor_ = false;
  int editor_waits_ = 0;
  std::string last_message_;
};

}  // namespace

int main() {
  rd::test::FakeClock clock;
  Screen screen;
  ProbeKeys keys(clock, screen);
  rd::platform::Keyboard keyboard(keys, clock);
  rd::test::ScriptedProcesses processes;
  rd::platform::FileSystem& fs = rd::platform::real_file_system();
  rd::tables::TableEnv env(fs, clock, [](const rd::platform::RuntimeError&) {
    return rd::platform::ErrorAction::Default;
  });
  rd::Context ctx(rd::Services{fs, clock, keyboard, screen, processes}, env);
  keys.attach(ctx);
  std::vector<std::unique_ptr<rd::tables::Table>> held;

  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string command, name, mode;
    words >> command >> name >> mode;
    if (command == "open") {
      env.set_neterr(false);
      auto table = rd::tables::open_table(env, name, "", mode == "exclusive");
      answer(table ? "open" : env.neterr() ? "conflict" : "error");
      if (table) held.push_back(std::move(table));
    } else if (command == "init") {
      keys.begin(false);
      try {
        if (rd::INIT_DBF(ctx)) {
          answer("open");
        } else {
          answer("refused " + keys.last_message());
          rd::ZAMKNIECIE_ZB(ctx);
        }
      } catch (const rd::ProgramExit&) {
        answer("ended " + keys.last_message());
        rd::ZAMKNIECIE_ZB(ctx);
      }
    } else if (command == "editor") {
      keys.begin(true);
      rd::PAR_KORTO(ctx);
      answer("closed");
    } else if (command == "close") {
      held.clear();
      rd::ZAMKNIECIE_ZB(ctx);
      answer("closed");
    } else {
      answer("unknown command: " + line);
    }
  }
  return 0;
}

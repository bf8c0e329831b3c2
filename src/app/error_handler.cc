// The alert box of the general error handler and the error.log report.
#include "app/error_handler.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/error_note.h"
#include "platform/base_errors.h"
#include "platform/console/screen.h"
#include "platform/cp852.h"
#include "platform/file_error.h"
#include "platform/keyboard.h"

namespace rd {

namespace {

bool is_zero_divisor(const platform::RuntimeError& error) {
  return error.subsystem == platform::kBaseSubsystem &&
         (error.code == platform::base_error::kZeroDivisor ||
          error.code == platform::base_error::kZeroModulus);
}

// Splits the message into lines of at most `width` characters, at blanks where possible.
std::vector<std::string> wrap(const std::string& text, size_t width) {
  std::vector<std::string> lines;
  std::string_view rest = text;
  while (rest.size() > width) {
    size_t cut = rest.substr(0, width + 1).rfind(' ');
    if (cut == std::string_view::npos || cut == 0) cut = width;
    lines.emplace_back(rest.substr(0, cut));
    rest = rest.substr(cut);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  }
  lines.emplace_back(rest);
  return lines;
}

struct Choice {
  const char* label;
  platform::ErrorAction action;
};

// Draws the alert box centred on the screen with the choices, `selected` highlighted.
void draw_alert(platform::Screen& screen, const std::vector<std::string>& lines,
                const std::vector<Choice>& choices, size_t selected) {
  const platform::Attr box = platform::parse_colour("W+/R");
  const platform::Attr highlight = platform::parse_colour("N/W");
  size_t buttons = 0;
  for (const Choice& c : choices) buttons += std::string_view(c.label).size() + 4;
  size_t inner = buttons;
  for (const std::string& l : lines) inner = std::max(inner, l.size());
  const int width = static_cast<int>(inner) + 4;
  const int height = static_cast<int>(lines.size()) + 4;
  const int top = (platform::kRows - height) / 2;
  const int left = (platform::kCols - width) / 2;
  screen.clear(top, left, top + height - 1, left + width - 1, box);
  screen.box(top, left, top + height - 1, left + width - 1, platform::kDoubleBox, box);
  for (size_t i = 0; i < lines.size(); ++i) {
    const int col = left + (width - static_cast<int>(lines[i].size())) / 2;
    screen.put(top + 1 + static_cast<int>(i), col, lines[i], box);
  }
  int col = left + (width - static_cast<int>(buttons)) / 2;
  const int row = top + height - 2;
  for (size_t i = 0; i < choices.size(); ++i) {
    const std::string label = std::string(" ") + choices[i].label + " ";
    screen.put(row, col + 1, label, i == selected ? highlight : box);
    col += static_cast<int>(label.size()) + 2;
  }
}

char upper(int key) { return static_cast<char>(key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key); }

// An alert nobody answers must not hold the link for ever: it is answered with Retry after 10
// minutes, then once a minute while alerts follow one another (a series: each comes within two
// minutes of the last Retry); an hour after the series began it stays open, and the error log
// says the link has stopped and why.
constexpr double kFirstRetryAfter = 600;
constexpr double kNextRetryAfter = 60;
constexpr double kSeriesGap = 120;
constexpr double kGiveUpAfter = 3600;

// The operator's key on the alert of `error`, or 0 when the alert is to be answered with Retry
// because nobody did. Each Retry given so, and the stop, go into the error log.
int key_or_unanswered(Context& ctx, const platform::RuntimeError& error) {
  Context::UnansweredAlerts& watch = ctx.unanswered_alerts;
  const double shown = ctx.clock.monotonic();
  const bool series_goes_on = watch.last_retry >= 0 && shown - watch.last_retry <= kSeriesGap;
  if (!series_goes_on) {
    watch.series_start = shown;
    watch.stop_noted = false;
  }
  const double answer_at = shown + (series_goes_on ? kNextRetryAfter : kFirstRetryAfter);
  for (;;) {
    const double now = ctx.clock.monotonic();
    const bool retry_left = error.can_retry && now - watch.series_start < kGiveUpAfter;
    if (retry_left && now >= answer_at) {
      append_error_note(ctx.fs, ctx.clock, cp852("Ponowiono bez odpowiedzi"), error.message());
      watch.last_retry = now;
      return 0;
    }
    // No Retry to give (none offered for 10 minutes, or the series has lasted an hour).
    if (!retry_left && !watch.stop_noted && (error.can_retry || now - shown >= kFirstRetryAfter)) {
      append_error_note(ctx.fs, ctx.clock, cp852("Łącze zatrzymane"),
                        cp852("komunikat bez odpowiedzi: ") + error.message());
      watch.stop_noted = true;
    }
    const double until =
        retry_left ? answer_at : (watch.stop_noted ? now + 3600 : shown + kFirstRetryAfter);
    if (const int key = ctx.keyboard.wait_answer(std::max(until - now, 0.0))) {
      watch = {};
      return key;
    }
  }
}

}  // namespace

std::string error_report(const Context& ctx, const platform::RuntimeError& error) {
  std::string report = error.message() + "\r\n";
  for (auto it = ctx.call_chain.rbegin(); it != ctx.call_chain.rend(); ++it) {
    report += "Called from " + *it + "\r\n";
  }
  return report;
}

platform::ErrorAction general_error_handler(Context& ctx, const platform::RuntimeError& error) {
  if (is_zero_divisor(error)) return platform::ErrorAction::Default;

  std::vector<Choice> choices = {{"Quit", platform::ErrorAction::Quit}};
  if (error.can_retry) choices.push_back({"Retry", platform::ErrorAction::Retry});
  if (error.can_default) choices.push_back({"Default", platform::ErrorAction::Default});

  platform::Screen& screen = ctx.screen;
  const platform::SavedArea saved = screen.save(0, 0, platform::kRows - 1, platform::kCols - 1);
  const int cursor_row = screen.cursor_row(), cursor_col = screen.cursor_col();
  const std::vector<std::string> lines = wrap(error.message(), platform::kCols - 6);
  size_t selected = 0;
  platform::ErrorAction action = platform::ErrorAction::Quit;
  for (bool chosen = false; !chosen;) {
    draw_alert(screen, lines, choices, selected);
    screen.flush();
    const int key = key_or_unanswered(ctx, error);
    if (key == 0) {
      action = platform::ErrorAction::Retry;
      chosen = true;
    } else if (key == platform::key::kLeft || key == platform::key::kUp) {
      selected = (selected + choices.size() - 1) % choices.size();
    } else if (key == platform::key::kRight || key == platform::key::kDown ||
               key == platform::key::kTab) {
      selected = (selected + 1) % choices.size();
    } else if (key == platform::key::kEnter) {
      action = choices[selected].action;
      chosen = true;
    } else {
      for (const Choice& c : choices) {
        if (upper(key) == c.label[0]) {
          action = c.action;
          chosen = true;
        }
      }
    }
  }
  screen.restore(saved);
  screen.set_cursor(cursor_row, cursor_col);
  screen.flush();

  if (action == platform::ErrorAction::Quit) {
    const std::string report = error_report(ctx, error);
    const std::string printed = saved_error_report(ctx.fs, report);
    // The run is over: what fails from here on (tables flushed while the program winds down) is
    // not reported again and left to the checks of the next start.
    ctx.table_env.set_quiet(true);
    throw ProgramExit{1, printed};
  }
  return action;
}

std::string saved_error_report(platform::FileSystem& fs, const std::string& report) {
  if (fs.write_file(kErrorReportFile, report)) return report;
  return report +
         platform::with_file_error(cp852("Nie zapisano pliku ") + kErrorReportFile,
                                   fs.last_error()) +
         "\r\n";
}

std::string name_clash_report(const platform::FileNameClash& clash) {
  return cp852("Dwa pliki różnią się tylko wielkością liter: \"") + clash.first() +
         cp852("\" i \"") + clash.second() +
         cp852(
             "\". Nie wiadomo, którego z nich używa program hurtowni, więc program kończy "
             "pracę. Proszę usunąć lub przemianować niewłaściwy plik i uruchomić program "
             "ponownie.\r\n");
}

void install_error_handler(Context& ctx) {
  ctx.table_env.set_hook(
      [&ctx](const platform::RuntimeError& error) { return general_error_handler(ctx, error); });
}

}  // namespace rd

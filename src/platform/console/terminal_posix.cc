// The terminal console on POSIX systems: termios raw mode, alternate screen, changed-cell output,
// key input through the decoder, and the restoring of the terminal on every way out.
#if !defined(_WIN32)

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/console/terminal.h"
#include "platform/cp852.h"
#include "platform/stop_request.h"

namespace rd::platform {

namespace {

// ESC sequences that enter and leave our mode of the terminal.
constexpr char kEnter[] = "\x1b[?1049h\x1b[?7l\x1b[0m\x1b[H\x1b[2J";
constexpr char kLeave[] = "\x1b[0m\x1b[0 q\x1b[?25h\x1b[?7h\x1b[?1049l";
constexpr double kEscWait = 0.03;  // an ESC with nothing after it within this time is Esc
// SIGTERM and SIGHUP are not among them: they ask for a stop at the next safe point
// (stop_request.h).
constexpr int kFatalSignals[] = {SIGINT, SIGQUIT, SIGSEGV, SIGBUS,
                                 SIGFPE, SIGILL,  SIGABRT, SIGPIPE};

// The terminal settings to put back. Process-wide on purpose: the exit and signal handlers have
// no other way to reach them. Only Terminal::open sets them, restore_terminal() clears them.
struct SavedTerminal {
  termios settings{};
  volatile sig_atomic_t active = 0;
};
SavedTerminal& saved() {
  static SavedTerminal s;
  return s;
}

// Async-signal-safe: write(2) and tcsetattr(3) only.
void restore_terminal() {
  SavedTerminal& s = saved();
  if (!s.active) return;
  s.active = 0;
  ssize_t ignored = write(STDOUT_FILENO, kLeave, sizeof kLeave - 1);
  (void)ignored;
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &s.settings);
}

void on_fatal_signal(int sig) {
  restore_terminal();
  // SA_RESETHAND put the default action back; raising again ends the process as the signal would.
  raise(sig);
}

void on_exit() { restore_terminal(); }

// Set by SIGWINCH, taken by the terminal at its next drawing or key wait.
volatile sig_atomic_t window_resized = 0;

void on_window_change(int) { window_resized = 1; }

void install_handlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  std::atexit(on_exit);
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_fatal_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (int sig : kFatalSignals) sigaction(sig, &sa, nullptr);
  install_stop_signals();
  // No SA_RESTART: a key wait in poll() returns at once and the new size is acted on.
  struct sigaction winch;
  std::memset(&winch, 0, sizeof winch);
  winch.sa_handler = on_window_change;
  sigemptyset(&winch.sa_mask);
  sigaction(SIGWINCH, &winch, nullptr);
}

// Console colour number (bit 0 blue, 1 green, 2 red) -> ANSI colour number (bit 0 red, 2 blue).
int ansi(int console) { return ((console & 1) << 2) | (console & 2) | ((console & 4) >> 2); }

std::string sgr(Attr attr) {
  int fg = attr & 0x0F, bg = (attr >> 4) & 0x0F;
  std::string out = "\x1b[0";
  if (attr & kUnderline) out += ";4";
  out += ';' + std::to_string((fg & 8 ? 90 : 30) + ansi(fg & 7));
  out += ';' + std::to_string((bg & 8 ? 100 : 40) + ansi(bg & 7));
  out += 'm';
  return out;
}

void append_glyph(std::string& out, unsigned char ch) {
  if (ch < 0x20 || ch == 0x7F) {
    out += ' ';  // control bytes would move the terminal's cursor
  } else if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else {
    out += utf8_from_cp852(std::string_view(reinterpret_cast<const char*>(&ch), 1));
  }
}

double now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

std::unique_ptr<Terminal> Terminal::open(std::string* error) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    if (error)
      *error =
          "Program musi działać w terminalu (80 x 25).\n"
          "This program must run in a terminal of at least 80 x 25.\n";
    return nullptr;
  }
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    std::string message = terminal_size_message(ws.ws_row, ws.ws_col);
    if (!message.empty()) {
      if (error) *error = message;
      return nullptr;
    }
  }
  SavedTerminal& s = saved();
  if (s.active || tcgetattr(STDIN_FILENO, &s.settings) != 0) {
    if (error) *error = "Terminal: " + std::string(std::strerror(errno)) + "\n";
    return nullptr;
  }
  termios raw = s.settings;
  raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~OPOST;
  raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  install_handlers();
  if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) != 0) {
    if (error) *error = "Terminal: " + std::string(std::strerror(errno)) + "\n";
    return nullptr;
  }
  s.active = 1;
  std::unique_ptr<Terminal> t(new Terminal());
  t->open_ = true;
  t->write_all(kEnter);
  return t;
}

Terminal::~Terminal() { restore(); }

void Terminal::restore() {
  if (!open_) return;
  open_ = false;
  restore_terminal();
}

void Terminal::write_all(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // the terminal is gone; nothing sensible is left to do with the output
    }
    done += static_cast<size_t>(n);
  }
}

void Terminal::check_size() {
  if (!window_resized || !open_) return;
  window_resized = 0;
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return;
  switch (window_.changed(ws.ws_row, ws.ws_col)) {
    case WindowSize::Action::kSayTooSmall: {
      std::string out = "\x1b[0m\x1b[?25l\x1b[H\x1b[2J";
      for (const std::string& line : too_small_lines(ws.ws_row, ws.ws_col)) out += line + "\r\n";
      write_all(out);
      cursor_visible_ = 0;
      return;
    }
    case WindowSize::Action::kRedraw:
      redraw_all();
      return;
  }
}

void Terminal::redraw_all() {
  write_all("\x1b[0m\x1b[H\x1b[2J");
  shown_valid_ = false;
  cursor_shape_ = -1;
  cursor_visible_ = -1;
  if (screen_) show(*screen_);
}

void Terminal::show(const Screen& screen) {
  if (!open_) return;
  screen_ = &screen;
  check_size();
  if (window_.too_small()) return;  // drawn whole once the window is large enough again
  std::string out;
  int at_row = -1, at_col = -1;
  Attr current = 0xFFFF;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      const Cell& cell = screen.at(r, c);
      Cell& old = shown_[r * kCols + c];
      if (shown_valid_ && old == cell) continue;
      old = cell;
      if (r != at_row || c != at_col) {
        out += "\x1b[" + std::to_string(r + 1) + ';' + std::to_string(c + 1) + 'H';
      }
      if (cell.attr != current) {
        out += sgr(cell.attr);
        current = cell.attr;
      }
      append_glyph(out, cell.ch);
      at_row = r;
      at_col = c + 1 < kCols ? c + 1 : -1;  // autowrap is off: the cursor sticks at the edge
    }
  }
  shown_valid_ = true;
  int shape = screen.insert_cursor() ? 1 : 0;
  if (shape != cursor_shape_) {
    out += shape ? "\x1b[2 q" : "\x1b[4 q";  // insert: block; normal: underline
    cursor_shape_ = shape;
  }
  int visible = screen.cursor_visible() ? 1 : 0;
  if (visible) {
    int r = std::min(std::max(screen.cursor_row(), 0), kRows - 1);
    int c = std::min(std::max(screen.cursor_col(), 0), kCols - 1);
    out += "\x1b[" + std::to_string(r + 1) + ';' + std::to_string(c + 1) + 'H';
  }
  if (visible != cursor_visible_) {
    out += visible ? "\x1b[?25h" : "\x1b[?25l";
    cursor_visible_ = visible;
  }
  if (!out.empty()) write_all(out);
}

bool Terminal::read_into_decoder(int timeout_ms) {
  if (input_closed_) return false;
  pollfd pfd{STDIN_FILENO, POLLIN, 0};
  int ready = poll(&pfd, 1, timeout_ms);
  if (ready <= 0) return false;  // time up, or a signal: the caller measures time again
  unsigned char buf[256];
  ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
  if (n < 0) return false;
  if (n == 0) {
    input_closed_ = true;  // no more keys will come; waits just run their time
    return false;
  }
  for (ssize_t i = 0; i < n; ++i) decoder_.feed(buf[i], keys_);
  return true;
}

int Terminal::next_key(double seconds) {
  if (screen_) show(*screen_);  // the cursor and anything not yet shown, before the wait
  double deadline = now() + (seconds > 0 ? seconds : 0);
  for (;;) {
    check_size();  // a resize interrupts the wait below
    if (next_ < keys_.size()) {
      int code = keys_[next_++];
      if (next_ == keys_.size()) keys_.clear(), next_ = 0;
      return code;
    }
    if (stop_requested()) return 0;  // the keyboard reads the request as Esc
    double left = deadline - now();
    if (input_closed_) {
      if (left > 0) usleep(static_cast<useconds_t>(std::min(left, 1.0) * 1e6));
      if (now() >= deadline) return 0;
      continue;
    }
    bool got = read_into_decoder(left > 0 ? static_cast<int>(left * 1000) + 1 : 0);
    // A sequence cut in two: wait briefly for the rest; a lone ESC becomes Esc.
    while (decoder_.pending()) {
      if (!read_into_decoder(static_cast<int>(kEscWait * 1000))) decoder_.timeout(keys_);
    }
    if (!got && next_ >= keys_.size() && now() >= deadline) return 0;
  }
}

}  // namespace rd::platform

#endif  // !_WIN32

// The page-printer routine: blocks of the file scanned for line ends, form feeds, escape
// sequences and backspace-composed letters, and drawn line by line on the pages. Text that would
// pass the page's right edge continues on the next printed line, indented.
#include "viewer/escape_printer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>

#include "core/alert.h"
#include "core/context.h"
#include "platform/file_error.h"
#include "platform/printing/page_printer.h"
#include "platform/text.h"
#include "viewer/line_fold.h"
#include "viewer/print_source.h"

namespace rd {

namespace {

constexpr size_t kBlock = 20000;
// A full block is scanned up to here; the next block starts at the first unscanned byte, so no
// escape sequence or composed letter is cut at the block end.
constexpr size_t kBlockGuard = 11;
constexpr int kLineHeight = platform::kUnitsPerInch / 6;
constexpr int kUnitsPerMarginChar = 12;

// The font state kept across page breaks (ASTACK).
struct FontState {
  std::string name;  // empty = unset
  double points = 0;
  double cpi = 0;
  int weight = 0;
  bool italic = false;
  bool underline = false;
};

class PageDriver {
 public:
  PageDriver(platform::PagePrinter& printer, int margin, int64_t first, int64_t last)
      : printer_(printer), first_(first), last_(last) {
    platform::PageMetrics m = printer_.metrics();
    top_ = m.top_margin;
    if (top_ < 100) top_ += m.char_height;
    set_bottom();
    left_ = m.left_margin + kUnitsPerMarginChar * margin;
    x_ = left_;
    y_ = top_;
  }

  // PARSESTREAM over one block. `full`: the block filled the buffer (more may follow).
  // `*used` receives the number of bytes consumed. False when the last line was passed.
  bool parse(std::string_view buf, bool full, size_t* used);

 private:
  void out(std::string_view buf, size_t from, size_t to);  // OUTPRINTER
  // Draws `text` at the current position; what would pass the right edge goes on the next
  // printed line, indented.
  void draw(std::string_view text);
  bool decode(const EscCode& code);  // ESCDECODE
  void save_font();                  // SAVEFONT
  void restore_font();               // RESTFONT
  void next_page();
  void next_line();
  // The bottom margin of the page being drawn: its height (which follows its orientation) less
  // twice the top margin.
  void set_bottom() { bottom_ = printer_.metrics().page_height - 2 * top_; }
  void change_font(const std::function<void(platform::FontSpec&)>& change);

  platform::PagePrinter& printer_;
  int64_t first_, last_;
  int64_t line_ = 1;
  int top_, bottom_, left_;
  int x_, y_;
  FontState state_;
};

void PageDriver::out(std::string_view buf, size_t from, size_t to) {
  if (to <= from) return;
  std::string text(buf.substr(from, to - from));
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  draw(text);
}

void PageDriver::draw(std::string_view text) {
  while (!text.empty()) {
    const platform::PageMetrics m = printer_.metrics();
    const double cpi = printer_.font().cpi > 0 ? printer_.font().cpi : 10;
    const int char_width = static_cast<int>(std::ceil(platform::kUnitsPerInch / cpi));
    const int indented = left_ + static_cast<int>(kContinuationIndent) * char_width;
    // The unprintable band is as wide on the right as on the left.
    const int right = m.page_width - m.left_margin;
    size_t room = x_ < right ? static_cast<size_t>((right - x_) / std::max(char_width, 1)) : 0;
    if (room == 0 && x_ <= indented) room = 1;  // a line holds at least one character
    if (room >= text.size()) {
      x_ += printer_.draw_text(x_, y_, text);
      return;
    }
    if (room > 0) printer_.draw_text(x_, y_, text.substr(0, room));
    text.remove_prefix(room);
    next_line();
    x_ = indented;
  }
}

void PageDriver::change_font(const std::function<void(platform::FontSpec&)>& change) {
  platform::FontSpec font = printer_.font();
  change(font);
  printer_.set_font(font);
  state_.weight = font.weight;
  state_.italic = font.italic;
  state_.underline = font.underline;
  state_.points = font.points;
  state_.cpi = font.cpi;
}

void PageDriver::save_font() {
  const platform::FontSpec& font = printer_.font();
  state_.name = font.name;
  state_.points = font.points;
  state_.cpi = font.cpi;
}

void PageDriver::restore_font() {
  platform::FontSpec font = printer_.font();
  if (!state_.name.empty()) font.name = state_.name;
  if (state_.points > 0) font.points = state_.points;
  if (state_.cpi > 0) font.cpi = state_.cpi;
  font.weight = state_.weight;
  font.italic = state_.italic;
  font.underline = state_.underline;
  printer_.set_font(font);
}

void PageDriver::next_page() {
  save_font();
  printer_.new_page();
  set_bottom();  // a new page may have turned to landscape or back
  restore_font();
  x_ = left_;
  y_ = top_;
}

void PageDriver::next_line() {
  if (bottom_ - (y_ + kLineHeight) < kLineHeight) {
    next_page();
  } else {
    y_ += kLineHeight;
    x_ = left_;
  }
}

bool PageDriver::decode(const EscCode& code) {
  const std::string& g = code.group;
  const int64_t n = code.number;
  const char c = code.letter;
  if (g == "&l" && c == 'O') {
    printer_.set_landscape(n == 1);
  } else if (g == "&d" && c == '@') {
    change_font([](platform::FontSpec& f) { f.underline = false; });
  } else if (g == "&d" && c == 'D') {
    change_font([n](platform::FontSpec& f) { f.underline = n == 1; });
  } else if (g == "&k") {
  } else if (g == "(" && c == 'U') {
  } else if (g == "(s" && (c == 'P' || c == 'T' || c == 'Q')) {
  } else if (g == "(s" && c == 'H') {
    if (n <= 0) return false;  // a width of 0 characters per inch cannot be drawn
    change_font([n](platform::FontSpec& f) { f.cpi = static_cast<double>(n); });
  } else if (g == "(s" && c == 'V') {
    if (n <= 0) return false;
    change_font([n](platform::FontSpec& f) { f.points = static_cast<double>(n); });
  } else if (g == "(s" && c == 'S') {
    change_font([n](platform::FontSpec& f) { f.italic = n == 1; });
  } else if (g == "(s" && c == 'B') {
    change_font(
        [n](platform::FontSpec& f) { f.weight = static_cast<int>(std::min<int64_t>(n, 5)) * 200; });
  } else {
    return false;
  }
  return true;
}

bool PageDriver::parse(std::string_view buf, bool full, size_t* used) {
  const size_t n = buf.size();
  const size_t stop = full && n > kBlockGuard ? n - kBlockGuard : n;
  if (first_ > 0) {
    printer_.set_landscape(false);
    change_font([](platform::FontSpec& f) {
      f.cpi = 20;
      f.weight = 0;
    });
  }
  size_t i = 0, seg = 0;
  while (line_ < first_ && i < stop) {
    if (buf[i] == '\r') {
      ++line_;
      ++i;
      if (i < n && buf[i] == '\n') ++i;
      seg = i;
    } else {
      ++i;
    }
  }
  if (line_ < first_) {
    *used = i;
    return true;
  }
  while (i < stop) {
    const char c = buf[i];
    if (c == '\r') {
      out(buf, seg, i);
      ++line_;
      if (line_ > last_) {
        *used = i;
        return false;
      }
      next_line();
      ++i;
      if (i < n && buf[i] == '\n') ++i;
      seg = i;
    } else if (c == '\f') {
      out(buf, seg, i);
      // A form feed near the end of the data does not start a page of its own.
      if (n - (i + 1) > 7) next_page();
      ++i;
      seg = i;
    } else if (c == '\x1b') {
      out(buf, seg, i);
      EscCode code;
      int64_t letter = ESCREAD(buf, i, &code);
      if (letter >= 0 && decode(code)) {
        i = static_cast<size_t>(letter) + 1;
        seg = i;
      } else {
        seg = i;  // printed as text, the ESC as a blank
        ++i;
      }
    } else if (c == '\b' && i > seg && i + 1 < n) {
      out(buf, seg, i - 1);
      draw(POLSKIE(buf.substr(i - 1, 3)));
      i += 2;
      seg = i;
    } else {
      ++i;
    }
  }
  out(buf, seg, i);
  *used = i;
  return true;
}

}  // namespace

int64_t ESCREAD(std::string_view buf, size_t esc, EscCode* code) {
  size_t p = esc + 1;
  if (p + 1 >= buf.size()) return -1;
  const bool one = std::isdigit(static_cast<unsigned char>(buf[p + 1])) != 0;
  code->group = std::string(buf.substr(p, one ? 1 : 2));
  p += one ? 1 : 2;
  code->number = 0;
  while (p < buf.size() && std::isdigit(static_cast<unsigned char>(buf[p]))) {
    if (code->number < 1000000) code->number = code->number * 10 + (buf[p] - '0');
    ++p;
  }
  if (p >= buf.size()) return -1;
  code->letter = buf[p];
  return static_cast<int64_t>(p);
}

// POLSKIE, "Polish (letters)": the CP852 letter of a letter-backspace-accent sequence.
std::string POLSKIE(std::string_view three) {
  const char letter = three[0], accent = three[2];
  switch (letter) {
    case 'a':
      return "\xA5";
    case 'A':
      return "\xA4";
    case 'c':
      return "\x86";
    case 'C':
      return "\x8F";
    case 'e':
      return "\xA9";
    case 'E':
      return "\xA8";
    case 'l':
      return "\x88";
    case 'L':
      return "\x9D";
    case 'n':
      return "\xE4";
    case 'N':
      return "\xE3";
    case 'o':
      return "\xA2";
    case 'O':
      return "\xE0";
    case 's':
      return "\x98";
    case 'S':
      return "\x97";
    case 'z':
      return accent == '.' ? "\xBE" : "\xAB";
    case 'Z':
      return accent == '.' ? "\xBD" : "\x8D";
    default:
      return std::string{letter, accent};
  }
}

std::vector<std::string> ADVD(std::string_view text, std::string_view separator) {
  std::vector<std::string> pieces;
  if (separator.empty()) separator = ";";
  for (;;) {
    size_t at = text.find(separator);
    if (at == std::string_view::npos) break;
    pieces.emplace_back(text.substr(0, at));
    text.remove_prefix(at + separator.size());
  }
  pieces.emplace_back(text);
  return pieces;
}

void W32TYPEFILE_X(Context& ctx, std::string_view file, std::string_view printer_name, int margin,
                   int64_t first, int64_t last) {
  Routine routine(ctx, "W32TYPEFILE_X");
  auto source = open_print_source(ctx.fs, ctx.table_env, file);
  if (!source) return;
  platform::FileError why;
  auto printer = platform::create_page_printer(printer_name, &why);
  if (!printer) {
    // A PDF file that cannot be made says which and why; a printer of the system, only that.
    if (platform::is_pdf_printer_name(printer_name)) {
      show_alert(ctx.screen, ctx.keyboard, "Cannot Create Printer", platform::trim(printer_name),
                 why);
    } else {
      show_alert(ctx.screen, ctx.keyboard, "Cannot Create Printer");
    }
    return;
  }
  platform::FontSpec font;  // Courier New, 12 point, 10 characters per inch, normal weight
  printer->set_font(font);
  printer->set_landscape(false);
  if (!printer->start_document(kDocumentName)) {
    show_alert(ctx.screen, ctx.keyboard, "StartDoc() failed");
    return;
  }
  PageDriver driver(*printer, margin, first, last);
  std::string buf(kBlock, '\0');
  uint64_t offset = 0;
  for (;;) {
    int64_t got = source->read_at(offset, buf.data(), kBlock);
    if (got <= 0) break;
    const bool full = static_cast<size_t>(got) == kBlock;
    size_t used = 0;
    bool more = driver.parse(std::string_view(buf.data(), static_cast<size_t>(got)), full, &used);
    if (!more) break;
    if (used == 0) used = static_cast<size_t>(got);  // never read the same block twice
    offset += used;
  }
  if (!printer->end_document()) show_alert(ctx.screen, ctx.keyboard, "EndDoc() failed");
}

}  // namespace rd

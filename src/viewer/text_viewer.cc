// The viewer's loop: loading, drawing, the keys, the range print and the copy prompts.
#include "viewer/text_viewer.h"

#include "core/context.h"
#include "core/message_window.h"
#include "platform/console/entry_form.h"
#include "platform/text.h"
#include "viewer/calculator.h"
#include "viewer/printing.h"
#include "viewer/text_copy.h"

namespace rd {

namespace {

namespace key = platform::key;
using platform::parse_colour;

// Enough of each line to show 80 columns from the last start column.
constexpr size_t kLineKeep = kMaxStartColumn + platform::kCols - 1;
// `draw_status` repaints parts of this text by their offsets in it (10, 25 and 46), so a change of
// wording must move those too. Its 57 characters and the 23 of the name fill the 80 columns.
constexpr std::string_view kStatusKeys =
    "Keys: ^V<> PgUp PgDn     F5-Druk (Alt_F5)     Esc-Wyjscie";

using platform::trim;

void draw_status(platform::Screen& s, const std::string& name) {
  std::string padded = name;
  // A longer name is not cut; the key help and its bright parts move right with `base`.
  if (padded.size() < 23) padded.resize(23, ' ');
  const int base = static_cast<int>(padded.size());
  s.put(24, 0, padded + std::string(kStatusKeys), parse_colour("W"));
  s.put(24, 0, name, parse_colour("RG/N"));
  const platform::Attr bright = parse_colour("W+");
  s.put(24, base + 10, " PgUp PgDn", bright);
  s.put(24, base + 25, "F5", bright);
  s.put(24, base + 46, "Esc", bright);
}

void show_from_start(ViewerState& v) {
  // Forces a full redraw. Without it `DISP_ARRAY` would skip the drawing when the top line and
  // start column are the same as before.
  v.first_draw = true;
  v.reader->seek(0);
  FILL_ARRAY(v);
}

// Flushes every open table's buffers to its files.
void flush_tables(tables::WorkAreas& areas) {
  for (int area = 1; area <= tables::kWorkAreas; ++area)
    if (tables::Table* t = areas.area(area)) t->flush();
}

// A field of a bottom-row prompt: its column, width and value (upper-cased as typed).
struct PromptField {
  int col = 0;
  int width = 0;
  std::string value;
};

// The bottom-row prompt of the range print and the copies: rows 23-24 are saved, row 24
// cleared, the fields edited with the cursor shown; then the rows are put back and the values
// trimmed. True when the entry ended with Enter.
bool bottom_prompt(platform::Screen& s, platform::Keyboard& keyboard,
                   const std::vector<std::pair<int, std::string>>& labels,
                   std::vector<PromptField>& fields) {
  platform::SavedArea saved = s.save(23, 0, 24, platform::kCols - 1);
  s.clear(24, 0, 24, platform::kCols - 1);
  s.show_cursor(true);
  platform::EntryForm form(s, keyboard);
  for (const auto& [col, text] : labels) form.add_label(24, col, text);
  // The picture has one "!" for each position, so the field's width is the picture's length.
  for (const PromptField& f : fields)
    form.add_text(24, f.col, std::string(static_cast<size_t>(f.width), '!'), f.value);
  const bool entered = form.run();
  s.show_cursor(false);
  // The values are read back after Esc too, so callers must look at the result before using them.
  for (size_t i = 0; i < fields.size(); ++i)
    fields[i].value = trim(form.field(static_cast<int>(i)).text());
  s.colours.set("N/W");
  s.restore(saved);
  return entered;
}

std::string with_dbf(std::string name) {
  std::string n = platform::normalize_file_name(name);
  size_t slash = n.find_last_of('/');
  size_t dot = n.find_last_of('.');
  // A dot before the last slash belongs to a directory, not to an extension: "a.b/c" becomes
  // "a.b/c.dbf", while "c.txt" stays as it is.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) n += ".dbf";
  return n;
}

void range_print(Context& ctx, PrinterChoice& printer, ViewerState& v) {
  std::vector<PromptField> fields = {{18, 20, ""}, {60, 20, ""}};
  const bool entered = bottom_prompt(ctx.screen, ctx.keyboard,
                                     {{0, "Druk od wiersza :"}, {42, "     do wiersza :"}}, fields);
  if (!entered || (fields[0].value.empty() && fields[1].value.empty())) return;
  if (DRUKOWAC(ctx, printer)) {
    // The range is two numbers of six characters, such as "    12    40", cut apart by position
    // below.
    std::string range = CZYT_TXT_(ctx.fs, v.file_name, fields[0].value, fields[1].value);
    FILETOPRINTER(ctx, printer, v.file_name, std::string_view(range).substr(0, 6),
                  std::string_view(range).substr(6, 6));
  }
  // Done even when `DRUKOWAC` returned false, so the viewer then goes back to the top of the file.
  show_from_start(v);
}

void copy_prompt(Context& ctx, ViewerState& v, bool table) {
  std::vector<PromptField> fields = {{23, 25, v.copy_target}};
  const bool entered =
      bottom_prompt(ctx.screen, ctx.keyboard,
                    {{0, table ? "Kopiowac do pliku DBF:" : "Kopiowac do pliku TXT:"}}, fields);
  // Kept even if the copy is refused below, so the next prompt, for a text file or a table, starts
  // with this name.
  if (entered) v.copy_target = fields[0].value;  // Esc abandons what was typed
  const std::string name = fields[0].value;
  if (!entered) {
    _OKNO_(ctx.screen, ctx.keyboard, "Nie kopiuje (brak Enter)");
    return;
  }
  if (name.empty()) {
    _OKNO_(ctx.screen, ctx.keyboard, "Nie kopiuje (nie podano pliku)");
    return;
  }
  if (!table) {
    // Copying a file onto itself would erase it before it is read.
    if (platform::same_file_name(name, v.file_name)) {
      _OKNO_(ctx.screen, ctx.keyboard, "Nie kopiuje (ten sam plik)");
      return;
    }
    ctx.fs.remove(name);
    if (KOP_TXT(ctx.fs, v.file_name, name))
      _OKNO_(ctx.screen, ctx.keyboard, "Skopiowano do " + name);
    else
      _OKNO_(ctx.screen, ctx.keyboard, "Nie kopiuje (blad zapisu)");
    flush_tables(ctx.areas);
    return;
  }
  tables::Table* t = ctx.areas.current();
  if (!t) {
    _OKNO_(ctx.screen, "Brak bazy", "");
    flush_tables(ctx.areas);
    return;
  }
  // The extension is added for the comparison, so that a name typed without one still matches the
  // open table's path.
  if (platform::same_file_name(with_dbf(name), t->path())) {
    _OKNO_(ctx.screen, ctx.keyboard, "Nie kopiuje (ten sam plik)");
    return;
  }
  // The current table belongs to the caller, so its record position is noted here and gone back to
  // after the copy.
  const uint32_t record = t->recno();
  t->copy_to(name);
  t->go_to(record);
  _OKNO_(ctx.screen, ctx.keyboard, "Skopiowano do " + name);
  flush_tables(ctx.areas);
}

}  // namespace

// Leaves the reader just after the last line loaded, which `PROCESS_KEY` relies on: PgDn simply
// loads again from there, and a reader at its end means the last line is already on the screen.
void FILL_ARRAY(ViewerState& v) {
  TextReader& r = *v.reader;
  int row = 0;
  for (; row < kViewRows; ++row) {
    // The offset must be taken before `read_line` moves the position.
    v.TEX1[row] = r.position();
    v.TEX2[row] = r.read_line(kLineKeep);
    if (r.at_end()) {
      ++row;
      break;
    }
  }
  // Rows past the end get the file size as offset and no text; a file of 10 lines leaves rows 10
  // to 23 so.
  for (; row < kViewRows; ++row) {
    v.TEX1[row] = r.size();
    v.TEX2[row].clear();
  }
}

int DISP_ARRAY(platform::Screen& s, platform::Keyboard& keyboard, ViewerState& v) {
  // The top offset and start column are enough to tell whether the page changed, as the other rows
  // follow from the top one.
  if (!v.first_draw && v.WYROWN == v.drawn_wyrown && v.TEX1[0] == v.drawn_top)
    return keyboard.inkey(0);
  const platform::Attr text_attr = parse_colour("N/W");
  keyboard.clear();
  s.clear(0, 0, kViewRows - 1, platform::kCols - 1, text_attr);
  int k = 0;
  for (int row = 0; row < kViewRows; ++row) {
    const std::string& line = v.TEX2[row];
    const size_t from = static_cast<size_t>(v.WYROWN - 1);
    // `substr` throws when its start lies past the end of the string, so a line shorter than the
    // start column is shown blank.
    std::string shown = from < line.size() ? line.substr(from, platform::kCols) : std::string();
    shown.resize(platform::kCols, ' ');
    s.put(row, 0, shown, text_attr);
    // Flushed before the last poll, so the page is visible by the time its key is returned.
    if (row == kViewRows - 1) s.flush();
    k = keyboard.inkey(0);  // keys typed during the redraw are dropped, but the last
  }
  v.first_draw = false;
  v.drawn_wyrown = v.WYROWN;
  v.drawn_top = v.TEX1[0];
  return k;
}

bool PROCESS_KEY(Context& ctx, ViewerSession& session, ViewerState& v, int k) {
  TextReader& r = *v.reader;
  switch (k) {
    case key::kUp:
    case key::kPgUp:
      if (v.TEX1[0] != 0) {
        r.seek(v.TEX1[0]);
        // `REWIND` leaves the reader at the line found, where `FILL_ARRAY` starts. It stops at
        // offset 0, so PgUp near the top shows the first page.
        REWIND(r, k == key::kUp ? 1 : kViewRows, v.TEX1[0]);
        FILL_ARRAY(v);
      }
      break;
    case key::kDown:
      if (!r.at_end()) {
        // The second row's offset becomes the top. It is a real line here, since the reader is not
        // at the end and all the rows were filled.
        r.seek(v.TEX1[1]);
        FILL_ARRAY(v);
      }
      break;
    case key::kPgDn:
      if (!r.at_end()) FILL_ARRAY(v);
      break;
    case key::kCtrlPgUp:
      r.seek(0);
      FILL_ARRAY(v);
      break;
    case key::kCtrlPgDn:
      r.seek(r.size());
      // Going back from the size finds the start of the 24th line from the end, so a file ending
      // in CR LF shows its last 24 lines as a full page.
      REWIND(r, kViewRows, r.size());
      FILL_ARRAY(v);
      break;
    case key::kRight:
      // Steps run 1, 9, 17 up to 705, and the next one is held at 712.
      v.WYROWN = v.WYROWN + 8 < kMaxStartColumn ? v.WYROWN + 8 : kMaxStartColumn;
      break;
    case key::kLeft:
      v.WYROWN = v.WYROWN > 8 ? v.WYROWN - 8 : 1;
      break;
    case key::kEnd:
      // From column 400 on, one press goes straight to the last start column: 361, 401, 712.
      v.WYROWN = v.WYROWN < 400 ? v.WYROWN + 40 : kMaxStartColumn;
      break;
    case key::kHome:
      v.WYROWN = v.WYROWN > 40 ? v.WYROWN - 40 : 1;
      break;
    case key::kEnter:
      v.WYROWN = 1;
      break;
    case key::kF5:
      if (DRUKOWAC(ctx, session.printer)) FILETOPRINTER(ctx, session.printer, v.file_name);
      show_from_start(v);
      break;
    case key::kAltF5:
      range_print(ctx, session.printer, v);
      break;
    case key::kAltK:
      // Once bound, Alt+K has opened the calculator already when the wait for a key read it;
      // a key polled during a redraw ran nothing.
      if (!ctx.keyboard.ran_binding()) KALK(ctx, session.calculator);
      break;
    case key::kAltW:
      copy_prompt(ctx, v, false);
      break;
    case key::kAltB:
      copy_prompt(ctx, v, true);
      break;
    default:
      // Tells `READTEXT` that nothing changed, so it waits for a key without redrawing.
      return false;
  }
  return true;
}

void READTEXT(Context& ctx, ViewerSession& session, std::string_view file) {
  Routine routine(ctx, "READTEXT");
  ViewerState v;
  v.file_name = std::string(file);
  v.TEX2.fill(std::string(platform::kCols, ' '));
  v.reader = TextReader::open(ctx.fs, file);
  // Returns before the screen is touched, so there is nothing to put back.
  if (!v.reader) return;
  platform::Screen& s = ctx.screen;
  platform::SavedArea whole = s.save(0, 0, platform::kRows - 1, platform::kCols - 1);
  const bool cursor = s.cursor_visible();
  s.show_cursor(false);
  // Drawn once: `DISP_ARRAY` clears only rows 0 to 23, and the bottom prompts put row 24 back.
  draw_status(s, v.file_name);
  s.colours.set("N/W");
  v.reader->seek(0);
  FILL_ARRAY(v);
  DISP_ARRAY(s, ctx.keyboard, v);
  int k = ctx.keyboard.input_key();
  while (k != key::kEsc) {
    v.KEYPRESS = k;
    if (PROCESS_KEY(ctx, session, v, k)) {
      k = DISP_ARRAY(s, ctx.keyboard, v);
      // A key polled during the redraw is handled next; only without one does the loop wait.
      if (k == 0) k = ctx.keyboard.input_key();
    } else {
      k = ctx.keyboard.input_key();
    }
  }
  s.restore(whole);
  s.show_cursor(cursor);
  // The colours go back to the default set, not to those in force at the call.
  s.colours = platform::ColourSet{};
  s.flush();
}

// VIEW_DRUK, "view and print": the text viewer with its print key.
bool VIEW_DRUK(Context& ctx, ViewerSession& session, std::string_view /*report_name*/,
               std::string_view file) {
  Routine routine(ctx, "VIEW_DRUK");
  platform::Screen& s = ctx.screen;
  platform::SavedArea saved = s.save(15, 30, 20, 72);
  if (ctx.fs.exists(file))
    READTEXT(ctx, session, file);
  else
    _OKNO_(ctx.screen, ctx.keyboard, "Brak pliku " + std::string(file));
  s.colours = platform::ColourSet{};
  s.show_cursor(false);
  s.restore(saved);
  s.flush();
  // True also after the missing file message, so the result does not tell whether anything was
  // viewed.
  return true;
}

void bind_calculator_key(Context& ctx, CalculatorState& calculator) {
  // `KALK` then runs while the key is being read; `PROCESS_KEY` asks `ran_binding` so as not to
  // open it twice.
  ctx.keyboard.bind(key::kAltK, [&ctx, &calculator] { KALK(ctx, calculator); });
}

}  // namespace rd

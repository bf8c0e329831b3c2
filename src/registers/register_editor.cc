// The register list editor: opening, the fixed parts of its screen, the list and its keys, the
// edit form of one row and the removal of one register's ledger rows.
#include "registers/register_editor.h"

#include <string>

#include "core/message_window.h"
#include "exchange/activity_log.h"
#include "platform/console/browse.h"
#include "platform/console/entry_form.h"
#include "platform/console/screen.h"
#include "platform/cp852.h"
#include "platform/file_error.h"
#include "platform/keyboard.h"
#include "registers/department_legend.h"
#include "registers/register_check.h"
#include "registers/register_rows.h"
#include "upload/ledger.h"
#include "wholesale/database.h"
#include "wholesale/locks.h"

namespace rd {

namespace {

namespace key = platform::key;
using platform::Attr;
using platform::kDefaultAttr;

constexpr Attr kBrightWhite = 0x0F;
constexpr Attr kBlackOnWhite = 0x70;
constexpr int kListTop = 2, kListLeft = 0, kListBottom = 14, kListRight = 47;
constexpr int kKeyRow = 24;
constexpr int kEditMarkColumn = 5;  // "Edycja" of "F4 - Edycja"

void draw_fixed_parts(platform::Screen& s) {
  s.show_cursor(false);  // shown only while a row is edited
  s.clear_all();
  const Attr title = platform::parse_colour(s.colour_console ? "W+/R" : "N/W");
  std::string title_text = " Wybor kas, parametry";
  title_text.resize(79, ' ');
  s.clear(0, 0, 0, platform::kCols - 1, title);
  s.put(0, 0, title_text, title);

  std::string keys(platform::kCols, ' ');
  keys.replace(0, 11, "F4 - Edycja");
  keys.replace(67, 13, "Esc - Wyjscie");
  s.put(kKeyRow, 0, keys, kDefaultAttr);
  s.put(kKeyRow, 0, "F4", kBrightWhite);
  s.put(kKeyRow, 67, "Esc", kBrightWhite);
}

void draw_help(platform::Screen& s) {
  s.put(16, 0, "Pobieram z tych kas ktore maja wpisana nazwe", kDefaultAttr);
  s.put(18, 0, "Gdy puste Mag, wysylam z Mag=123456789ABCDEFGHIJKLMN...", kDefaultAttr);
  s.put(20, 0, "F9 - usuwa towary wyslane do zaznaczonej kasy", kDefaultAttr);
  s.put(22, 0, "ALT+W - w glownym menu, wysyla nie wyslane kartoteki", kDefaultAttr);
}

// Row 15 names the first row the cycle does not serve (a bad port, a repeated number), blank when
// every row is served. The table's record pointer is kept.
void draw_first_fault(platform::Screen& s, tables::Table& table) {
  constexpr int kFaultRow = 15, kFaultWidth = 59;
  const uint32_t recno = table.recno();
  const std::vector<RegisterFault> faults = register_faults(table);
  table.go_to(recno);
  s.put(kFaultRow, 0, std::string(kFaultWidth, ' '), kDefaultAttr);
  if (!faults.empty())
    s.put(kFaultRow, 0, shortened(faults[0].text.substr(1), kFaultWidth), kDefaultAttr);
}

// The edit form of the current row on its own screen line (PS_EDYCJA and EDIT_PS). True when it
// ended with Enter; the current-register variables then hold the typed values.
// EDIT_PS, "edit the register row": the entry form over one row of the register list.
bool EDIT_PS(Context& ctx, int screen_row, bool has_pmag) {
  platform::Screen& s = ctx.screen;
  const platform::ColourSet colours = s.colours;
  s.put(kKeyRow, kEditMarkColumn, "Edycja", kBlackOnWhite);
  s.show_cursor(true);
  s.colours.set("W/N,N/W,,,W+/N");

  platform::EntryForm form(s, ctx.keyboard);
  form.add_text(screen_row, 3, "!" + std::string(25, 'X'), ctx.OPIS);
  form.add_number(screen_row, 31, "99", ctx.PORT,
                  [](const platform::FormField& f) { return f.number() >= 1 && f.number() <= 17; });
  form.add_number(screen_row, 37, "99999", ctx.PREDKOSC,
                  [](const platform::FormField& f) { return f.number() > 0; });
  if (has_pmag) form.add_text(screen_row, 43, "!!!!", ctx.PS_MAG);
  const bool ok = form.run();
  if (ok) {
    ctx.OPIS = form.field(0).text();
    ctx.PORT = form.field(1).number();
    ctx.PREDKOSC = form.field(2).number();
    if (has_pmag) ctx.PS_MAG = form.field(3).text();
  }

  s.colours = colours;
  s.show_cursor(false);
  s.put(kKeyRow, kEditMarkColumn, "Edycja", kDefaultAttr);
  return ok;
}

// F9: the ledger rows of the current register are dropped, so that its next article build sends
// it every article again. Rows that stay (the ledger held by another station, not writable) are
// said in a second message window with the reason, fitted to the window.
void forget_sent_articles(Context& ctx) {
  const std::string pkasa = ctx.areas.current()->get_string("PKASA");
  _OKNO_(ctx.screen, ctx.keyboard, "Usuwam towary wyslane do kasy " + pkasa);
  platform::FileError why;
  if (USUN_KASE_Z_AS5471(ctx, pkasa, &why) == LedgerRowsRemoval::kNotRemoved) {
    _OKNO_(ctx.screen, ctx.keyboard,
           shortened(platform::with_file_error(cp852("Nie usunięto"), why), kOknoWidth));
  }
  ctx.areas.select(kAreaRegisters);
}

// The list and its keys (FUN_PS, VIEW_PS, LINIA_PS), over the open register table.
void run_list(Context& ctx, tables::Table& table) {
  if (table.eof() || table.bof()) table.go_top();
  if (table.eof() && ADD_REC(ctx, 15)) table.unlock();
  // The row the list starts on: the first, or the blank row given to an empty table.
  const uint32_t start_recno = table.recno();
  RegisterRows rows(table);
  table.go_to(start_recno);
  const int start_row = rows.row_of_current();

  draw_help(ctx.screen);
  draw_first_fault(ctx.screen, table);
  draw_department_legend(ctx.screen, ctx.settings);

  MONITOR(ctx.screen);
  platform::Browse list(ctx.screen, ctx.keyboard, rows, register_columns(), kListTop, kListLeft,
                        kListBottom, kListRight);
  list.normal = ctx.screen.colours.standard;
  list.highlight = platform::parse_colour(ctx.screen.colour_console ? "W+/B" : "U+");
  list.go_to(start_row);
  list.on_highlight = [&](int row) {
    rows.go_to_row(row);
    PS_READ(ctx);
  };

  const bool has_pmag = table.has_field("PMAG");
  const int closing_key = list.run([&](int k) {
    if (rows.row_count() == 0) {
      return k == key::kEnter || k == key::kEsc ? platform::BrowseAction::kClose
                                                : platform::BrowseAction::kContinue;
    }
    rows.go_to_row(list.current());
    switch (k) {
      case key::kF4:
        PS_READ(ctx);
        if (EDIT_PS(ctx, list.current_screen_row(), has_pmag)) {
          rows.go_to_row(list.current());
          PS_REP(ctx);
          draw_first_fault(ctx.screen, table);
        }
        return platform::BrowseAction::kContinue;
      case key::kF9:
        forget_sent_articles(ctx);
        return platform::BrowseAction::kContinue;
      case key::kEnter:
      case key::kEsc:
        return platform::BrowseAction::kClose;
      default:
        return platform::BrowseAction::kContinue;  // Alt+K and every other key
    }
  });

  if (rows.row_count() == 0) return;
  rows.go_to_row(closing_key == key::kEsc ? start_row : list.current());
  PS_READ(ctx);
}

}  // namespace

// PAR_KORTO, "register parameters": the register list editor.
bool PAR_KORTO(Context& ctx) {
  Routine routine(ctx, "PAR_KORTO");
  const int caller_area = ctx.areas.selected();

  ctx.areas.select(kAreaRegisters);
  if (NET_USE(ctx, kRegisterTable, kRegisterTable, true, 1)) {
    draw_fixed_parts(ctx.screen);
    run_list(ctx, *ctx.areas.current());
    ctx.areas.close(kAreaRegisters);
  } else {
    _OKNO_(ctx.screen, kRegistersBusyText, "");
    ctx.keyboard.pause(kRegistersBusySeconds);
  }

  ctx.areas.select(caller_area);
  ctx.screen.show_cursor(false);
  ctx.screen.colours = platform::ColourSet{};
  ctx.screen.flush();
  return true;
}

}  // namespace rd

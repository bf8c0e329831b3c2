// The prompt fields' editor.
#include "viewer/prompt_field.h"

#include <algorithm>
#include <cctype>

#include "app/context.h"

namespace rd {

namespace {

namespace key = platform::key;

// Pads to exactly `width` cells, so a redraw wipes what a longer value left on the screen. With
// width 4 a numeric "12" becomes "  12" and an empty one "   0"; that zero is only shown, not
// stored in the value.
std::string shown(const PromptField& f) {
  std::string text = f.value.substr(0, static_cast<size_t>(f.width));
  if (f.numeric) {
    if (text.empty()) text = "0";
    return std::string(static_cast<size_t>(f.width) - text.size(), ' ') + text;
  }
  return text + std::string(static_cast<size_t>(f.width) - text.size(), ' ');
}

void draw(Context& ctx, const PromptField& f) {
  ctx.screen.put(f.row, f.col, shown(f), ctx.screen.colours.enhanced);
}

}  // namespace

int edit_prompt_fields(Context& ctx, std::vector<PromptField>& fields) {
  if (fields.empty()) return key::kEnter;
  for (PromptField& f : fields) {
    // `shown` subtracts the text's size from the width as unsigned numbers, so a width of 0 with
    // the "0" of an empty numeric field would wrap around.
    if (f.width < 1) f.width = 1;
    if (f.value.size() > static_cast<size_t>(f.width)) f.value.resize(static_cast<size_t>(f.width));
    draw(ctx, f);
  }
  size_t current = 0;
  int pos = 0;
  bool fresh = true;  // no key typed in this field yet
  for (;;) {
    PromptField& f = fields[current];
    draw(ctx, f);
    ctx.screen.set_cursor(f.row, f.numeric ? f.col + f.width - 1 : f.col + pos);
    ctx.screen.flush();
    int k = ctx.keyboard.wait_key();
    bool next = false, prev = false;
    if (k == key::kEsc) return k;
    if (k == key::kEnter || k == key::kDown || k == key::kTab) {
      if (k == key::kEnter && current + 1 == fields.size()) return k;
      next = true;
    } else if (k == key::kUp) {
      prev = true;
    } else if (f.numeric) {
      if (k >= '0' && k <= '9') {
        // A digit typed first replaces the old value. After any other key that stays in the field,
        // such as Backspace, digits are appended instead.
        if (fresh) f.value.clear();
        // A lone zero gives way to the next digit: in a field of width 3, typing 0 then 5 leaves
        // "5".
        if (f.value == "0") f.value.clear();
        if (f.value.size() < static_cast<size_t>(f.width)) f.value.push_back(static_cast<char>(k));
        if (f.value.size() == static_cast<size_t>(f.width)) {
          if (current + 1 == fields.size()) {
            draw(ctx, f);
            return k;
          }
          next = true;
        }
      } else if (k == key::kBackspace || k == key::kDel) {
        if (!f.value.empty()) f.value.pop_back();
      }
    } else if (k >= 32 && k < 256 && k != 127) {
      char c = static_cast<char>(k);
      if (f.upper && k < 128) c = static_cast<char>(std::toupper(k));
      // Right can move the cursor beyond the text, and the gap is then filled with blanks: "AB"
      // with X typed at position 4 becomes "AB  X".
      if (static_cast<size_t>(pos) < f.value.size())
        f.value[static_cast<size_t>(pos)] = c;
      else
        f.value.append(static_cast<size_t>(pos) - f.value.size(), ' '), f.value.push_back(c);
      ++pos;
      if (pos >= f.width) {
        if (current + 1 == fields.size()) {
          draw(ctx, f);
          return k;
        }
        next = true;
      }
    } else if (k == key::kLeft) {
      if (pos > 0) --pos;
    } else if (k == key::kRight) {
      if (pos < f.width - 1) ++pos;
    } else if (k == key::kHome) {
      pos = 0;
    } else if (k == key::kEnd) {
      // Stops just after the text, but never outside the field: at width 5, "AB" gives 2 and
      // "ABCDE" gives 4.
      pos = static_cast<int>(std::min(f.value.size(), static_cast<size_t>(f.width - 1)));
    } else if (k == key::kBackspace) {
      if (pos > 0) {
        --pos;
        if (static_cast<size_t>(pos) < f.value.size()) f.value.erase(static_cast<size_t>(pos), 1);
      }
    } else if (k == key::kDel) {
      if (static_cast<size_t>(pos) < f.value.size()) f.value.erase(static_cast<size_t>(pos), 1);
    }
    fresh = false;
    if (next || prev) {
      draw(ctx, f);
      // Down or Tab on the last field and Up on the first stay there, yet still restart it: the
      // cursor returns to its start and the next digit replaces the number.
      if (next && current + 1 < fields.size()) ++current;
      if (prev && current > 0) --current;
      pos = 0;
      fresh = true;
    }
  }
}

}  // namespace rd

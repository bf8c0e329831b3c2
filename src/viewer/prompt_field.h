// Entry fields of the viewer's and printing's prompts: one-line text fields (optionally turning
// letters to upper case) and small numeric fields, edited in turn at their screen positions.
//
// Keys: printable characters overwrite at the cursor (a numeric field takes digits only and its
// first digit replaces the value), Left/Right/Home/End move, Backspace and Del delete, Enter,
// Down and Tab go to the next field (Enter on the last one ends the entry), Up to the previous
// one, Esc abandons. Filling the last position of a field moves on, as the console's entry form
// does; filling the last field ends the entry with that character as the last key.
#pragma once

#include <string>
#include <vector>

#include "platform/console/screen.h"

namespace rd {

class Context;

struct PromptField {
  int row = 0;
  int col = 0;
  int width = 1;
  std::string value;  // text fields: the text (kept up to `width`); numeric: the digits
  bool upper = false;
  bool numeric = false;
};

// Edits `fields` in the enhanced colour of the screen's colour set. Returns the key that ended
// the entry (Enter, Esc, or the character that filled the last field).
int edit_prompt_fields(Context& ctx, std::vector<PromptField>& fields);

}  // namespace rd

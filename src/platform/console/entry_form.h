// The data-entry form: fields at screen positions edited through pictures, each with an
// acceptance condition that keeps the cursor in the field until its value is accepted.
//
// Conventions of the console: data entry starts in insert mode (Ins toggles it); a field is left
// only with Enter, Up or Down (typing past its end does not leave it); Enter on the last field
// ends the form; Esc abandons it. The form edits its own copies of the values: the caller reads
// them after run() returned true and keeps its own values otherwise.
//
// Colours come from the screen's current colour set: labels in `standard`, the field being edited
// in `enhanced`, the other fields in `unselected`. Keys are read with Keyboard::input_key(), so
// bound keys (Alt+K) run their action inside the form; afterwards the form is drawn again. While
// a numeric field is edited it is published as the keyboard's numeric_field(): the calculator
// starts from its value and hands its result back into it.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/screen.h"
#include "platform/keyboard.h"

namespace rd::platform {

struct FormField;
// Acceptance condition: true when the field's value may be left.
using FieldValid = std::function<bool(const FormField&)>;

struct FormField {
  int row = 0, col = 0;
  std::string picture;  // one character per shown position (see picture.h)
  std::string shown;    // the field as shown and edited; always as long as the picture
  bool numeric = false;
  FieldValid valid;  // empty: always accepted

  // The text of a text field (CP852, picture length).
  const std::string& text() const { return shown; }
  // The value of a numeric field.
  double number() const;
};

class EntryForm {
 public:
  EntryForm(Screen& screen, Keyboard& keyboard) : screen_(screen), keyboard_(keyboard) {}

  // Adds a field; returns its index. The value is shown through the picture (cut or padded to it).
  int add_text(int row, int col, std::string_view picture, std::string_view value,
               FieldValid valid = {});
  int add_number(int row, int col, std::string_view picture, double value, FieldValid valid = {});

  // A text shown beside the fields, in the standard colour.
  void add_label(int row, int col, std::string_view text) {
    labels_.push_back({row, col, std::string(text)});
  }

  // Draws the labels and the fields (all in the unselected colour) without editing them.
  void draw();
  // Runs the form from the first field. Returns true when it ended with Enter on the last field
  // (every field was accepted on leaving it); false when it was abandoned with Esc.
  // REQUIRES: at least one field.
  bool run();

  const FormField& field(int index) const { return fields_[index]; }
  int field_count() const { return static_cast<int>(fields_.size()); }
  // Insert mode as the form left it (it starts on at every run()).
  bool insert_mode() const { return insert_; }

  // Keys the form does not use (function keys, Alt keys...) are handed here, after a bound key
  // has run its action. Optional.
  std::function<void(int key)> on_other_key;

 private:
  void draw_field(int index, bool editing);
  void enter_field(int index);
  bool leave_field();  // runs the acceptance condition; tidies a numeric field when accepted
  void type_char(unsigned char ch);
  void delete_slot(size_t slot);
  void place_cursor();
  int read_key();  // the next key; a numeric field is published while it is awaited

  Screen& screen_;
  Keyboard& keyboard_;
  std::vector<FormField> fields_;
  struct Label {
    int row, col;
    std::string text;
  };
  std::vector<Label> labels_;
  std::vector<size_t> slots_;  // positions of the current field that take typed characters
  int current_ = 0;
  size_t cursor_ = 0;  // index into slots_; slots_.size() = after the last position
  bool insert_ = true;
  bool fresh_ = false;  // no key has touched the current field yet
};

}  // namespace rd::platform

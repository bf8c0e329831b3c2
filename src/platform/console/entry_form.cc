// The data-entry form: field editing, acceptance conditions, moving between fields, colours.
#include "platform/console/entry_form.h"

#include <algorithm>

#include "platform/console/picture.h"

namespace rd::platform {

double FormField::number() const { return number_from_text(shown); }

int EntryForm::add_text(int row, int col, std::string_view picture, std::string_view value,
                        FieldValid valid) {
  FormField f;
  f.row = row;
  f.col = col;
  f.picture = picture;
  f.shown = picture_text(picture, value);
  f.valid = std::move(valid);
  fields_.push_back(std::move(f));
  return field_count() - 1;
}

int EntryForm::add_number(int row, int col, std::string_view picture, double value,
                          FieldValid valid) {
  FormField f;
  f.row = row;
  f.col = col;
  f.picture = picture;
  f.shown = picture_number(picture, value);
  f.numeric = true;
  f.valid = std::move(valid);
  fields_.push_back(std::move(f));
  return field_count() - 1;
}

void EntryForm::draw_field(int index, bool editing) {
  const FormField& f = fields_[index];
  screen_.put(f.row, f.col, f.shown,
              editing ? screen_.colours.enhanced : screen_.colours.unselected);
}

void EntryForm::draw() {
  for (const Label& l : labels_) screen_.put(l.row, l.col, l.text, screen_.colours.standard);
  for (int i = 0; i < field_count(); ++i) draw_field(i, false);
}

void EntryForm::enter_field(int index) {
  current_ = index;
  slots_.clear();
  const FormField& f = fields_[index];
  for (size_t i = 0; i < f.picture.size(); ++i)
    if (is_template_char(f.picture[i])) slots_.push_back(i);
  cursor_ = 0;
  fresh_ = true;
}

bool EntryForm::leave_field() {
  FormField& f = fields_[current_];
  if (f.valid && !f.valid(f)) return false;
  if (f.numeric) f.shown = picture_number(f.picture, f.number());
  draw_field(current_, false);
  return true;
}

void EntryForm::delete_slot(size_t slot) {
  std::string& s = fields_[current_].shown;
  for (size_t k = slot; k + 1 < slots_.size(); ++k) s[slots_[k]] = s[slots_[k + 1]];
  if (!slots_.empty()) s[slots_.back()] = ' ';
}

void EntryForm::type_char(unsigned char ch) {
  if (slots_.empty()) return;
  FormField& f = fields_[current_];
  unsigned char stored = 0;
  size_t at = cursor_ < slots_.size() ? cursor_ : slots_.size() - 1;
  if (!accept_char(f.picture[slots_[at]], ch, &stored)) return;  // refused; the bell is silent
  if (f.numeric && fresh_) {
    // The first character typed into a number replaces the whole number.
    for (size_t slot : slots_) f.shown[slot] = ' ';
  }
  if (cursor_ >= slots_.size()) {
    // Past the end the field is not left (only Enter leaves): the last position takes the key.
    f.shown[slots_.back()] = static_cast<char>(stored);
    return;
  }
  if (insert_) {
    for (size_t k = slots_.size() - 1; k > cursor_; --k)
      f.shown[slots_[k]] = f.shown[slots_[k - 1]];
  }
  f.shown[slots_[cursor_]] = static_cast<char>(stored);
  ++cursor_;
}

void EntryForm::place_cursor() {
  const FormField& f = fields_[current_];
  // After the last position the cursor is shown on it.
  size_t pos = slots_.empty() ? 0 : slots_[std::min(cursor_, slots_.size() - 1)];
  screen_.set_cursor(f.row, f.col + static_cast<int>(pos));
  screen_.set_insert_cursor(insert_);
}

int EntryForm::read_key() {
  if (!fields_[current_].numeric) return keyboard_.input_key();
  // A bound action (the calculator) may read the number being edited and hand one back; a
  // number handed back is shown through the field's picture and replaces what was typed.
  NumericField link;
  link.get = [this] { return fields_[current_].number(); };
  link.set = [this](double value) {
    FormField& f = fields_[current_];
    f.shown = picture_number(f.picture, value);
    cursor_ = 0;
    fresh_ = true;
  };
  // Taken back however the wait ends (a Quit in an error handler leaves by an exception).
  struct Publication {
    Keyboard& keyboard;
    const NumericField* outer;
    ~Publication() { keyboard.set_numeric_field(outer); }
  } publication{keyboard_, keyboard_.numeric_field()};
  keyboard_.set_numeric_field(&link);
  return keyboard_.input_key();
}

bool EntryForm::run() {
  bool cursor_was_visible = screen_.cursor_visible();
  insert_ = true;
  draw();
  enter_field(0);
  bool done = false, accepted = false;
  while (!done) {
    draw_field(current_, true);
    place_cursor();
    screen_.show_cursor(true);
    screen_.flush();
    int key = read_key();
    bool touched = true;
    switch (key) {
      case key::kEsc:
        done = true;
        break;
      case key::kEnter:
        touched = false;
        if (leave_field()) {
          if (current_ + 1 < field_count()) {
            enter_field(current_ + 1);
          } else {
            done = accepted = true;
          }
        }
        break;
      case key::kDown:
        touched = false;
        if (current_ + 1 < field_count() && leave_field()) enter_field(current_ + 1);
        break;
      case key::kUp:
        touched = false;
        if (current_ > 0 && leave_field()) enter_field(current_ - 1);
        break;
      case key::kLeft:
        cursor_ = std::min(cursor_, slots_.empty() ? 0 : slots_.size() - 1);
        if (cursor_ > 0) --cursor_;
        break;
      case key::kRight:
        if (cursor_ + 1 < slots_.size()) ++cursor_;
        break;
      case key::kHome:
        cursor_ = 0;
        break;
      case key::kEnd: {
        // After the last character that is not blank.
        const std::string& s = fields_[current_].shown;
        size_t end = 0;
        for (size_t k = 0; k < slots_.size(); ++k)
          if (s[slots_[k]] != ' ') end = k + 1;
        cursor_ = end;
        break;
      }
      case key::kIns:
        insert_ = !insert_;
        break;
      case key::kDel:
        if (!slots_.empty()) {
          cursor_ = std::min(cursor_, slots_.size() - 1);
          delete_slot(cursor_);
        }
        break;
      case key::kBackspace:
        if (cursor_ > 0) delete_slot(--cursor_);
        break;
      default:
        if (key >= 0x20 && key <= 0xFF && key != 0x7F) {
          type_char(static_cast<unsigned char>(key));
        } else {
          touched = false;
          if (keyboard_.is_bound(key)) draw();  // its action may have drawn over the form
          if (on_other_key) on_other_key(key);
        }
        break;
    }
    if (touched) fresh_ = false;
  }
  draw();
  screen_.set_insert_cursor(false);
  screen_.show_cursor(cursor_was_visible);
  screen_.flush();
  return accepted;
}

}  // namespace rd::platform

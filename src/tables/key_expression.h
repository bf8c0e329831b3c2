// Index key expressions: a parser and evaluator for the expressions stored in index files, with a
// fixed set of operations and nothing else. Nothing read from an index file is ever run as code:
// the text is parsed into a small tree of known operations, checked against the table's fields
// and types, and only that tree is evaluated.
//
// Accepted forms: field names (also ALIAS->FIELD and FIELD->NAME), character literals in '', ""
// or [], number literals, .T. / .F., parentheses, + and - (numbers: arithmetic; characters:
// concatenation, "-" moving the left side's trailing blanks to the end; date +/- number),
// comparisons (= == != <> # < <= > >=), .AND. .OR. .NOT. ! (for IIF conditions), and the
// functions SUBSTR LEFT RIGHT UPPER LOWER TRIM RTRIM LTRIM ALLTRIM PADR PADL STR VAL DTOS
// DESCEND IIF. Function names may be shortened to four letters or more.
//
// Keys: character values are their bytes padded with blanks or cut to the key length; numbers
// are written at the key length (with the key decimals), leading blanks turned into "0", and a
// negative number has its minus turned into "0" and then every digit d replaced by chr(92 - d);
// dates are YYYYMMDD (eight blanks when empty); logicals "T" / "F".
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tables/table.h"
#include "tables/value.h"

namespace rd::tables {

namespace expr {
struct Node;
}

class KeyExpression {
 public:
  // Reads one field of the record being keyed, by its number in the field list.
  using FieldReader = std::function<Value(int field)>;

  ~KeyExpression();
  KeyExpression(KeyExpression&&) noexcept;
  KeyExpression& operator=(KeyExpression&&) noexcept;

  // Parses `text` against the table's fields. Null with `error` set to a message naming the
  // expression when it holds anything outside the accepted forms, names an unknown field, mixes
  // types or is longer than 255 characters.
  static std::unique_ptr<KeyExpression> compile(std::string_view text,
                                                const std::vector<FieldDef>& fields,
                                                std::string* error);

  const std::string& text() const { return text_; }
  Value::Type type() const;
  // Key length and decimals a new index of this expression gets (from the field widths).
  int key_length() const;
  int decimals() const;

  Value evaluate(const FieldReader& read) const;
  // The encoded key of the record, `length` bytes, numbers with `decimals` decimals.
  std::string key(const FieldReader& read, int length, int decimals) const;
  std::string key(const FieldReader& read) const { return key(read, key_length(), decimals()); }

 private:
  KeyExpression();
  std::string text_;
  std::unique_ptr<expr::Node> root_;
};

// Encodings shared by the evaluator and the search side.
// The descending form of a text (DESCEND of a character value): every byte b as (256 - b) mod 256,
// so ascending order of the results is descending order of the texts.
std::string descend_bytes(std::string_view text);
// `value` right-aligned at `width` with `decimals` decimals (halves rounded away from zero);
// `width` asterisks when it does not fit.
std::string format_number(const platform::Decimal& value, int width, int decimals);
// The index key of a number (leading blanks as "0", the negative form).
std::string numeric_key(const platform::Decimal& value, int width, int decimals);
// YYYYMMDD of a Julian day number, eight blanks for 0.
std::string date_key(int64_t julian);
// The key bytes of a value at a key length (used for seek values given as Values).
std::string key_of_value(const Value& value, int length, int decimals);

}  // namespace rd::tables

// Fuzz target: key expression texts. Compiling must end with an expression or a message naming
// the text; a compiled expression evaluates on a record without a crash and gives a key of
// exactly its key length.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tables/key_expression.h"

namespace t = rd::tables;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 400) return 0;
  static const std::vector<t::FieldDef> fields = {{"PKASA", 'C', 2, 0}, {"KOD13", 'C', 13, 0},
                                                  {"CENA", 'N', 10, 2}, {"DATA", 'D', 8, 0},
                                                  {"OK", 'L', 1, 0},    {"NAZWA", 'C', 40, 0}};
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  auto e = t::KeyExpression::compile(text, fields, &error);
  if (!e) {
    if (error.empty()) std::abort();
    return 0;
  }
  auto read = [](int f) -> t::Value {
    switch (f) {
      case 0:
        return t::Value::C("01");
      case 1:
        return t::Value::C("5901234123457");
      case 2:
        return t::Value::N(-rd::platform::Decimal::from_units(12345, 1));
      case 3:
        return t::Value::D(2460000);
      case 4:
        return t::Value::L(true);
      default:
        return t::Value::C(std::string(40, 'x'));
    }
  };
  int length = e->key_length();
  if (length > 0 && length <= 1024 && e->key(read).size() != static_cast<size_t>(length)) {
    std::abort();
  }
  return 0;
}

// Key expressions: the accepted forms evaluated on one record, the key encodings (numbers at
// their width with the negative form, dates, the descending form), and rejected expressions.
#include "tables/key_expression.h"

#include <gtest/gtest.h>

#include "platform/clock.h"

using namespace rd::platform::decimal_literals;

namespace rd::tables {
namespace {

// Order matters: field_value picks its value by position in this list.
const std::vector<FieldDef> kFields = {
    {"PKASA", 'C', 2, 0},  {"KOD13", 'C', 13, 0}, {"MAG", 'C', 1, 0},
    {"INDEKS", 'C', 8, 0}, {"ILOSC", 'N', 10, 3}, {"NRD", 'N', 6, 0},
    {"DATA", 'D', 8, 0},   {"FLAGA", 'L', 1, 0},  {"NAZWA", 'C', 10, 0},
};

// The record under test, handed to key() as a callback that takes a field's position in kFields.
// Character values have the full field width, blanks included, as "AB12    " for the 8 of INDEKS.
// The default branch serves NAZWA, the last field.
Value field_value(int f) {
  switch (f) {
    case 0:
      return Value::C("01");
    case 1:
      return Value::C("5901234123457");
    case 2:
      return Value::C("2");
    case 3:
      return Value::C("AB12    ");
    case 4:
      return Value::N(-12.5_dec);
    case 5:
      return Value::N(42);
    case 6:
      return Value::D(platform::julian_from_ymd(2024, 5, 9));
    case 7:
      return Value::L(true);
    default:
      return Value::C("  Kawa a  ");
  }
}

// A text that does not compile is recorded as a failure and yields an empty key instead of a null
// dereference, so the remaining cases still run.
std::string key(const std::string& text) {
  std::string error;
  auto e = KeyExpression::compile(text, kFields, &error);
  EXPECT_TRUE(e) << text << ": " << error;
  return e ? e->key(field_value) : "";
}

TEST(KeyExpression, LedgerKeyIsRegisterAndReversedCode) {
  std::string error;
  auto e = KeyExpression::compile("pkasa+DESCEND(kod13)", kFields, &error);
  ASSERT_TRUE(e) << error;
  // 2 for PKASA plus 13 for KOD13; reversing a string keeps its length.
  EXPECT_EQ(e->key_length(), 15);
  std::string k = e->key(field_value);
  ASSERT_EQ(k.size(), 15u);
  EXPECT_EQ(k.substr(0, 2), "01");
  // Each byte b becomes 256 - b, so '5' (53) is stored as 203 and higher codes sort first.
  EXPECT_EQ(static_cast<unsigned char>(k[2]), 256 - '5');
  EXPECT_EQ(k.substr(2), descend_bytes("5901234123457"));
  EXPECT_EQ(descend_bytes(std::string(1, '\0')), std::string(1, '\0'));  // (256 - 0) % 256
}

// A key's length is fixed by the expression, not by the record, so trimmed results are padded
// again at the end: ALLTRIM(nazwa)+'|' can reach 10 + 1, and "Kawa a|" gets four blanks. STR
// without a length takes the field's width, 6 for NRD.
TEST(KeyExpression, FormsAndFunctions) {
  struct Case {
    const char* text;
    const char* key;
  } cases[] = {
      {"mag+indeks", "2AB12    "},
      {"AS->MAG + FIELD->indeks", "2AB12    "},
      {"SUBSTR(kod13, 3, 4)", "0123"},
      {"SUBS(kod13,12)", "57"},
      {"LEFT(kod13,2)+RIGHT(kod13,2)", "5957"},
      {"UPPER(nazwa)", "  KAWA A  "},
      {"LOWER(indeks)", "ab12    "},
      {"TRIM(indeks)+mag", "AB122    "},  // padded to the static length 9
      {"ALLTRIM(nazwa)+'|'", "Kawa a|    "},
      {"LTRIM(nazwa)", "Kawa a    "},
      {"PADL(TRIM(indeks),6,'0')", "00AB12"},
      {"PADR(mag,3)", "2  "},
      {"STR(nrd)", "    42"},
      {"STR(nrd,4)", "  42"},
      {"STR(ilosc,8,2)", "  -12.50"},
      {"STR(VAL('12.5')+1,5,1)", " 13.5"},
      {"DTOS(data)", "20240509"},
      {"DTOS(data+30)", "20240608"},
      {"IIF(flaga, 'T'+mag, 'N'+mag)", "T2"},
      {"IIF(mag = '2' .AND. .NOT. flaga, 'A', 'B')", "B"},
      {"(mag)+[x]+\"y\"", "2xy"},
      {"indeks - mag", "AB122    "},  // "-" moves the left side's trailing blanks to the end
      {"data", "20240509"},
      {"flaga", "T"},
  };
  for (const auto& c : cases) EXPECT_EQ(key(c.text), c.key) << c.text;
}

// Negative numbers must sort below positive ones byte by byte. The digits of the absolute value,
// zero-filled, are each replaced by the character 92 - d, d being the digit's code: '0' (48)
// becomes ',' (44) and '9' (57) becomes '#' (35). All of these lie below '0', and a larger
// magnitude gives a smaller byte. The decimal point stays as it is.
TEST(KeyExpression, NumericKeysAtTheirWidth) {
  struct Case {
    platform::Decimal value;
    int width, decimals;
    const char* key;
  } cases[] = {
      {42, 6, 0, "000042"},
      {0, 4, 0, "0000"},
      {12.5_dec, 8, 2, "00012.50"},
      {-5, 3, 0, ",,'"},              // " -5" -> "0-5" -> "005" -> every digit d as 92 - d
      {-10, 3, 0, ",+,"},             // "-10" -> "010"
      {-12.5_dec, 8, 2, ",,,+*.',"},  // "  -12.50" -> "00012.50" -> reversed digits
      {123456, 4, 0, "****"},         // too wide
  };
  for (const auto& c : cases) {
    EXPECT_EQ(numeric_key(c.value, c.width, c.decimals), c.key) << c.value;
  }
  // Byte order of the keys follows the numbers, negatives included.
  std::vector<platform::Decimal> values = {-100, -10.5_dec, -10, -9, -1, -0.5_dec,
                                           0,    0.5_dec,   1,   9,  10, 100};
  // Comparing neighbours is enough, since the order is transitive. Width 6 with one decimal just
  // holds "-100.0"; a narrower key would turn into asterisks and lose the order.
  for (size_t i = 1; i < values.size(); ++i) {
    EXPECT_LT(numeric_key(values[i - 1], 6, 1), numeric_key(values[i], 6, 1))
        << values[i - 1] << " < " << values[i];
  }
  std::string error;
  auto e = KeyExpression::compile("ilosc", kFields, &error);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->key_length(), 10);
  EXPECT_EQ(e->decimals(), 3);
  // A bare numeric field is keyed at its own width and decimals, here 10 and 3 from ILOSC.
  EXPECT_EQ(e->key(field_value), numeric_key(-12.5_dec, 10, 3));
}

TEST(KeyExpression, DateKeys) {
  EXPECT_EQ(date_key(platform::julian_from_ymd(1999, 12, 31)), "19991231");
  // The empty date is eight blanks, as long as a real date key and sorting before every one,
  // because a blank is below any digit.
  EXPECT_EQ(date_key(0), "        ");
  EXPECT_LT(date_key(platform::julian_from_ymd(1999, 12, 31)),
            date_key(platform::julian_from_ymd(2000, 1, 1)));
}

TEST(KeyExpression, AnythingElseIsAnErrorNamingTheExpression) {
  const char* bad[] = {
      "SYSTEM('rm -rf /')",  // unknown function
      "mag+EVAL(x)",         // unknown function
      "&macro",              // macro substitution
      "nosuchfield",         // unknown field
      "mag+",                // incomplete
      "SUBSTR(mag)",         // too few arguments
      "mag+nrd",             // character + number
      "STR(nrd, nrd)",       // length not a literal
      "(((mag)",             // unbalanced
      "mag; nrd",            // two statements
      "{|| mag}",            // code block
      "'unterminated",
      "",
  };
  for (const char* text : bad) {
    std::string error;
    auto e = KeyExpression::compile(text, kFields, &error);
    EXPECT_FALSE(e) << text;
    // The message must quote the expression exactly as given; for the empty text that means a bare
    // pair of quotes.
    EXPECT_NE(error.find(std::string("\"") + text + "\""), std::string::npos) << error;
  }
  std::string error;
  EXPECT_FALSE(KeyExpression::compile(std::string(300, '('), kFields, &error));
  // 200 + 3 + 200 characters: balanced, but over the length limit, and that is the reason reported
  // even though the nesting is deep too.
  EXPECT_FALSE(KeyExpression::compile(std::string(200, '(') + "mag" + std::string(200, ')'),
                                      kFields, &error));
  EXPECT_NE(error.find("longer than 255"), std::string::npos);
  // At 123 characters this one is within the length limit, so the nesting limit is what refuses
  // it.
  EXPECT_FALSE(
      KeyExpression::compile(std::string(60, '(') + "mag" + std::string(60, ')'), kFields, &error));
  EXPECT_NE(error.find("nested too deeply"), std::string::npos);
}

}  // namespace
}  // namespace rd::tables

// The text rules of the article line: name stripping, article codes, prices, names, VAT groups
// and the layout, as tables of cases.
#include <gtest/gtest.h>

#include <string>

#include "platform/cp852.h"
#include "upload/article_code.h"
#include "upload/article_line.h"
#include "upload/name_stripping.h"
#include "upload_world.h"

using namespace rd::platform::decimal_literals;

namespace rd {
namespace {

TEST(NameStripping, FoldsNationalLettersOfBothCodePagesAndDropsTheRest) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      // Code page 852 letters, capitals and small ones, all become plain capitals.
      {cp852("ĄĆĘŁŃÓŚŹŻ"), "ACELNOSCZ"},
      {cp852("ąćęłńóśźż"), "ACELNOSZZ"},
      // Mazovia bytes that code page 852 has for other letters: ą Ą ć Ę ę ł ń Ń ó Ó ś Ś ź ż Ż.
      {"\x86\x8F\x8D\x90\x91\x92\xA4\xA5\xA2\xA3\x9E\x98\xA6\xA7\xA1", "CCCEELAAOOSSZZZ"},
      // Lower-case ASCII letters are dropped, not raised; capitals, digits and kept marks stay.
      {"Mleko 3,2% 1l", "M 3,2% 1"},
      {"A.,-+*();:/<>$%! 9", "A.,-+*();:/<>$%! 9"},
      // Other marks and bytes are dropped; trailing blanks of a fixed-width name stay.
      {"A_B#C\"D'E?F@G[H]I{J}K~L  ", "ABCDEFGHIJKL  "},
      {"\xB0\xDB\xFF\x01X", "X"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(strip_national_letters(c.in), c.out) << platform::utf8_from_cp852(c.in);
  }
}

TEST(NameStripping, DajPlKeepsNamesAsStoredAndIsLookedForAtEveryUse) {
  test::UploadWorld world;
  const std::string name = cp852("Żółta Łódź; ^x");
  EXPECT_EQ(USUN_PL_TARNIK(world.ctx.fs, name), "ZOL LOZ; ");
  world.fs().write_file("daj.pl", "");
  EXPECT_EQ(USUN_PL_TARNIK(world.ctx.fs, name), name);
  // The separators still leave the line: ";" and "^" go, all else stays.
  EXPECT_EQ(USUN_ZNAKI(name), cp852("Żółta Łódź x"));
  world.fs().remove("daj.pl");
  EXPECT_EQ(USUN_PL_TARNIK(world.ctx.fs, name), "ZOL LOZ; ");
}

TEST(ArticleCode, FromKod13AndIndeks) {
  struct Case {
    const char* raw;
    bool kod13;
    bool short_codes;
    const char* code;
  };
  const Case cases[] = {
      {"0000000000000", true, false, ""},  // zeros only
      {" 590123412345", true, false, ""},  // blank before the first digit
      {"       000000", true, false, ""},
      {"0005901      ", true, false, "5901"},  // leading zeros passed over, blank ends
      {"0005901A23456", true, false, "5901"},  // a letter ends the code the same way
      {"5900100200300", true, false, "5900100200300"},
      {"1020030000000", true, false, "1020030000000"},  // zeros after the first digit stay
      {"00012        ", false, false, "00012"},         // INDEKS keeps its leading zeros
      {"0012    ", false, false, "0012"},
      {"AB12    ", false, false, ""},
      {"12345678", false, false, "12345678"},
      // Short in-store codes: only seven digits beginning with 28.
      {"2812345      ", true, true, "12345"},
      {"0002812345   ", true, true, "12345"},  // the code read is still seven digits
      {"2812345      ", true, false, "2812345"},
      {"281234       ", true, true, "281234"},    // six digits: never shortened
      {"28123456     ", true, true, "28123456"},  // eight digits: never shortened
      {"2712345      ", true, true, "2712345"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(article_code(c.raw, {c.kod13, c.short_codes}), c.code)
        << "'" << c.raw << "' kod13=" << c.kod13 << " short=" << c.short_codes;
  }
}

TEST(ArticleCode, ShortCodesFollowTheCompanyNameAndFelusTxt) {
  test::UploadWorld world;
  struct Case {
    const char* company;
    bool felus_txt;
    bool short_codes;
  };
  const Case cases[] = {
      {"HURTOWNIA FELUS", false, true}, {"HURTOWNIA", false, false}, {"HURTOWNIA", true, true},
      {"FELUS SOKOLAN", false, false},  {"SOKOLAN", true, false},    {"", true, true},
  };
  for (const Case& c : cases) {
    if (c.felus_txt) {
      world.fs().write_file("felus.txt", "");
    } else {
      world.fs().remove("felus.txt");
    }
    EXPECT_EQ(short_in_store_codes(world.ctx.fs, c.company), c.short_codes)
        << c.company << " felus.txt=" << c.felus_txt;
  }
}

TEST(ArticleCode, CompanyNameIsBothPartsInUpperCase) {
  test::UploadWorld world;
  world.make_database({}, {}, {.company = "Hurtownia Ogolnospozywcza mira sp."});
  ASSERT_TRUE(INIT_DBF(world.ctx));
  EXPECT_EQ(test::rtrim(company_name(world.ctx.areas)), "HURTOWNIA OGOLNOSPOZYWCZA MIRA SP.");
  ZAMKNIECIE_ZB(world.ctx);
}

TEST(ArticleLine, Prices) {
  struct Case {
    platform::Decimal price;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {12.50_dec, "1250"},
      {0.01_dec, "1"},
      {1.005_dec, "101"},
      {1.004_dec, "100"},
      {-1.005_dec, "-101"},  // halves away from zero on the exact decimal, no lift
      {2.675_dec, "268"},
      {19.999_dec, "2000"},
      {0.004_dec, "0"},
      {99999999.99_dec, "9999999999"},
      {99999999.999_dec, std::nullopt},  // rounds to 100,000,000.00: eleven digits
      {100000000.00_dec, std::nullopt},
      {1e15_dec, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(price_in_hundredths(c.price), c.text) << c.price;
  }
  EXPECT_EQ(article_price(10, 12.5_dec), 12.5_dec);
  EXPECT_EQ(article_price(10, 0), 10);
  EXPECT_EQ(article_price(10, -1), 10);
  EXPECT_EQ(article_price(10, std::nullopt), 10);
}

TEST(ArticleLine, Names) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"MLEKO;2%", "MLEKO2%" + std::string(33, ' ')},
      {"A^B", "AB" + std::string(38, ' ')},
      {std::string(45, 'X'), std::string(40, 'X')},
      {"", std::string(40, ' ')},
      {"A\r\nB", "A  B" + std::string(36, ' ')},
      // Separators removed before the cut: 40 characters of name remain.
      {std::string(10, ';') + std::string(40, 'Y'), std::string(40, 'Y')},
  };
  for (const Case& c : cases) EXPECT_EQ(article_name(c.in), c.out) << c.in;
}

TEST(ArticleLine, VatGroupsInOrderWithZwAndMissingSettings) {
  VatGroups groups;
  groups.settings = {"23", " 8", " 5", " 0", "23", std::nullopt};
  struct Case {
    const char* podatek0;
    char letter;
    const char* department;
  };
  const Case cases[] = {
      {"23", 'A', "01"},  // equal to A and E: the first wins
      {" 8", 'B', "02"}, {" 5", 'C', "03"},
      {" 0", 'D', "04"}, {"ZW", 'Z', "07"},  // no setting names it
      {"17", 0, ""},     {"  ", 0, ""},
  };
  for (const Case& c : cases) {
    std::optional<VatGroup> g = vat_group(groups, c.podatek0);
    if (c.letter == 0) {
      EXPECT_FALSE(g) << c.podatek0;
    } else {
      ASSERT_TRUE(g) << c.podatek0;
      EXPECT_EQ(g->letter, c.letter) << c.podatek0;
      EXPECT_EQ(g->department, c.department) << c.podatek0;
    }
  }
  // An empty setting that is present matches every code; a missing one matches none.
  VatGroups empty_f;
  empty_f.settings[5] = "";
  EXPECT_EQ(vat_group(empty_f, "17")->letter, 'F');
  EXPECT_EQ(vat_group(VatGroups{}, "23"), std::nullopt);
  EXPECT_EQ(vat_group(VatGroups{}, "ZW")->letter, 'Z');
}

TEST(ArticleLine, MissingVatSettingsFromTheStoreMatchNothing) {
  tables::VariableStore settings;
  settings.set("J_PTUB", tables::Value::C(" 8"));
  settings.set("J_PTUC", tables::Value::N(5));  // not a text: no setting
  VatGroups groups = vat_groups_from_settings(settings);
  EXPECT_FALSE(groups.settings[0]);
  EXPECT_EQ(groups.settings[1], " 8");
  EXPECT_FALSE(groups.settings[2]);
  EXPECT_EQ(vat_group(groups, "23"), std::nullopt);
  EXPECT_EQ(vat_group(groups, " 8")->letter, 'B');
}

TEST(ArticleLine, LayoutHasFourteenFields) {
  VatGroups groups;
  groups.settings[1] = " 8";
  ArticleLine line = article_line({"5901234", "CHLEB;ZWYKLY", 3.5_dec, " 8"}, groups);
  ASSERT_EQ(line.status, ArticleLineStatus::Ok);
  EXPECT_EQ(line.text,
            "I#00;1;5901234;0;CHLEBZWYKLY" + std::string(29, ' ') + ";350;B;3;11100;02;00;;00;0;");
  // Fourteen fields and an empty fifteenth.
  int separators = 0;
  for (char c : line.text) separators += c == ';';
  EXPECT_EQ(separators, 14);
  // The longest line fits the ledger's 100 characters and never ends in a blank.
  ArticleLine longest =
      article_line({"1234567890123", std::string(40, 'N'), 99999999.99_dec, "ZW"}, groups);
  EXPECT_EQ(longest.text.size(), 97u);
  EXPECT_EQ(article_line({"1", "X", 1, "17"}, groups).status, ArticleLineStatus::NoVatGroup);
  EXPECT_EQ(article_line({"1", "X", 1000000000, " 8"}, groups).status,
            ArticleLineStatus::PriceTooLarge);
}

}  // namespace
}  // namespace rd

// The article build on small stock tables: what qualifies, the order, the ledger and the numbering.
#include "upload/article_build.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/message_window.h"
#include "exchange/exchange_files.h"
#include "support/decimal_of.h"
#include "upload_world.h"

using namespace rd::platform::decimal_literals;

namespace rd {
namespace {

using test::LedgerRow;
using test::RegisterRow;
using test::StockRow;
using Codes = std::vector<std::string>;

// Four blanks in the last field mean no choice of warehouses. Neither description holds "5471", so
// both registers get the short sort order.
const RegisterRow kRegister01{"01", "Stoisko 1", 1, "    "};
const RegisterRow kRegister02{"02", "Stoisko 2", 2, "    "};

// The fields not set here keep the StockRow defaults, with which an article qualifies; a test then
// spoils or changes one field at a time. INDEKS is the first eight characters of the code.
StockRow article(const std::string& kod13, const std::string& nazwa, double price = 2.5) {
  StockRow r;
  r.kod13 = kod13;
  r.indeks = kod13.substr(0, 8);
  r.nazwa = nazwa;
  r.cena2 = test::decimal_of(price);
  return r;
}

// One build for `reg` over a fresh opening of the database; the tables closed afterwards.
bool build(test::UploadWorld& world, const RegisterRow& reg) {
  world.open_for(reg);
  // The build's kept data belongs to `world`, not to the open tables, so it outlasts the closing
  // below and a second build in the same test meets whatever the first one kept.
  bool result = TWORZ_U(world.ctx, world.link.upload.article_build);
  ZAMKNIECIE_ZB(world.ctx);
  return result;
}

TEST(ArticleBuild, NothingQualifyingGivesTheTwelveByteFileAndNoSend) {
  test::UploadWorld world;
  // The zero price is the only thing that disqualifies this row.
  StockRow no_price = article("5900000000001", "CHLEB", 0);
  world.make_database({no_price}, {kRegister01});
  EXPECT_TRUE(build(world, kRegister01));
  // Ten characters and CR LF make the twelve bytes. A build with nothing to send still succeeds
  // and writes this line alone, and upload_file_worth_sending tells it from a real list.
  EXPECT_EQ(world.file("data_in.txt"), "S;I;1; ; ;\r\n");
  EXPECT_FALSE(upload_file_worth_sending(world.ctx.fs));
  // Both tables of this system exist afterwards, the rejected-articles one empty.
  EXPECT_TRUE(world.fs().exists("as5471.dbf"));
  EXPECT_TRUE(world.fs().exists("as3x.dbf"));
  EXPECT_TRUE(world.read_article_table("AS3X").empty());
}

TEST(ArticleBuild, MissingLedgerIsCreatedAndEveryQualifyingArticleWrittenAndNumbered) {
  test::UploadWorld world;
  // The rows are given out of name order, so the expected codes below also prove the sorting:
  // ANANAS, BULKA, CUKIER.
  world.make_database({article("5900000000003", "CUKIER", 3.2), article("0000000000042", "ANANAS"),
                       article("5900000000001", "BULKA", 0.45)},
                      {kRegister01});
  ASSERT_FALSE(world.fs().exists("as5471.dbf"));
  EXPECT_TRUE(build(world, kRegister01));
  const std::vector<std::string> lines = world.upload_lines();
  ASSERT_EQ(lines.size(), 3u);
  // The code loses its leading zeros (0000000000042 becomes 42), the name is padded to 40
  // characters (6 + 34) and the price 2.50 is written in hundredths as 250.
  EXPECT_EQ(lines[0], "I#00;1;42;0;ANANAS" + std::string(34, ' ') + ";250;A;3;11100;01;00;;00;0;");
  EXPECT_EQ(world.upload_codes(), (Codes{"42", "5900000000001", "5900000000003"}));
  EXPECT_TRUE(upload_file_worth_sending(world.ctx.fs));
  // One ledger row per article, LICZNIK = its line number - 1, TEKST the line padded to 100.
  std::vector<LedgerRow> ledger = world.read_article_table("AS5471");
  ASSERT_EQ(ledger.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(ledger[i].pkasa, "01");
    // The first line's row holds 1, the second 2, the third 3; the ledger rows stand in the order
    // of the lines.
    EXPECT_EQ(ledger[i].licznik, static_cast<int>(i) + 1);
    EXPECT_EQ(ledger[i].tekst.size(), 100u);
    // Trimming cannot eat part of the line itself, since a line ends with a semicolon.
    EXPECT_EQ(test::rtrim(ledger[i].tekst), lines[i]);
  }
  EXPECT_EQ(ledger[0].kod13, "0000000000042");  // the raw code, not the derived one
}

TEST(ArticleBuild, SkipRules) {
  // Every row but the first fails one test.
  std::vector<StockRow> rows;
  // Each row starts as one that qualifies and gets a single change before it is stored, so its
  // absence from the upload can be put down to that change.
  auto add = [&](const std::string& code, auto change) {
    StockRow r = article(code, "TOWAR " + code);
    change(r);
    rows.push_back(r);
  };
  add("1000000000001", [](StockRow&) {});                        // sent
  add("1000000000002", [](StockRow& r) { r.cena2 = -1; });       // no price
  add("1000000000003", [](StockRow& r) { r.mag = "0"; });        // warehouse 0
  add("1000000000004", [](StockRow& r) { r.mag = "K"; });        // J_MAG_K
  add("1000000000005", [](StockRow& r) { r.mag = "U"; });        // J_MAG_U
  add("1000000000006", [](StockRow& r) { r.mag = " "; });        // blank warehouse
  add("1000000000007", [](StockRow& r) { r.nazwa = "chleb"; });  // name stripped to blank
  add("1000000000008", [](StockRow& r) { r.podatek0 = "24"; });  // VAT above 23
  add("0000000000000", [](StockRow& r) { r.nazwa = "ZERO"; });   // code value 0
  add("             ", [](StockRow& r) { r.nazwa = "PUSTY"; });  // no code
  // Unlike 24 above, 17 is within the upper limit of 23 and fails only later, when no group has
  // that rate.
  add("1000000000011", [](StockRow& r) { r.podatek0 = "17"; });  // no VAT group
  add("1000000000012", [](StockRow& r) { r.ilosc = 0; });        // sent: no stock check
  test::UploadWorld world;
  world.make_database(rows, {kRegister01});
  EXPECT_TRUE(build(world, kRegister01));
  // The whole list is compared, so one check covers every skipped row. The names hold the codes,
  // which puts the two sent in this order.
  EXPECT_EQ(world.upload_codes(), (Codes{"1000000000001", "1000000000012"}));
}

// The same two rows are built under two company names in separate worlds. Zero stock matters only
// for the name holding MIRA; the other company sends both articles.
TEST(ArticleBuild, OnlyMiraSkipsArticlesWithoutStock) {
  for (const std::string company : {"HURTOWNIA", "PHU MIRA"}) {
    test::UploadWorld world;
    StockRow none = article("2000000000001", "BEZ TOWARU");
    none.ilosc = 0;
    StockRow some = article("2000000000002", "JEST TOWAR");
    world.make_database({none, some}, {kRegister01}, {.company = company});
    EXPECT_TRUE(build(world, kRegister01));
    Codes expected =
        company == "PHU MIRA" ? Codes{"2000000000002"} : Codes{"2000000000001", "2000000000002"};
    EXPECT_EQ(world.upload_codes(), expected) << company;
  }
}

TEST(ArticleBuild, BlankPmagServesEveryWarehouseButZeroAndPmagChoosesWarehouses) {
  std::vector<StockRow> rows;
  const char* mags[] = {"0", "1", "2", "Z"};
  for (int i = 0; i < 4; ++i) {
    // The loop number ends the code, so 3000000000010 is in warehouse 0 and 3000000000013 in Z.
    StockRow r = article("300000000001" + std::to_string(i), std::string("TOWAR ") + mags[i]);
    r.mag = mags[i];
    rows.push_back(r);
  }
  test::UploadWorld world;
  // The warehouse stands in the second place of the field, after a blank, and must still be found.
  RegisterRow only_2{"02", "Stoisko 2", 2, " 2  "};
  world.make_database(rows, {kRegister01, only_2});
  EXPECT_TRUE(build(world, kRegister01));
  EXPECT_EQ(world.upload_codes(), (Codes{"3000000000011", "3000000000012", "3000000000013"}));
  EXPECT_TRUE(build(world, only_2));
  // The article went to register 01 just before and is sent again here, because ledger rows belong
  // to one register each.
  EXPECT_EQ(world.upload_codes(), (Codes{"3000000000012"}));
}

TEST(ArticleBuild, SameCodeNeighboursAndLeadingPartsAreSentOnce) {
  test::UploadWorld world;
  // Sorted by name: A (123), B (123: same code), C (12: a leading part of 123), D (1234).
  world.make_database({article("123          ", "A"), article("123          ", "B"),
                       article("12           ", "C"), article("1234         ", "D")},
                      {kRegister01});
  EXPECT_TRUE(build(world, kRegister01));
  // The comparison works one way: 12 after 123 is dropped as its leading part, but 1234 is longer
  // than the codes before it and is sent.
  EXPECT_EQ(world.upload_codes(), (Codes{"123", "1234"}));
  // The name shows that the first of the two equal codes, A, is the one written.
  EXPECT_EQ(world.upload_lines()[0].substr(0, 17), "I#00;1;123;0;A   ");
}

// Only neighbours in the sort order are compared, so B between them lets both rows of the code
// through. They share one ledger row, and each rewrites it with its own text. The second build
// therefore finds C's text, sends A as changed, then sends C as changed again, while B stays
// quiet; the same would repeat at every build.
TEST(ArticleBuild, SameCodeApartInSortOrderIsWrittenEveryTimeAndTheLedgerKeepsOneRow) {
  test::UploadWorld world;
  world.make_database({article("1110000000001", "A FIRST NAME"), article("2220000000001", "B"),
                       article("1110000000001", "C SECOND NAME")},
                      {kRegister01});
  for (int build_number = 0; build_number < 2; ++build_number) {
    EXPECT_TRUE(build(world, kRegister01));
    const Codes expected = build_number == 0
                               ? Codes{"1110000000001", "2220000000001", "1110000000001"}
                               : Codes{"1110000000001", "1110000000001"};
    EXPECT_EQ(world.upload_codes(), expected);
    std::vector<LedgerRow> ledger = world.read_article_table("AS5471");
    ASSERT_EQ(ledger.size(), 2u);
    // C comes last in the name order, so its text is the one left in the shared row after either
    // build.
    EXPECT_NE(ledger[0].tekst.find("C SECOND NAME"), std::string::npos);
  }
}

TEST(ArticleBuild, RowWithoutVatGroupStillBecomesThePreviousCode) {
  test::UploadWorld world;
  StockRow no_group = article("555          ", "A NO GROUP");
  no_group.podatek0 = "17";
  StockRow above = article("555          ", "B ABOVE 23");
  above.podatek0 = "99";
  // Sorted: A (no group: becomes previous), B (VAT 99: skipped before, does not), C (same code
  // as A: skipped), D (code 556: sent).
  world.make_database(
      {no_group, article("555          ", "C SAME"), above, article("556          ", "D OTHER")},
      {kRegister01});
  EXPECT_TRUE(build(world, kRegister01));
  // Had A not become the previous code, C SAME would go out as 555. The previous code is thus set
  // before the VAT group is looked up, but after the test for rates above 23.
  EXPECT_EQ(world.upload_codes(), (Codes{"556"}));
}

// "TOWAR DLUGA NAZWA" is exactly 17 characters, so the names differ only past the part the short
// order looks at. There the warehouse puts Z before B; with the whole name compared, B comes
// first.
TEST(ArticleBuild, WholeNameOrderWhen5471IsInTheDescription) {
  // Names equal in their first 17 characters; warehouse decides the short order.
  StockRow z = article("4000000000001", "TOWAR DLUGA NAZWA Z");
  StockRow b = article("4000000000002", "TOWAR DLUGA NAZWA B");
  b.mag = "2";
  test::UploadWorld world;
  RegisterRow r5471{"02", "RD-5471 sklep", 2, "    "};
  world.make_database({z, b}, {kRegister01, r5471});
  EXPECT_TRUE(build(world, kRegister01));
  EXPECT_EQ(world.upload_codes(), (Codes{"4000000000001", "4000000000002"}));
  EXPECT_TRUE(build(world, r5471));
  EXPECT_EQ(world.upload_codes(), (Codes{"4000000000002", "4000000000001"}));
}

TEST(ArticleBuild, SecondBuildSendsNothingAndAChangedPriceSendsExactlyThatArticle) {
  test::UploadWorld world;
  world.make_database(
      {article("5000000000001", "A"), article("5000000000002", "B"), article("5000000000003", "C")},
      {kRegister01, kRegister02});
  EXPECT_TRUE(build(world, kRegister01));
  EXPECT_EQ(world.upload_lines().size(), 3u);
  EXPECT_TRUE(build(world, kRegister01));
  // Every line equals the text kept in the ledger, so nothing is left to send.
  EXPECT_EQ(world.file("data_in.txt"), "S;I;1; ; ;\r\n");

  // Another register has its own rows.
  EXPECT_TRUE(build(world, kRegister02));
  EXPECT_EQ(world.upload_lines().size(), 3u);

  {
    // The build's tables are closed by now, and this one closes at the end of the block, before
    // the next build opens the database.
    auto stock = tables::open_table(world.env, "24\\05\\as", "as", false);
    ASSERT_TRUE(stock);
    // Record 2 is the second row given to make_database, code 5000000000002.
    stock->go_to(2);
    ASSERT_TRUE(stock->lock_record());
    stock->replace("CENA2", tables::Value::N(7.99_dec));
    stock->unlock();
  }
  EXPECT_TRUE(build(world, kRegister01));
  ASSERT_EQ(world.upload_lines().size(), 1u);
  EXPECT_EQ(world.upload_codes(), (Codes{"5000000000002"}));
  EXPECT_NE(world.upload_lines()[0].find(";799;"), std::string::npos);
  // The rewritten row carries line number 1; every other row 0; still one row per article.
  std::vector<LedgerRow> ledger = world.read_article_table("AS5471");
  // Three articles for each of two registers: the changed one is rewritten in place, not added.
  ASSERT_EQ(ledger.size(), 6u);
  for (const LedgerRow& row : ledger) {
    bool changed = row.pkasa == "01" && row.kod13 == "5000000000002";
    // The line numbers of earlier builds are cleared for register 02 as well, although this build
    // was for register 01.
    EXPECT_EQ(row.licznik, changed ? 1 : 0) << row.pkasa << " " << row.kod13;
  }
}

TEST(ArticleBuild, StockWithoutKod13UsesIndeks) {
  test::UploadWorld world;
  StockRow r;
  r.indeks = "0012    ";
  r.nazwa = "INDEKS";
  world.make_database({r}, {kRegister01}, {.kod13 = false, .cena3 = false});
  EXPECT_TRUE(build(world, kRegister01));
  // The short code keeps its leading zeros, where the 13-digit 0000000000042 was cut to 42. The
  // ledger keeps it padded with blanks to the 13 characters of KOD13.
  EXPECT_EQ(world.upload_codes(), (Codes{"0012"}));
  std::vector<LedgerRow> ledger = world.read_article_table("AS5471");
  ASSERT_EQ(ledger.size(), 1u);
  EXPECT_EQ(ledger[0].kod13, "0012         ");
}

TEST(ArticleBuild, Cena3BeforeCena2) {
  test::UploadWorld world;
  StockRow r = article("6000000000001", "CENA3", 10);
  r.cena3 = 12.345_dec;
  world.make_database({r}, {kRegister01});
  EXPECT_TRUE(build(world, kRegister01));
  // A CENA3 above zero wins over CENA2, which would give 1000; 12.345 is rounded up to 12.35 and
  // written as 1235.
  EXPECT_NE(world.upload_lines().at(0).find(";1235;"), std::string::npos);
}

TEST(ArticleBuild, MissingVatSettingMatchesNoArticle) {
  test::UploadWorld world;
  world.make_database({article("7000000000001", "VAT 23"),
                       [] {
                         StockRow r = article("7000000000002", "ZWOLNIONY");
                         r.podatek0 = "ZW";
                         return r;
                       }()},
                      {kRegister01});
  // The whole store is replaced, so rate 23 has no setting to match and its article is left out.
  // ZW needs none: it gets group Z even with J_PTUZ absent.
  tables::VariableStore settings;  // no J_PTUA .. J_PTUF at all
  settings.set("J_MAG_K", tables::Value::C("K"));
  settings.set("J_MAG_U", tables::Value::C("U "));
  world.ctx.settings = settings;
  EXPECT_TRUE(build(world, kRegister01));
  EXPECT_EQ(world.upload_codes(), (Codes{"7000000000002"}));
  EXPECT_NE(world.upload_lines().at(0).find(";Z;3;11100;07;"), std::string::npos);
}

TEST(ArticleBuild, PriceTooLargeIsNotSentAndLoggedOnce) {
  test::UploadWorld world;
  StockRow dear = article("8000000000001", "ZLOTO", 100000000.00);
  world.make_database({dear, article("8000000000002", "SREBRO")}, {kRegister01});
  EXPECT_TRUE(build(world, kRegister01));
  // One refused article does not stop the build; the rest of the list is still written.
  EXPECT_EQ(world.upload_codes(), (Codes{"8000000000002"}));
  const std::string log = world.file("5471erro.txt");
  EXPECT_NE(log.find("\r\nNie wyslano 10:00 15.05\r\nKasa 01 - cena za duza: 8000000000001 "
                     "ZLOTO 100000000.00\r\n"),
            std::string::npos)
      << log;
  // The next build neither sends it nor repeats the complaint.
  EXPECT_TRUE(build(world, kRegister01));
  // SREBRO is unchanged since the first build and ZLOTO is still refused, so the list is empty.
  // Comparing the whole log shows that nothing was added to it.
  EXPECT_EQ(world.file("data_in.txt"), "S;I;1; ; ;\r\n");
  EXPECT_EQ(world.file("5471erro.txt"), log);
}

TEST(ArticleBuild, EscAsTheLastKeySendsNothingAndTouchesNothing) {
  test::UploadWorld world;
  world.make_database({article("9000000000001", "A")}, {kRegister01});
  // This earlier content is a witness: a build that got as far as writing would replace it.
  world.fs().write_file("data_in.txt", "S;U;2; ; ;\r\n");
  world.keyboard.set_lastkey(27);
  EXPECT_FALSE(build(world, kRegister01));
  EXPECT_EQ(world.file("data_in.txt"), "S;U;2; ; ;\r\n");
  // Neither table exists, so the build gave up before creating them.
  EXPECT_FALSE(world.fs().exists("as5471.dbf"));
  EXPECT_FALSE(world.fs().exists("as3x.dbf"));
}

TEST(ArticleBuild, TableHeldByAnotherStationGivesUpWithItsMessage) {
  for (const std::string held : {"as3x", "as5471"}) {
    test::UploadWorld world;
    world.make_database({article("9100000000001", "A")}, {kRegister01});
    // Both tables must exist beforehand, so that one can be held while the other is free.
    world.make_article_table("AS3X", {});
    world.make_article_table("AS5471", {});
    world.fs().write_file("data_in.txt", "S;U;2; ; ;\r\n");
    // `other` lives to the end of the loop body and so keeps the table held during the build.
    auto other = tables::open_table(world.env, held, "other", true);
    ASSERT_TRUE(other);
    // The steps of build() are written out here because the selected area has to be checked before
    // the tables are closed.
    world.open_for(kRegister01);
    // The message window shows and then the screen comes back; watch it through the wait.
    std::string shown;
    // Row 17 of the screen is gathered at each wait, as the message is gone once the build
    // returns.
    world.keys.on_wait = [&](double) { shown += world.screen.text(17) + "|"; };
    EXPECT_FALSE(TWORZ_U(world.ctx, world.link.upload.article_build)) << held;
    EXPECT_NE(shown.find("PROBLEMY Z " + held + ".dbf"), std::string::npos) << shown;
    // After giving up, the build leaves the stock table selected, as its caller had it.
    EXPECT_EQ(world.ctx.areas.selected(), kAreaAs);
    ZAMKNIECIE_ZB(world.ctx);
    EXPECT_EQ(world.file("data_in.txt"), "S;U;2; ; ;\r\n");
  }
}

TEST(ArticleBuild, LedgerWithoutPkasaIsReplacedByAnEmptyOne) {
  test::UploadWorld world;
  world.make_database({article("9200000000001", "A")}, {kRegister01});
  // The two integers only make two rows; each gets the code X in a table with KOD13 as its single
  // field.
  world.make_table<int>("as5471", {{"KOD13", 'C', 13, 0}}, std::vector<int>{1, 2},
                        [](tables::Table& t, int) { t.replace("KOD13", tables::Value::C("X")); });
  EXPECT_TRUE(build(world, kRegister01));
  std::vector<LedgerRow> ledger = world.read_article_table("AS5471");
  // One row, not three: the old rows are dropped with the old table, and the article is entered as
  // new.
  ASSERT_EQ(ledger.size(), 1u);
  EXPECT_EQ(ledger[0].kod13, "9200000000001");
}

}  // namespace
}  // namespace rd

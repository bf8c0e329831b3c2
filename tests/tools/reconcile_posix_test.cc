// rd5471-dbcheck reconcile, run as a shop runs it at the end of a day, over small archives and
// tables: each case a few readouts, the documents the program wrote for them, and what it named
// in the error log.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "exchange/exchange_fixture.h"
#include "platform/clock.h"
#include "platform/cp852.h"
#include "support/decimal_of.h"
#include "wholesale/mini_database.h"

namespace rd::test {
namespace {

using tables::Value;
namespace fs = std::filesystem;

struct DocLine {
  const char* indeks;
  double quantity, value;
};

struct Doc {
  const char* period;  // "26\\12"
  int number;
  int date[3];                       // DATA
  const char* register_description;  // NODB is made from it and its port
  int port;
  std::vector<DocLine> lines;
  const char* posted_time = "10:00:05";  // R_CZAS
  int posted_day[3] = {0, 0, 0};         // R_DATA; the day of `date` when 0
};

struct Shop {
  const char* bmr = "12/26";
  bool optional_fields = true;  // KOD13 in the stock, R_DATA and R_CZAS in the headers
  std::vector<std::pair<std::string, std::string>> archive;  // file under robrd/arch, bytes
  std::vector<Doc> documents;
  std::string error_log;
  std::vector<std::pair<std::string, std::string>> other_files;
  // Register rows after 01 "Stoisko 1" port 1, 02 "Stoisko 2" port 2, 03 undescribed port 3.
  std::vector<std::tuple<const char*, const char*, int>> more_registers;
};

// Articles of every period: index, KOD13.
constexpr std::pair<const char*, const char*> kArticles[] = {
    {"A1", "5901234123457"}, {"B2", "5900000000002"}, {"C3", "2812345"}, {"D4", "0000590123456"}};

// A sales line of article `indeks` as the register writes it, under the code it was sent: KOD13
// without its leading zeros, a "28" code as its last five digits.
std::string sale(const Shop& shop, const char* indeks, int hundredths, int thousandths,
                 const char* time) {
  std::string code = indeks;
  for (auto [i, kod] : kArticles) {
    if (code != i || !shop.optional_fields) continue;
    code = std::string(kod).substr(std::string(kod).find_first_not_of('0'));
    if (code.size() == 7 && code.substr(0, 2) == "28") code = code.substr(2);
  }
  return "S#" + code + ";TOWAR;" + std::to_string(hundredths) + ";" + std::to_string(thousandths) +
         ";B;" + time + ";";
}

std::string named(const std::string& line, const char* stamp = "10:00 15.12") {
  return std::string("\r\nNie odebrano ") + stamp + "\r\n" + line + "\r\n";
}

// A kept sales file of register 01 (robrd/odl) holding `lines` of the archive file `archive`, as
// the program writes it while the document counter is held.
std::pair<std::string, std::string> kept(const std::string& name, const std::string& archive,
                                         const std::vector<std::string>& lines) {
  std::string text =
      "RD5471ODL\t1\r\nKASA\t01\r\nOKRES\t26\\12\r\nDATA\t2461390\r\nDZIEN\t2461390\r\n"
      "OD\t2461390 36000.000\r\nARCH\trobrd\\arch\\" +
      archive + "\r\n";
  for (const std::string& line : lines) text += "S\t" + line + "\r\n";
  return {"robrd/odl/" + name, text};
}

void make_period(Context& ctx, const Shop& shop, const std::string& period) {
  ctx.fs.make_directory(period.substr(0, 2));
  ctx.fs.make_directory(period);
  std::string as_spec = period + "\\as,MAG,C,1,0,INDEKS,C,8,0,NAZWA,C,30,0";
  if (shop.optional_fields) as_spec += ",KOD13,C,13,0";
  std::vector<std::vector<std::pair<std::string, Value>>> stock;
  for (auto [indeks, kod] : kArticles) {
    stock.push_back({{"MAG", Value::C("1")}, {"INDEKS", Value::C(indeks)}});
    if (shop.optional_fields) stock.back().push_back({"KOD13", Value::C(kod)});
  }
  make_table(ctx, as_spec, stock, {});
  std::string dowod_spec =
      period + "\\dowod,RD,C,3,0,NRD,C,8,0,DATA,D,8,0,NODB,C,40,0,KWOTA,N,12,2";
  if (shop.optional_fields) dowod_spec += ",R_DATA,D,8,0,R_CZAS,C,8,0";
  std::vector<std::vector<std::pair<std::string, Value>>> headers, lines;
  for (const Doc& d : shop.documents) {
    if (period != d.period) continue;
    char nrd[16], port[8];
    std::snprintf(nrd, sizeof nrd, "%8d", d.number);
    std::snprintf(port, sizeof port, "%2d", d.port);
    const int64_t date = platform::julian_from_ymd(d.date[0], d.date[1], d.date[2]);
    headers.push_back({{"RD", Value::C("SD ")},
                       {"NRD", Value::C(nrd)},
                       {"DATA", Value::D(date)},
                       {"NODB", Value::C(std::string(d.register_description) + " Port:" + port)}});
    if (shop.optional_fields) {
      const int64_t posted =
          d.posted_day[0] == 0
              ? date
              : platform::julian_from_ymd(d.posted_day[0], d.posted_day[1], d.posted_day[2]);
      headers.back().push_back({"R_DATA", Value::D(posted)});
      headers.back().push_back({"R_CZAS", Value::C(d.posted_time)});
    }
    int lp = 0;
    for (const DocLine& l : d.lines) {
      char lp_text[16];
      std::snprintf(lp_text, sizeof lp_text, "%3d", ++lp);
      lines.push_back({{"RD", Value::C("SD ")},
                       {"NRD", Value::C(nrd)},
                       {"LP", Value::C(lp_text)},
                       {"MAG", Value::C("1")},
                       {"INDEKS", Value::C(l.indeks)},
                       {"ILOSC", Value::N(test::decimal_of(l.quantity))},
                       {"WARTOSC", Value::N(test::decimal_of(l.value))},
                       {"DATA", Value::D(date)}});
    }
  }
  make_table(ctx, dowod_spec, headers, {});
  make_table(ctx,
             period + "\\dow,RD,C,3,0,NRD,C,8,0,DATA,D,8,0,LP,C,3,0,MAG,C,1,0,INDEKS,C,8,0," +
                 "ILOSC,N,15,3,WARTOSC,N,14,2",
             lines, {});
}

class Reconcile : public ::testing::Test {
 protected:
  void build(const Shop& shop) {
    make_table(w.ctx, "firma,NODB,C,30,0,NODB1,C,30,0,BMR,C,5,0",
               {{{"NODB", Value::C("Hurtownia")}, {"BMR", Value::C(shop.bmr)}}}, {});
    std::vector<std::vector<std::pair<std::string, Value>>> registers = {
        {{"PKASA", Value::C("01")}, {"POPIS", Value::C("Stoisko 1")}, {"PPORT", Value::N(1)}},
        {{"PKASA", Value::C("02")}, {"POPIS", Value::C("Stoisko 2")}, {"PPORT", Value::N(2)}},
        {{"PKASA", Value::C("03")}, {"POPIS", Value::C("")}, {"PPORT", Value::N(3)}}};
    for (auto [number, description, port] : shop.more_registers) {
      registers.push_back({{"PKASA", Value::C(number)},
                           {"POPIS", Value::C(description)},
                           {"PPORT", Value::N(port)}});
    }
    make_table(w.ctx, kRegisterTableSpec, registers, {});
    std::vector<std::string> periods;
    for (const Doc& d : shop.documents) {
      if (std::find(periods.begin(), periods.end(), d.period) == periods.end()) {
        periods.push_back(d.period);
      }
    }
    for (const std::string& p : periods) make_period(w.ctx, shop, p);
    for (const auto& [name, bytes] : shop.archive) {
      fs::create_directories(fs::path("robrd/arch/" + name).parent_path());
      spit("robrd/arch/" + name, bytes);
    }
    if (!shop.error_log.empty()) spit("5471erro.txt", shop.error_log);
    for (const auto& [name, bytes] : shop.other_files) {
      fs::create_directories(fs::path(name).parent_path().empty() ? fs::path(".")
                                                                  : fs::path(name).parent_path());
      spit(name, bytes);
    }
  }
  // Runs the tool; its exit code, with standard output in out.txt.
  int tool(const std::string& args) {
    std::string cmd =
        built_program("rd5471-dbcheck") + " reconcile " + args + " >out.txt 2>err.txt";
    int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  ExchangeWorld w;
};

// Each case: the shop, the exit code, and lines the report must hold.
struct Case {
  const char* what;
  Shop shop;
  int exit_code;
  std::vector<std::string> report;
};

std::vector<Case> cases() {
  std::vector<Case> out;
  Shop s;
  const std::string a = sale(s, "A1", 500, 2000, "10:00:01");
  const std::string b = sale(s, "B2", 120, 1000, "10:00:02");
  const std::string c = sale(s, "A1", 250, 1000, "10:00:03");
  // The sales as the report shows them.
  const std::string sa = "kod 5901234123457  TOWAR  ilość 2.000  wartość 5.00",
                    sb = "kod 5900000000002  TOWAR  ilość 1.000  wartość 1.20",
                    sc = "kod 5901234123457  TOWAR  ilość 1.000  wartość 2.50";
  const std::string file = "  robrd/arch/2026-12-15/01-100000.txt";
  const Doc posted_ab = {"26\\12",    7, {2026, 12, 15},
                         "Stoisko 1", 1, {{"A1", 2, 5.00}, {"B2", 1, 1.20}}};

  s.archive = {{"2026-12-15/01-100000.txt", a + "\r\n" + b + "\r\n"}};
  s.documents = {posted_ab};
  out.push_back(
      {"all posted",
       s,
       0,
       {"kasa 01  2026-12-15  odczytano 2  wgrano 2  czeka na program 0  do wpisania ręcznie 0",
        "razem: odczytów 1, odczytano 2, wgrano 2, czeka na program 0, do wpisania "
        "ręcznie 0, nigdzie 0, w obu 0, dwa razy 0",
        "wynik: wszystkie sprzedaże wgrane do dowodów"}});

  s.archive = {{"2026-12-15/01-100000.txt", a + "\r\n" + b + "\r\n" + c + "\r\n"}};
  s.error_log = "\r\nNie dodano do sum dowodu SD 7 10:00 15.12\r\n" + a + "\r\n" + named(c);
  out.push_back(
      {"one line only in the error log: to be entered by hand",
       s,
       1,
       {"kasa 01  2026-12-15  odczytano 3  wgrano 2  czeka na program 0  do wpisania ręcznie 1",
        "  do wpisania     kasa 01  10:00:00  " + sc + "  (5471erro.txt)",
        "wynik: nie wszystko wgrane - do wpisania ręcznie 1, czeka na program 0"}});

  s.error_log.clear();
  out.push_back(
      {"one line in neither",
       s,
       1,
       {"kasa 01  2026-12-15  odczytano 3  wgrano 2  czeka na program 0  do wpisania ręcznie 0",
        "  NIGDZIE         kasa 01  10:00:00  " + sc + file,
        "razem: odczytów 1, odczytano 3, wgrano 2, czeka na program 0, do wpisania "
        "ręcznie 0, nigdzie 1, w obu 0, dwa razy 0",
        "wynik: BŁĘDY - nie każda sprzedaż jest rozliczona dokładnie raz (wyżej)"}});

  s.error_log = named(c);
  s.documents = {posted_ab};
  s.documents[0].lines.push_back({"A1", 1, 2.50});
  out.push_back(
      {"one line in a document and in the error log",
       s,
       1,
       {"  W OBU           kasa 01  10:00:00  " + sc + "  (SD 7 (26/12) i 5471erro.txt)" + file}});

  s.error_log.clear();
  s.archive = {{"2026-12-15/01-100000.txt", a + "\r\n" + b + "\r\n"}};
  s.documents = {posted_ab, posted_ab};
  s.documents[1].number = 8;
  s.documents[1].lines = {{"B2", 1, 1.20}};
  out.push_back(
      {"one line posted twice",
       s,
       1,
       {"  DWA RAZY        kasa 01  10:00:00  " + sb + "  (SD 7 (26/12) i SD 8 (26/12))" + file}});

  // A second document no readout took, holding a line the program also named.
  s.archive = {{"2026-12-15/01-100000.txt", a + "\r\n" + b + "\r\n" + c + "\r\n"}};
  s.documents[1].lines = {{"A1", 1, 2.50}};
  s.error_log = named(c);
  out.push_back(
      {"a line named and in a document no readout took",
       s,
       1,
       {"  W OBU           kasa 01  10:00:00  " + sc + "  (SD 8 (26/12) i 5471erro.txt)" + file}});

  s.archive = {{"2026-12-15/01-100000.txt", a + "\r\n" + b + "\r\n"}};
  s.error_log.clear();
  s.documents = {posted_ab};
  s.documents[0].lines.push_back({"C3", 1, 9.90});
  out.push_back({"a document line from no handed-over line",
                 s,
                 1,
                 {"BŁĄD: SD 7 (26/12) pozycja 3 (MAG 1 INDEKS C3) nie pochodzi z żadnego wiersza "
                  "odczytu robrd/arch/2026-12-15/01-100000.txt"}});

  s.documents = {posted_ab, posted_ab};
  s.documents[1].number = 9;
  s.documents[1].lines = {{"C3", 1, 9.90}};
  out.push_back(
      {"a document of the register's day that no readout holds",
       s,
       0,
       {"kasa 01  2026-12-15  odczytano 2  wgrano 2  czeka na program 0  do wpisania ręcznie 0",
        "uwaga: SD 9 (26/12) kasy 01: żaden odczyt w archiwum nie ma jego pozycji"}});

  // The driver wrote the same bytes again 20 s later; the program refused them into the log.
  s.archive = {{"2026-12-15/01-100000.txt", a + "\r\n" + b + "\r\n"},
               {"2026-12-15/01-100020.txt", a + "\r\n" + b + "\r\n"}};
  s.documents = {posted_ab};
  s.error_log = "\r\nKasa 01: plik jak SD 7 10:00 15.12\r\nnie wgrano\r\n" + named(a) + named(b);
  out.push_back(
      {"an identical rewrite refused",
       s,
       1,
       {"kasa 01  2026-12-15  odczytano 4  wgrano 2  czeka na program 0  do wpisania ręcznie 2"}});

  // The driver wrote the same bytes again 20 s later: the same sales made again, posted again.
  s.error_log.clear();
  s.documents = {posted_ab, posted_ab};
  s.documents[1].number = 8;
  s.documents[1].posted_time = "10:00:25";
  out.push_back(
      {"an identical rewrite posted",
       s,
       0,
       {"kasa 01  2026-12-15  odczytano 4  wgrano 4  czeka na program 0  do wpisania ręcznie 0"}});

  // The document counter held: the readout's sales wait in a kept file, no fault.
  s.archive = {{"2026-12-15/01-100000.txt", a + "\r\n" + b + "\r\n"}};
  s.documents.clear();
  s.error_log.clear();
  s.other_files = {kept("2026121510000000-1.sd", "2026-12-15\\01-100000.txt", {a, b}),
                   {"robrd/arch/2026-12-15/01-100000.odl", ""}};
  out.push_back(
      {"a readout waiting in a kept file",
       s,
       1,
       {"kasa 01  2026-12-15  odczytano 2  wgrano 0  czeka na program 2  do wpisania ręcznie 0",
        "  czeka           kasa 01  10:00:00  " + sa +
            "  (oczekuje: robrd/odl/2026121510000000-1.sd)",
        "wynik: nie wszystko wgrane - do wpisania ręcznie 0, czeka na program 2"}});
  s.error_log = named(b);
  out.push_back({"a line waiting and named",
                 s,
                 1,
                 {"  W OBU           kasa 01  10:00:00  " + sb +
                  "  (oczekuje: robrd/odl/2026121510000000-1.sd i 5471erro.txt)" + file}});
  s.error_log.clear();
  s.documents = {posted_ab};
  out.push_back({"a line waiting and posted",
                 s,
                 1,
                 {"BŁĄD: robrd/odl/2026121510000000-1.sd trzyma wiersz z "
                  "robrd/arch/2026-12-15/01-100000.txt, już wgrany lub zgłoszony: " +
                  a}});

  // Kept aside for two cycles, the second readout behind the first: both posted after the
  // register's next readout, in the order read.
  s.archive = {{"2026-12-15/01-100000.txt", a + "\r\n" + b + "\r\n"},
               {"2026-12-15/01-100020.txt", c + "\r\n"},
               {"2026-12-15/01-100040.txt", ""}};
  s.other_files = {{"robrd/arch/2026-12-15/01-100000.odl", ""},
                   {"robrd/arch/2026-12-15/01-100020.odl", ""}};
  s.documents = {posted_ab, {"26\\12", 8, {2026, 12, 15}, "Stoisko 1", 1, {{"A1", 1, 2.50}}}};
  s.documents[0].posted_time = "10:00:41";
  s.documents[1].posted_time = "10:00:42";
  out.push_back(
      {"kept readouts posted after the next readout",
       s,
       0,
       {"kasa 01  2026-12-15  odczytano 3  wgrano 3  czeka na program 0  do wpisania ręcznie 0"}});
  s.other_files.clear();  // without the notes such late documents are no readout's
  out.push_back(
      {"late documents without the notes",
       s,
       1,
       {"kasa 01  2026-12-15  odczytano 3  wgrano 0  czeka na program 0  do wpisania ręcznie 0"}});
  s.other_files.clear();
  s.documents.clear();

  // 2 January: the morning readout is posted while the wholesale program still works in
  // December (dated on its last day), the afternoon one after the switch to January.
  Shop y;
  y.bmr = "01/27";
  const std::string m1 = sale(y, "A1", 500, 2000, "09:00:01"),
                    m2 = sale(y, "B2", 120, 1000, "15:00:01");
  y.archive = {{"2027-01-02/02-090000.txt", m1 + "\r\n"},
               {"2027-01-02/02-150000.txt", m2 + "\r\n"}};
  y.documents = {{"26\\12", 40, {2026, 12, 31}, "Stoisko 2", 2, {{"A1", 2, 5.00}}},
                 {"27\\01", 1, {2027, 1, 2}, "Stoisko 2", 2, {{"B2", 1, 1.20}}}};
  y.documents[0].posted_time = "09:00:02";
  y.documents[1].posted_time = "15:00:03";
  y.documents[0].posted_day[0] = 2027;
  y.documents[0].posted_day[1] = 1;
  y.documents[0].posted_day[2] = 2;
  out.push_back(
      {"a day spanning two periods",
       y,
       0,
       {"kasa 02  2027-01-02  odczytano 2  wgrano 2  czeka na program 0  do wpisania ręcznie 0"}});
  y.documents[0].date[2] = 30;  // a December document of another day is not this readout's
  out.push_back(
      {"a day spanning two periods, wrong date",
       y,
       1,
       {"kasa 02  2027-01-02  odczytano 2  wgrano 1  czeka na program 0  do wpisania ręcznie 0"}});

  // No KOD13 (codes are the index), no R_DATA / R_CZAS: order and content decide. Two readouts of
  // the same article and value go to their documents in order; the weighed article's in-store
  // code is not used without KOD13.
  Shop n;
  n.optional_fields = false;
  const std::string n1 = sale(n, "A1", 500, 2000, "10:00:01"),
                    n2 = sale(n, "A1", 500, 2000, "10:00:21");
  const std::string n3 = sale(n, "C3", 990, 1500, "10:00:22");
  n.archive = {{"2026-12-15/01-100000.txt", n1 + "\r\n"},
               {"2026-12-15/01-100020.txt", n2 + "\r\n" + n3 + "\r\n"}};
  n.documents = {
      {"26\\12", 3, {2026, 12, 15}, "Stoisko 1", 1, {{"A1", 2, 5.00}}},
      {"26\\12", 4, {2026, 12, 15}, "Stoisko 1", 1, {{"A1", 2, 5.00}, {"C3", 1.5, 9.90}}}};
  out.push_back(
      {"documents without the optional fields",
       n,
       0,
       {"kasa 01  2026-12-15  odczytano 3  wgrano 3  czeka na program 0  do wpisania ręcznie 0"}});

  // A line too long to read whole is named by its beginning; a side copy names what could not
  // go into the error log; lines without the four fields are no sales.
  Shop l = s;
  const std::string long_line = a + std::string(800, 'x');
  l.archive = {{"2026-12-15/01-100000.txt", long_line + "\n" + b + "\r\n" + "no sale here\r\n"}};
  l.documents.clear();
  l.error_log = named(long_line.substr(0, 120));
  l.other_files = {{"robrd/sd01-100000.txt", b + "\r\n"}};
  out.push_back(
      {"named by its beginning and in a side copy",
       l,
       1,
       {"kasa 01  2026-12-15  odczytano 2  wgrano 0  czeka na program 0  do wpisania ręcznie 2"}});

  // A line with the first three ";" of a sale that cannot be read (its fields past character 122,
  // or no fourth ";") is handed over, and named; a line with two ";" is no sale. A sale under a
  // code sent without its leading zeros is posted under the article's whole KOD13.
  Shop u = s;
  const std::string past_122 =
      "S#A1;" + std::string(100, 'N') + ";500;" + std::string(20, ' ') + "2000;";
  const std::string no_fourth = "S#A1;TOWAR;500;2000", two = "S#A1;TOWAR;500";
  const std::string d = sale(u, "D4", 300, 1000, "10:00:04");
  u.archive = {{"2026-12-15/01-100000.txt",
                past_122 + "\r\n" + no_fourth + "\r\n" + two + "\r\n" + d + "\r\n"}};
  u.documents = {{"26\\12", 7, {2026, 12, 15}, "Stoisko 1", 1, {{"D4", 1, 3.00}}}};
  u.error_log =
      "\r\nWiersz nieczytelny 10:00 15.12\r\nbrak\r\n" + named(past_122) + named(no_fourth);
  out.push_back(
      {"unreadable lines named, a zero-stripped code posted",
       u,
       1,
       {"kasa 01  2026-12-15  odczytano 3  wgrano 1  czeka na program 0  do wpisania ręcznie 2"}});
  u.error_log = named(past_122);
  out.push_back(
      {"an unreadable line not named",
       u,
       1,
       {"kasa 01  2026-12-15  odczytano 3  wgrano 1  czeka na program 0  do wpisania ręcznie 1",
        "  NIGDZIE         kasa 01  10:00:00  wiersz: " + no_fourth + file}});
  // Sales the driver wrote before a stop, which the next start posts: waiting, not an all-clear,
  // whether the stop fell before their archive write or after it.
  Shop t;
  t.archive = {{"2026-12-15/01-100000.txt", a + "\r\n" + b + "\r\n"}};
  t.documents = {posted_ab};
  const std::pair<std::string, std::string> readout_journal = {
      "5471sd.jrn", "RD5471SD\t2\r\nKASA\t01\r\nODCZYT\t-1 -1 0000000000000000\r\n"};
  t.other_files = {readout_journal, {"data_out.txt", c + "\r\n"}};
  out.push_back({"a sales file left by a stop, not archived",
                 t,
                 1,
                 {"kasa 01  DATA_OUT.TXT, jeszcze nie w archiwum: czeka na start programu 1",
                  "  czeka na start  kasa 01  " + sc,
                  "wynik: nie wszystko wgrane - do wpisania ręcznie 0, czeka na program 1"}});
  t.archive.push_back({"2026-12-15/01-100020.txt", c + "\r\n"});
  out.push_back({"a sales file left by a stop, archived",
                 t,
                 1,
                 {"kasa 01  2026-12-15  odczytano 3  wgrano 2  czeka na program 1  do wpisania "
                  "ręcznie 0",
                  "  czeka na start  kasa 01  10:00:20  " + sc + "  (DATA_OUT.TXT)"}});
  t.other_files = {readout_journal};  // the driver wrote nothing: no sales wait
  t.archive.pop_back();
  out.push_back({"a readout journal without a sales file", t, 0, {}});

  // A named line shown as a person reads it: UTF-8, its article's Polish name, "/" in paths.
  Shop p;
  const std::string polish = "S#5900000000002;" + platform::cp852("GÓRA JAŁ") + ";120;1000;B;";
  p.archive = {{"2026-12-15/01-100000.txt", polish + "\r\n"}};
  p.error_log = named(polish);
  out.push_back({"a Polish article name to be entered by hand",
                 p,
                 1,
                 {"  do wpisania     kasa 01  10:00:00  kod 5900000000002  GÓRA JAŁ  ilość 1.000  "
                  "wartość 1.20  (5471erro.txt)"}});

  // Odd register rows: a second row of number 01 (not served) and a number the archive writes
  // "_x"; each readout still finds its documents, and the rows are named.
  Shop o = s;
  o.error_log.clear();
  o.other_files.clear();
  o.archive = {{"2026-12-15/01-100000.txt", a + "\r\n" + b + "\r\n"},
               {"2026-12-15/_x-110000.txt", c + "\r\n"}};
  o.documents = {posted_ab, {"26\\12", 8, {2026, 12, 15}, "Stoisko X", 4, {{"A1", 1, 2.50}}}};
  o.documents[1].posted_time = "11:00:05";
  o.more_registers = {{"01", "Stoisko 9", 9}, {"/x", "Stoisko X", 4}};
  out.push_back(
      {"a repeated and an odd register number",
       o,
       0,
       {"kasa 01  2026-12-15  odczytano 2  wgrano 2  czeka na program 0  do wpisania "
        "ręcznie 0",
        "kasa _x  2026-12-15  odczytano 1  wgrano 1  czeka na program 0  do wpisania "
        "ręcznie 0",
        "uwaga: rd5471.dbf, wiersz 4: kasa \"01\" powtarza numer wcześniejszego wiersza - "
        "program jej nie obsługuje, pominięta",
        "uwaga: rd5471.dbf, wiersz 5: kasa \"/x\" - numer z innymi znakami niż litery i "
        "cyfry, odczyty w archiwum pod \"_x\""}});

  // A readout the program could not keep: its day cannot be proven, whatever the rest shows.
  Shop g = o;
  g.more_registers.clear();
  g.archive.pop_back();
  g.documents.pop_back();
  g.other_files = {{"5471arch.brk", "2026-12-15 10:00:20 01\r\n2026-12-14 09:00:00 02\r\n"}};
  out.push_back({"a readout missing from the archive",
                 g,
                 1,
                 {"BŁĄD: kasa 01  2026-12-15: dzień nie do sprawdzenia - odczytu nie zapisano w "
                  "archiwum (5471arch.brk: 2026-12-15 10:00:20 01)",
                  "BŁĄD: kasa 02  2026-12-14: dzień nie do sprawdzenia - odczytu nie zapisano w "
                  "archiwum (5471arch.brk: 2026-12-14 09:00:00 02)"}});
  return out;
}

TEST_F(Reconcile, AccountsForEveryHandedOverLine) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    TempDir dir;  // each case in a fresh working directory
    build(c.shop);
    EXPECT_EQ(tool("."), c.exit_code) << slurp("out.txt") << slurp("err.txt");
    const std::string report = slurp("out.txt");
    for (const std::string& line : c.report) {
      EXPECT_NE(report.find(line + "\n"), std::string::npos) << line << "\nin:\n" << report;
    }
  }
}

TEST_F(Reconcile, ReadsOnlyTheDaysAndRegisterAsked) {
  Shop s;
  const std::string a = sale(s, "A1", 500, 2000, "10:00:01");
  s.archive = {{"2026-12-14/01-100000.txt", a + "\r\n"},  // never posted
               {"2026-12-15/02-100000.txt", a + "\r\n"},
               {"2026-12-15/01-100000.txt", a + "\r\n"}};
  s.documents = {{"26\\12", 7, {2026, 12, 15}, "Stoisko 1", 1, {{"A1", 2, 5.00}}}};
  build(s);
  EXPECT_EQ(tool(". --from 2026-12-15 --register 01"), 0) << slurp("out.txt");
  EXPECT_EQ(
      slurp("out.txt"),
      "kasa 01  2026-12-15  odczytano 1  wgrano 1  czeka na program 0  do wpisania ręcznie 0\n"
      "razem: odczytów 1, odczytano 1, wgrano 1, czeka na program 0, do wpisania ręcznie 0, "
      "nigdzie 0, w obu 0, dwa razy 0\n"
      "wynik: wszystkie sprzedaże wgrane do dowodów\n");
  EXPECT_EQ(tool(". --to 14.12.2026"), 1);
  EXPECT_EQ(tool(". --from 2026-12-15"), 1);  // register 02's line is in no document
}

TEST_F(Reconcile, AnUnreportedCutShortPostingIsNotAccountedYet) {
  Shop s;
  s.archive = {{"2026-12-15/01-100000.txt", sale(s, "A1", 500, 2000, "10:00:01") + "\r\n"}};
  s.documents = {{"26\\12", 7, {2026, 12, 15}, "Stoisko 1", 1, {{"A1", 2, 5.00}}}};
  s.other_files = {{"5471sd.jrn", "RD5471SD\t1\r\nKASA\t01\r\nOKRES\t26\\12\r\n"}};
  build(s);
  EXPECT_EQ(tool("."), 1);
  EXPECT_NE(slurp("out.txt").find(
                "BŁĄD: przerwane wgrywanie kasy 01 (5471SD.JRN) jeszcze nie dokończone"),
            std::string::npos)
      << slurp("out.txt");
}

// A folder that is no database root, a period folder and a register that is not served get no
// all-clear; nor does a day without any archived readout.
TEST_F(Reconcile, AWrongQuestionGetsNoAllClear) {
  Shop s;
  s.archive = {{"2026-12-15/01-100000.txt", sale(s, "A1", 500, 2000, "10:00:01") + "\r\n"}};
  s.documents = {{"26\\12", 7, {2026, 12, 15}, "Stoisko 1", 1, {{"A1", 2, 5.00}}}};
  build(s);
  fs::create_directories("other");
  const std::pair<const char*, const char*> wrong[] = {
      {"other", "to nie folder bazy danych programu (brak firma.dbf)"},
      {"26/12", "to nie folder bazy danych programu (brak firma.dbf)"},
      {". --register 11", "kasy 11 nie ma w rd5471.dbf"},
      {". --register 03", "kasy 03 nie ma w rd5471.dbf"}};
  for (auto [args, why] : wrong) {
    EXPECT_EQ(tool(args), 2) << args << slurp("out.txt");
    EXPECT_NE(slurp("err.txt").find(why), std::string::npos) << args << slurp("err.txt");
  }
  EXPECT_EQ(tool(". --register 01"), 0) << slurp("out.txt");
  EXPECT_EQ(tool(". --from 2026-12-16"), 1);
  EXPECT_NE(slurp("out.txt").find("wynik: w archiwum nie ma odczytów z tych dni"),
            std::string::npos)
      << slurp("out.txt");
}

TEST_F(Reconcile, BadArgumentsExitTwo) {
  for (const char* args : {"", "--from 2026-12-15", ". --from 2026-13-01", ". --to 31.02.2026",
                           ". --register 123", ". --register", ". --colour red", ". extra",
                           ". --from 2026-12-16 --to 2026-12-15", "no-such-directory"}) {
    EXPECT_EQ(tool(args), 2) << args;
    EXPECT_NE(slurp("err.txt").find("rd5471-dbcheck reconcile"), std::string::npos) << args;
  }
}

}  // namespace
}  // namespace rd::test

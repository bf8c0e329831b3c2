// Making up plausible stock rows.
#include "sample_articles.h"

#include <cmath>
#include <cstdio>

#include "platform/cp852.h"

namespace sampledb {

namespace {

// Makes up the stock rows of one article from a table of kinds of goods, varied by random draws.
// ArticleMaker::rows picks a Kind, builds codes, name, prices and quantities from it, then copies
// the finished row for further warehouses. The draws come from one generator shared by all calls,
// so the same data needs the same seed and the same calls in the same order; adding, dropping or
// moving a draw changes what follows it. Text is kept in UTF-8 while a name is put together and
// converted to CP852 when stored.
struct Kind {
  const char* name;  // UTF-8
  const char* jm;
  // Two characters, blank-filled on the left, as the stock field holds it; "ZW" and " 0" count as
  // a rate of 0.
  const char* vat;  // PODATEK0
  double price;     // typical gross price
  // Decides on an in-store code, a brand in only about half the names, and quantities with three
  // decimals.
  bool weighed;
  // An empty string adds no size to the name.
  const char* sizes[3];
};

// clang-format off
const Kind kKinds[] = {
    {"CHLEB ŻYTNI", "szt", " 5", 4.20, false, {"500G", "700G", "1KG"}},
    {"BUŁKA KAJZERKA", "szt", " 5", 0.79, false, {"50G", "60G", "80G"}},
    {"MLEKO ŁACIATE 2%", "szt", " 5", 3.99, false, {"1L", "0,5L", "2L"}},
    {"MASŁO EKSTRA", "szt", " 5", 7.49, false, {"200G", "100G", "250G"}},
    {"SER ŻÓŁTY GOUDA", "kg", " 5", 32.90, true, {"", "", ""}},
    {"JOGURT NATURALNY", "szt", " 5", 2.59, false, {"150G", "400G", "180G"}},
    {"MĄKA PSZENNA", "szt", " 5", 3.49, false, {"1KG", "2KG", "5KG"}},
    {"KASZA GRYCZANA", "szt", " 5", 4.99, false, {"400G", "1KG", "4X100G"}},
    {"RYŻ BIAŁY", "szt", " 5", 4.29, false, {"1KG", "4X100G", "500G"}},
    {"MAKARON ŚWIDERKI", "szt", " 5", 3.79, false, {"500G", "400G", "1KG"}},
    {"JAJA ŚWIEŻE L", "opk", " 5", 9.99, false, {"10SZT", "6SZT", "30SZT"}},
    {"ŚMIETANA 18%", "szt", " 5", 3.19, false, {"200G", "400G", "330G"}},
    {"TWARÓG PÓŁTŁUSTY", "kg", " 5", 16.90, true, {"", "", ""}},
    {"JABŁKA SZAMPION", "kg", " 5", 4.49, true, {"", "", ""}},
    {"ZIEMNIAKI MŁODE", "kg", " 5", 3.29, true, {"", "", ""}},
    {"KIEŁBASA ŚLĄSKA", "kg", " 5", 21.90, true, {"", "", ""}},
    {"SZYNKA WIEJSKA", "kg", " 5", 44.90, true, {"", "", ""}},
    {"WODA MINERALNA", "szt", " 8", 1.99, false, {"1,5L", "0,5L", "5L"}},
    {"SOK JABŁKOWY 100%", "szt", " 8", 4.59, false, {"1L", "0,3L", "2L"}},
    {"HERBATA CZARNA", "szt", " 8", 8.99, false, {"100TOR", "25TOR", "50TOR"}},
    {"DŻEM TRUSKAWKOWY", "szt", " 8", 6.49, false, {"280G", "350G", "500G"}},
    {"MIÓD WIELOKWIATOWY", "szt", " 8", 19.90, false, {"400G", "900G", "250G"}},
    {"CIASTKA MAŚLANE", "szt", " 8", 5.29, false, {"200G", "150G", "300G"}},
    {"KAWA MIELONA", "szt", "23", 17.99, false, {"250G", "500G", "1KG"}},
    {"CZEKOLADA GORZKA", "szt", "23", 5.49, false, {"100G", "90G", "250G"}},
    {"PIWO JASNE PEŁNE", "szt", "23", 3.49, false, {"0,5L", "0,33L", "6X0,5L"}},
    {"WINO CZERWONE WYTR.", "szt", "23", 29.90, false, {"0,75L", "1L", "0,187L"}},
    {"PAPIER TOALETOWY", "opk", "23", 12.99, false, {"8ROL", "4ROL", "16ROL"}},
    {"PROSZEK DO PRANIA", "szt", "23", 24.90, false, {"1,5KG", "3KG", "6KG"}},
    {"MYDŁO W KOSTCE", "szt", "23", 2.99, false, {"100G", "90G", "4X90G"}},
    {"ZAPAŁKI", "opk", "23", 1.49, false, {"10PUD", "4PUD", "1PUD"}},
    {"ŻARÓWKA LED E27", "szt", "23", 9.99, false, {"9W", "13W", "6W"}},
    {"BATERIE ALKALICZNE", "opk", "23", 14.99, false, {"AA 4SZT", "AAA 4SZT", "9V"}},
    {"ŚWIECA ZAPACHOWA", "szt", "23", 11.49, false, {"", "MAŁA", "DUŻA"}},
    {"KSIĄŻKA KUCHARSKA", "szt", " 5", 39.90, false, {"", "", ""}},
    {"BON PODARUNKOWY EXP", "szt", " 0", 50.00, false, {"", "", ""}},
    {"ZNACZEK POCZTOWY", "szt", "ZW", 3.90, false, {"", "KRAJ", "EUROPA"}},
    {"USŁUGA PAKOWANIA", "usł", "ZW", 2.00, false, {"", "", ""}},
};
const char* const kBrands[] = {
    "ŁOWICZ", "MLEKPOL", "WEDEL", "HORTEX", "TYMBARK", "SOKOŁÓW", "ŻYWIEC", "PUDLISZKI",
    "KAMIS", "KRAKUS", "BAKOMA", "PIĄTNICA", "OKOCIM", "DELMA", "ŚNIEŻKA", "GRYCAN",
    "SIERPC", "MAŃKOWSKI", "ŁĄCKA", "BIEDRONKA", "PAŃSKA", "ŻABKA", "KĘTY", "GÓRALKI"};
const char* const kSuppliers[] = {"D0001", "D0002", "D0003", "D0017", "D0042", "D0100"};
// clang-format on

constexpr int kKindCount = sizeof kKinds / sizeof kKinds[0];
constexpr int kBrandCount = sizeof kBrands / sizeof kBrands[0];

// A price as shops write them: whole grosze ending in 9 above a few zloty.
double shop_price(double value) {
  if (value < 3) return std::round(value * 100) / 100;
  // Cuts to the tenth and adds nine grosze: 4.62 becomes 4.6 + 0.09 = 4.69.
  return std::floor(value * 10) / 10 + 0.09;
}

double round_to(double value, int decimals) {
  double scale = std::pow(10.0, decimals);
  return std::round(value * scale) / scale;
}

double vat_rate(const std::string& code) {
  // atof skips the leading blank, so " 5" gives 5.
  return (code == "ZW" || code == " 0") ? 0 : std::atof(code.c_str());
}

}  // namespace

char ean_check_digit(const std::string& twelve) {
  int sum = 0;
  for (size_t i = 0; i < 12 && i < twelve.size(); ++i) {
    // Weights run 1, 3, 1, 3 from the left. For "590001000000" the sum is 5 + 27 + 3 = 35, so the
    // digit is 10 - 5 = 5.
    sum += (twelve[i] - '0') * (i % 2 == 0 ? 1 : 3);
  }
  // The outer % 10 turns the 10 of a sum ending in 0 into the digit 0.
  return static_cast<char>('0' + (10 - sum % 10) % 10);
}

const std::vector<std::string>& ArticleMaker::supplier_codes() {
  static const std::vector<std::string> kCodes(std::begin(kSuppliers), std::end(kSuppliers));
  return kCodes;
}

ArticleMaker::ArticleMaker(uint32_t seed, int64_t first_day, int days)
    : random_(seed), first_day_(first_day), days_(days) {}

double ArticleMaker::uniform(double low, double high) {
  return std::uniform_real_distribution<double>(low, high)(random_);
}

int ArticleMaker::pick(int count) {
  // Both bounds are inclusive, hence count - 1; count must be at least 1.
  return std::uniform_int_distribution<int>(0, count - 1)(random_);
}

std::vector<StockRow> ArticleMaker::rows(int number) {
  const Kind& kind = kKinds[pick(kKindCount)];
  StockRow row;
  char text[64];
  std::snprintf(text, sizeof text, "%08d", number + 1);
  row.indeks = text;
  // Five digits can tell 100,000 articles apart. Weighed articles from number 100000 on get a 590
  // code instead, which keeps the codes distinct.
  if (kind.weighed && number < 100000) {
    // In-store code of a weighed article: "28" and five digits, blank-filled to 13.
    std::snprintf(text, sizeof text, "28%05d      ", number % 100000);
    row.kod13 = text;
  } else {
    // "590" and nine digits make the twelve that the check digit is computed from.
    std::snprintf(text, sizeof text, "590%09d", 1000000 + number);
    row.kod13 = std::string(text) + ean_check_digit(text);
  }
  std::string name = kind.name;
  bool goods = std::string(kind.vat) != "ZW" && std::string(kind.vat) != " 0";
  // The pick is drawn only for weighed goods, since || stops early for the others.
  if (goods && (!kind.weighed || pick(2) == 0))
    name += std::string(" ") + kBrands[pick(kBrandCount)];
  const char* size = kind.sizes[pick(3)];
  if (*size) name += std::string(" ") + size;
  if (pick(20) == 0) {
    // Some rows were typed in mixed case by the wholesale program's users.
    for (size_t i = 1; i < name.size(); ++i) {
      // Letters after a blank stay capital, and the bytes of Polish letters lie outside A to Z and
      // are left alone: "MASŁO" becomes "MasŁo".
      if (name[i] >= 'A' && name[i] <= 'Z' && name[i - 1] != ' ')
        name[i] = static_cast<char>(name[i] + 32);
    }
  }
  if (pick(500) == 0) name = "SER; " + name;  // a separator the upload must remove
  // Converted before cutting: CP852 has one byte per character, so 30 bytes fill the NAZWA field
  // without splitting a letter.
  row.nazwa = rd::cp852(name).substr(0, 30);
  row.jm = rd::cp852(kind.jm);
  row.podatek0 = kind.vat;
  std::snprintf(text, sizeof text, "%02d.%02d.%02d", 10 + pick(23), 10 + pick(80), 10 + pick(80));
  row.sww = text;
  // Eight characters of SWW, a dot and one digit fill the ten of the PKWIU field.
  row.pkwiu = row.sww + "." + std::to_string(pick(10));
  row.dostawca = kSuppliers[pick(static_cast<int>(std::size(kSuppliers)))];

  double gross = kind.price * uniform(0.7, 1.6);
  // About one article in 200 has no price; the other three prices are derived from this one and
  // then become 0 as well.
  row.cena2 = pick(200) == 0 ? 0 : shop_price(gross);
  row.cena3 = pick(15) == 0 ? shop_price(row.cena2 * 0.9) : 0;
  // Takes the VAT out of the gross price: 4.69 at 5% is 4.4667 net, which makes CENA1 4.11.
  double net = row.cena2 / (1 + vat_rate(row.podatek0) / 100);
  row.cena1 = round_to(net * 0.92, 2);
  row.cena0 = round_to(net / uniform(1.15, 1.35), 4);
  if (kind.weighed) {
    row.ilosc = round_to(uniform(0, 80), 3);
  } else {
    row.ilosc = pick(20) == 0 ? 0 : static_cast<double>(pick(300));
    // Replaces the quantity just drawn by -1 to -5.
    if (pick(500) == 0) row.ilosc = -static_cast<double>(1 + pick(5));  // sold below zero
  }
  row.ilosc_pz =
      kind.weighed ? round_to(uniform(5, 50), 3) : static_cast<double>(12 * (1 + pick(10)));
  // Falls within the period, from first_day_ to first_day_ + days_ - 1.
  row.data_pz = first_day_ + pick(days_);
  row.stan_min = kind.weighed ? 5 : 10;
  row.mag = "1";
  row.deleted = pick(300) == 0;

  std::vector<StockRow> rows{row};
  // The same article in further warehouses: "2" and "3" sell it too, "K" (commission) and "U"
  // (returns) are never sent to a register.
  const char* more[] = {"2", "3", "K", "U"};
  const int every[] = {4, 10, 25, 60};
  for (int i = 0; i < 4; ++i) {
    // The differing remainders spread the extra rows: article 53 gets "2" (53 % 4 = 1) and "K" (53
    // % 25 = 3), but not "3" (53 % 10 = 3, not 2).
    if (number % every[i] == i + 1) {
      StockRow other = row;
      other.mag = more[i];
      // A copy stays undeleted even when the row of warehouse "1" is marked deleted.
      other.deleted = false;
      other.ilosc = kind.weighed ? round_to(uniform(0, 30), 3) : static_cast<double>(pick(100));
      rows.push_back(other);
    }
  }
  return rows;
}

}  // namespace sampledb

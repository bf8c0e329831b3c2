// Plausible stock rows of a food-and-household wholesaler, made up deterministically from an
// article number and a seed: Polish names (CP852), 13-digit codes (EAN-13 with their check digit,
// and in-store codes "28" + 5 digits for weighed goods), VAT codes, prices and quantities.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace sampledb {

struct StockRow {
  std::string mag, indeks, kod13, nazwa, jm, podatek0, sww, pkwiu, dostawca;
  double cena0 = 0, cena1 = 0, cena2 = 0, cena3 = 0;
  double ilosc = 0, ilosc_pz = 0, stan_min = 0;
  int64_t data_pz = 0;  // Julian day, 0 = empty
  bool deleted = false;
};

// The EAN-13 check digit of 12 digits.
char ean_check_digit(const std::string& twelve_digits);

class ArticleMaker {
 public:
  // `first_day`, `days`: the period whose dates the rows carry.
  ArticleMaker(uint32_t seed, int64_t first_day, int days);
  // The rows of article `number` (0-based): one per warehouse holding it, warehouse "1" first.
  std::vector<StockRow> rows(int number);
  // Codes of the customers the rows name as suppliers.
  static const std::vector<std::string>& supplier_codes();

 private:
  double uniform(double low, double high);
  int pick(int count);

  std::mt19937 random_;
  int64_t first_day_;
  int days_;
};

}  // namespace sampledb

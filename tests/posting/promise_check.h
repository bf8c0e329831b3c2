// The promise of the sales road, checked on the files a posting run (and the start-up report
// after it) left behind: every sale the register handed over is in exactly one live line of a
// live "SD " document whose header totals count exactly its live lines, or it is named in the
// error log (a "Nie odebrano" record) or in the side copy, never both and never neither; and no
// live header stands without lines.
#pragma once

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "exchange/exchange_files.h"
#include "posting/rounding.h"
#include "posting/side_copy.h"
#include "posting_world.h"

namespace rd::test {

// A sale handed over: its line in the sales file and the INDEKS of the article it sells (each
// sale of a check sells an article of its own).
struct HandedSale {
  std::string line;
  std::string indeks;
};

// How often each sales line is named: after a "Nie odebrano" line of the error log, or as a line
// of the side copy.
inline std::map<std::string, int> named_sales(PostingWorld& w) {
  std::map<std::string, int> named;
  auto lines_of = [](const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2) {
      out.push_back(text.substr(start, at - start));
    }
    return out;
  };
  std::vector<std::string> log = lines_of(w.file(std::string(kErrorLogFile)));
  for (size_t i = 0; i + 1 < log.size(); ++i) {
    if (log[i].rfind("Nie odebrano ", 0) == 0) ++named[log[i + 1]];
  }
  for (const std::string& line : lines_of(w.file(std::string(kSideCopy)))) ++named[line];
  return named;
}

inline std::vector<std::string> promise_faults(PostingWorld& w,
                                               const std::vector<HandedSale>& sales) {
  std::vector<std::string> faults;
  struct Sums {
    platform::Decimal kwota, netto, vat, wartosc0;
    int lines = 0;
  };
  std::map<std::string, Sums> by_document;  // NRD -> sums of its live lines
  std::map<std::string, int> in_documents;  // INDEKS -> live lines
  auto lines = tables::open_table(w.env, PostingWorld::path("dow"), "check", false);
  for (uint32_t r = 1; lines && r <= lines->record_count(); ++r) {
    if (!lines->go_to(r) || lines->deleted() || lines->get_string("RD") != "SD ") continue;
    Sums& s = by_document[lines->get_string("NRD")];
    const platform::Decimal value = lines->get_number("WARTOSC"),
                            tax = lines->get_number("PODATEK");
    s.kwota += value;
    s.vat += tax;
    s.netto += value - tax;
    s.wartosc0 += NEWROUND(lines->get_number("ILOSC") * lines->get_number("CENA0"), 2);
    ++s.lines;
    ++in_documents[rtrim_copy(lines->get_string("INDEKS"))];
  }
  std::map<std::string, bool> live_header;
  auto headers = tables::open_table(w.env, PostingWorld::path("dowod"), "check", false);
  for (uint32_t r = 1; headers && r <= headers->record_count(); ++r) {
    if (!headers->go_to(r) || headers->deleted() || headers->get_string("RD") != "SD ") continue;
    const std::string nrd = headers->get_string("NRD");
    live_header[nrd] = true;
    const Sums s = by_document[nrd];
    if (s.lines == 0) faults.push_back("header SD" + nrd + " without lines");
    auto close_to = [](const platform::Decimal& a, const platform::Decimal& b) {
      const platform::Decimal off = a - b;
      return off < platform::Decimal::from_units(51, 4) &&
             off > -platform::Decimal::from_units(51, 4);
    };
    if (!close_to(headers->get_number("KWOTA"), s.kwota) ||
        !close_to(headers->get_number("NETTO"), NEWROUND(s.netto, 2)) ||
        !close_to(headers->get_number("VAT"), NEWROUND(s.vat, 2)) ||
        !close_to(headers->get_number("WARTOSC0"), s.wartosc0)) {
      faults.push_back("header SD" + nrd + " totals KWOTA " + headers->get_number("KWOTA").text() +
                       " against lines " + s.kwota.text());
    }
  }
  for (const auto& [nrd, s] : by_document) {
    if (!live_header[nrd]) faults.push_back("lines of SD" + nrd + " without a header");
  }
  std::map<std::string, int> named = named_sales(w);
  for (const HandedSale& sale : sales) {
    const int in_doc = in_documents[sale.indeks];
    const int times = named[sale.line];
    if (in_doc + (times > 0 ? 1 : 0) != 1) {
      faults.push_back(sale.line + ": in " + std::to_string(in_doc) + " document line(s), named " +
                       std::to_string(times) + " time(s)");
    }
  }
  return faults;
}

}  // namespace rd::test

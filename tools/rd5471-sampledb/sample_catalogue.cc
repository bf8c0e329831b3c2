// Field lists and index keys of the sample wholesale database.
#include "sample_catalogue.h"

namespace sampledb {

using rd::tables::FieldDef;

// Returns the table layouts and index keys as plain lists, each field given as name, type, length
// and decimals. The key expressions name fields of the matching list, so a renamed or dropped
// field must be changed in both. Key parts are joined by position, which makes the field lengths
// part of the key.
std::vector<FieldDef> firma_fields() {
  return {{"NODB", 'C', 40, 0},  {"NODB1", 'C', 40, 0}, {"ADRES", 'C', 40, 0},  {"NIP", 'C', 13, 0},
          {"REGON", 'C', 14, 0}, {"BMR", 'C', 5, 0},    {"DATA_OTW", 'D', 8, 0}};
}

std::vector<FieldDef> stock_fields(bool with_kod13) {
  std::vector<FieldDef> f = {{"MAG", 'C', 1, 0}, {"INDEKS", 'C', 8, 0}};
  // Placed between INDEKS and NAZWA; the fields after it are the same in both variants.
  if (with_kod13) f.push_back({"KOD13", 'C', 13, 0});
  std::vector<FieldDef> rest = {
      {"NAZWA", 'C', 30, 0},   {"JM", 'C', 3, 0},        {"CENA0", 'N', 14, 4},
      {"CENA1", 'N', 14, 2},   {"CENA2", 'N', 14, 2},    {"CENA3", 'N', 14, 2},
      {"PODATEK0", 'C', 2, 0}, {"SWW", 'C', 8, 0},       {"PKWIU", 'C', 10, 0},
      {"ILOSC", 'N', 15, 3},   {"B_R_I", 'N', 15, 3},    {"B_R_I_SD", 'N', 15, 3},
      {"DATA_PZ", 'D', 8, 0},  {"ILOSC_PZ", 'N', 15, 3}, {"ILOSC_SD", 'N', 15, 3},
      {"DATA_SD", 'D', 8, 0},  {"DOSTAWCA", 'C', 8, 0},  {"STAN_MIN", 'N', 12, 3}};
  f.insert(f.end(), rest.begin(), rest.end());
  return f;
}

// INDEKS, NAZWA, JM, SWW and PKWIU have the same lengths as in the stock table, so values carry
// over uncut.
std::vector<FieldDef> document_line_fields() {
  return {{"R_P", 'C', 1, 0},      {"S_Z", 'C', 1, 0},      {"RD", 'C', 3, 0},
          {"NRD", 'C', 8, 0},      {"DATA", 'D', 8, 0},     {"MAG", 'C', 1, 0},
          {"LP", 'C', 3, 0},       {"KTO", 'C', 1, 0},      {"ODB", 'C', 8, 0},
          {"INDEKS", 'C', 8, 0},   {"NAZWA", 'C', 30, 0},   {"JM", 'C', 3, 0},
          {"UPUST0", 'N', 4, 1},   {"CENA0", 'N', 14, 4},   {"CENA", 'N', 14, 4},
          {"NB", 'C', 1, 0},       {"ILOSC", 'N', 15, 3},   {"WARTOSC", 'N', 14, 2},
          {"PODATEK0", 'C', 2, 0}, {"PODATEK", 'N', 14, 4}, {"SWW", 'C', 8, 0},
          {"PKWIU", 'C', 10, 0}};
}

// RD and NRD are as long as in the document lines, so a header's 11-character key RD+NRD is also
// the start of the dow1 keys of its lines.
std::vector<FieldDef> document_header_fields() {
  return {{"R_P", 'C', 1, 0},    {"S_Z", 'C', 1, 0},      {"RD", 'C', 3, 0},
          {"NRD", 'C', 8, 0},    {"DATA", 'D', 8, 0},     {"MAG", 'C', 1, 0},
          {"KTO", 'C', 1, 0},    {"ODB", 'C', 8, 0},      {"WARTOSC0", 'N', 14, 2},
          {"NETTO", 'N', 14, 2}, {"VAT", 'N', 14, 2},     {"SPZ", 'C', 1, 0},
          {"KWOTA", 'N', 14, 2}, {"OPERATOR", 'C', 3, 0}, {"NODB", 'C', 40, 0},
          {"R_DATA", 'D', 8, 0}, {"R_CZAS", 'C', 8, 0}};
}

// NRD is numeric here, while the document tables hold it as eight characters.
std::vector<FieldDef> document_kind_fields() {
  return {{"RD", 'C', 3, 0}, {"NAZWA", 'C', 30, 0}, {"NRD", 'N', 8, 0}, {"S_Z", 'C', 1, 0}};
}

// KOD has the eight characters of DOSTAWCA in the stock table and ODB in the documents, so those
// codes can be looked up through pk.
std::vector<FieldDef> customer_fields() {
  return {{"KOD", 'C', 8, 0},  {"NAZWA", 'C', 40, 0}, {"ADRES", 'C', 40, 0},
          {"NIP", 'C', 13, 0}, {"RABAT", 'N', 5, 2},  {"LIMIT", 'N', 12, 2}};
}

// Pass the same flag as to stock_fields, since the as2 key needs the KOD13 field. The flag also
// changes what as2 means: by code in descending order with the field, by name without it.
std::vector<IndexDef> stock_indexes(bool with_kod13) {
  if (!with_kod13) return {{"as", "MAG+INDEKS"}, {"as2", "NAZWA+MAG+INDEKS"}};
  return {{"as", "MAG+INDEKS"}, {"as2", "DESCEND(KOD13+MAG)"}, {"as3", "NAZWA+MAG+INDEKS"}};
}

std::vector<IndexDef> document_line_indexes() {
  // DTOS writes a date as YYYYMMDD, so it can be joined to text and sorts by time.
  return {{"dow1", "RD+NRD+LP"}, {"dow2", "MAG+INDEKS+DTOS(DATA)"}, {"dow3", "DTOS(DATA)+RD+NRD"}};
}

std::vector<IndexDef> document_header_indexes() {
  return {{"dowod1", "RD+NRD"}, {"dowod2", "DTOS(DATA)+RD+NRD"}};
}

std::vector<IndexDef> document_kind_indexes() { return {{"slow", "RD"}}; }

std::vector<IndexDef> customer_indexes() { return {{"pk", "KOD"}}; }

}  // namespace sampledb

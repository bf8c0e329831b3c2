// Default settings and the accessors of the J_ variables.
#include "core/settings.h"

#include "platform/cp852.h"

namespace rd {

namespace {

using tables::Value;

// One row of the table: a setting's name and its start value. The Value also fixes the type (C
// text, N number, L logical), and only text rows can be read back through setting_text.
struct Default {
  const char* name;
  Value value;
};

// The table is built anew on each call, and its row order is the order in which
// create_default_settings sets the variables.
std::vector<Default> defaults() {
  auto c = [](std::string_view s) { return Value::C(s); };
  // A blank default is a text of n spaces, not an empty one: J_RAPORTY starts as 60 spaces, so a
  // test for "not filled in" has to look past blanks.
  auto blanks = [](int n) { return Value::C(std::string(n, ' ')); };
  auto n = [](int v) { return Value::N(v); };
  return {
      {"J_NAZWA", c(cp852(" OBSťUGA HURTOWNI "))},
      {"J_MAG_K", c("K")},
      {"J_MAG_U", c("U ")},
      {"J_ATEST", c("T")},
      {"J_POZIOM", n(1)},
      {"J_ZW_D", c("N")},
      {"J_DRUKARKA", c("N")},
      {"J_PODATEK", c("N")},
      {"J_ZAKUPU", c("N")},
      {"J_UPUST", c("N")},
      {"J_PP", n(1)},
      {"J_INF_UJEM", c("T")},
      {"J_KOREKTA_", c("N")},
      {"J_SREDNIA_", c("N")},
      {"J_ZAOKRAGL", Value::L(false)},
      {"J_FA_SORT", c("N")},
      {"J_ORYGINAL", c("T")},
      {"J_RAPORTY", blanks(60)},
      {"J_ARCHIWUM", blanks(60)},
      {"J_AUTOMAT", c("N")},
      {"J_DAT_OPE", c("01/01/94")},
      {"J_TIM_OPE", c("07:34:00")},
      {"J_WITEK1", blanks(35)},
      {"J_WITEK2", blanks(35)},
      {"J_KANTY", c("N")},
      {"J_NAPED", c("A")},
      {"J_WALUTA", c("T")},
      {"J_VAT", c("23")},
      {"J_UZGADNIA", c("T")},
      {"J_FF2", blanks(29)},
      {"J_AUTO_ZAP", c("N")},
      {"J_XKW", c("KW ")},
      {"J_XKP", c("KP ")},
      {"J_BOGATY_R", c("T")},
      {"J_RD", c("FV ")},
      {"J_FILTR", c("N")},
      {"J_REJ_NETT", c("N")},
      {"J_CENA_SR", c("T")},
      {"J_SD", c("SD ")},
      {"J_DOW1_MAG", c("T")},
      {"J_OPA_OPA", c("T")},
      {"J_CENA_BRU", c("N")},
      {"J_PAPIER", n(10)},
      {"J_ATEST_DR", c("N")},
      {"J_OPA_DRUK", c("N")},
      {"J_PZ", c("N")},
      {"J_TOCZ_KAS", c("T")},
      {"J_1_KOMPUT", c("N")},
      {"J_MAG_GLOW", c("1")},
      {"J_ZM_INDEK", c("N")},
      {"J_DRU_RABA", c("N")},
      {"J_RABAT_ZB", c("N")},
      {"J_OPA", c("OPA")},
      {"J_SPECYFIK", c("T")},
      {"J_EJECT", c("N")},
      {"J_SD_RAZEM", c("T")},
      {"J_MOD_OPA", c("N")},
      {"J_MAG_UU", c("U ")},
      {"J_FOLDER", blanks(12)},
      {"J_NOWE_STA", c("T")},
      {"J_DRUK_IND", c("N")},
      {"J_FV_SYMBO", blanks(3)},
      {"J_KP_R", blanks(25)},
      {"J_POMINAC", blanks(20)},
      {"J_GDZIE", c("A")},
      {"J_NEC1", c("N")},
      {"J_NEC2", c("N")},
      {"J_NEC_M1", n(0)},
      {"J_NEC_M2", n(0)},
      {"J_KOLOR", c("T")},
      {"J_ZLE_UZGO", c("N")},
      {"J_SD_Z1MAG", c("T")},
      {"J_DOP_UJEM", c("N")},
      {"J_BEZ_VIEW", c("N")},
  };
}

}  // namespace

void create_default_settings(tables::VariableStore& settings) {
  for (const Default& d : defaults()) settings.set(d.name, d.value);
}

// Counted from the table itself, so a row added or removed there changes the result with no second
// number to keep in step.
int default_settings_count() { return static_cast<int>(defaults().size()); }

std::optional<std::string> setting_text(const tables::VariableStore& settings,
                                        std::string_view name) {
  return settings.text(name);
}

// Two different causes give nullopt: a letter outside the accepted set, and a setting the store
// lacks or holds as something other than text.
std::optional<std::string> vat_group_setting(const tables::VariableStore& settings, char group) {
  // Upper case only: 'G' or 'a' ends here without a lookup, while 'B' goes on to read J_PTUB.
  if (!((group >= 'A' && group <= 'F') || group == 'Z')) return std::nullopt;
  // The std::string is needed: adding a char to the bare literal would move a pointer instead of
  // appending the letter.
  return setting_text(settings, std::string("J_PTU") + group);
}

}  // namespace rd

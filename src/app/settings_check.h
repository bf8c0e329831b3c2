// The start-up report of settings that leave articles unsent or were read only in part, so that a
// link which sends only a fraction of the articles says why on its screen and in its error log.
//
//   VAT groups   a J_PTUA .. J_PTUF that is missing or not a text matches no article, and the
//                articles of that group are never sent:
//                  " parametr.mem: brak J_PTUA,B,E - towary tych grup nie są wysyłane"
//   damaged      a file whose tail could not be read (truncated, garbage), or a setting this
//                system reads (J_NAZWA, J_MAG_K, J_MAG_U, J_PTUA .. J_PTUF, J_PTUZ) of the wrong
//                type; what was read stays in use:
//                  " parametr.mem uszkodzony - wczytano 40 ustawień, zły typ J_MAG_K"
// Each line comes with one error-log note ("Ustawienia" hh:mm dd.mm) naming every setting; a note
// that is already the last record of the log (the same start-up again) is not written twice.
#pragma once

#include <string>
#include <vector>

#include "core/context.h"
#include "exchange/activity_log.h"
#include "tables/mem_file.h"

namespace rd {

// One setting this system reads that is not usable as it stands.
struct SettingProblem {
  std::string name;  // "J_PTUA"
  char found = 0;    // 0: missing; otherwise the type found ('N', 'D', 'L')
};

// The VAT-group settings J_PTUA .. J_PTUF that are missing or not texts.
std::vector<SettingProblem> unusable_vat_groups(const tables::VariableStore& settings);
// The settings this system reads that exist with a type other than text.
std::vector<SettingProblem> wrongly_typed_settings(const tables::VariableStore& settings);

// The activity-log lines (CP852, leading blank, at most 72 characters).
std::string vat_groups_message(const std::vector<SettingProblem>& groups);
std::string damaged_settings_message(const tables::MemReadReport* read,
                                     const std::vector<SettingProblem>& wrong);

// After the settings are loaded (`read`: how "parametr.mem" was read; null when this system
// wrote the file itself): the lines and notes above, nothing when all is well.
void report_settings(Context& ctx, ActivityLog& log, const tables::MemReadReport* read);

}  // namespace rd

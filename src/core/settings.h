// The settings: the J_ variables, shared with the wholesale program through "parametr.mem".
//
// 74 settings have a default here (written into "parametr.mem" when this system has to create
// it). The VAT-group settings J_PTUA .. J_PTUF and J_PTUZ have none: they exist only when the
// settings file holds them. A missing VAT-group setting matches no article at all; it never acts
// as an empty text (which would match every VAT code and put every article into group A, a wrong
// tax group on a fiscal register).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tables/mem_file.h"

namespace rd {

inline constexpr const char* kSettingsFile = "parametr.mem";

// Creates the 74 defaulted settings in ctx.settings (in their file order).
void create_default_settings(tables::VariableStore& settings);
// The number of settings create_default_settings makes.
int default_settings_count();

// The text of a character setting; nullopt when the setting does not exist or is not a text.
std::optional<std::string> setting_text(const tables::VariableStore& settings,
                                        std::string_view name);

// The VAT-rate code of tax group 'A' .. 'F' (J_PTUA .. J_PTUF) or 'Z' (J_PTUZ); nullopt when the
// settings file did not hold it.
std::optional<std::string> vat_group_setting(const tables::VariableStore& settings, char group);

}  // namespace rd

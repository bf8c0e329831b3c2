// The start-up report of unusable settings.
#include "app/settings_check.h"

#include <optional>

#include "core/error_note.h"
#include "core/settings.h"
#include "exchange/activity_log.h"
#include "platform/cp852.h"

namespace rd {
namespace {

// Checks the loaded settings for entries that are missing or not text, and turns the findings into
// Polish messages. report_settings drives it: problem_of judges one setting, two functions collect
// the problems, and the message functions put them into a short activity-log line and a fuller
// error-log note. Damage is reported before the VAT groups, and a VAT group of the wrong type
// appears in both reports.
constexpr const char* kTitle = "Ustawienia";
constexpr char kVatGroups[] = {'A', 'B', 'C', 'D', 'E', 'F'};
constexpr const char* kTextSettings[] = {"J_NAZWA", "J_MAG_K", "J_MAG_U", "J_PTUA", "J_PTUB",
                                         "J_PTUC",  "J_PTUD",  "J_PTUE",  "J_PTUF", "J_PTUZ"};

// Only presence and type are judged, so an empty text counts as usable. An empty result means
// there is no problem.
std::optional<SettingProblem> problem_of(const tables::VariableStore& settings,
                                         const std::string& name) {
  const tables::Value* value = settings.find(name);
  if (value == nullptr) return SettingProblem{name, 0};
  if (value->type != tables::Value::Type::Character) {
    return SettingProblem{name, static_cast<char>(value->type)};  // the type's letter
  }
  return std::nullopt;
}

// "J_PTUA,B,E": the VAT-group settings named by their letters after the first.
std::string group_list(const std::vector<SettingProblem>& groups) {
  std::string out;
  // The names have six characters, so substr(5) leaves just the group letter. With all six groups
  // the activity line is 71 characters long; full names would take it past the 72 allowed.
  for (const SettingProblem& g : groups) out += out.empty() ? g.name : "," + g.name.substr(5);
  return out;
}

std::string name_list(const std::vector<SettingProblem>& settings) {
  std::string out;
  for (const SettingProblem& s : settings) out += (out.empty() ? "" : ",") + s.name;
  return out;
}

// "J_PTUA brak, J_MAG_K typ N" for the error log.
std::string detail_list(const std::vector<SettingProblem>& settings) {
  std::string out;
  for (const SettingProblem& s : settings) {
    if (!out.empty()) out += ", ";
    out += s.name + (s.found == 0 ? " brak" : std::string(" typ ") + s.found);
  }
  return out;
}

}  // namespace

std::vector<SettingProblem> unusable_vat_groups(const tables::VariableStore& settings) {
  std::vector<SettingProblem> out;
  for (char group : kVatGroups) {
    if (auto p = problem_of(settings, std::string("J_PTU") + group)) out.push_back(*p);
  }
  return out;
}

std::vector<SettingProblem> wrongly_typed_settings(const tables::VariableStore& settings) {
  std::vector<SettingProblem> out;
  for (const char* name : kTextSettings) {
    auto p = problem_of(settings, name);
    // A missing setting is not taken as damage; a missing VAT group is reported through
    // unusable_vat_groups instead.
    if (p && p->found != 0) out.push_back(*p);
  }
  return out;
}

std::string vat_groups_message(const std::vector<SettingProblem>& groups) {
  return cp852(" parametr.mem: brak ") + group_list(groups) +
         cp852(" - towary tych grup nie są wysyłane");
}

std::string damaged_settings_message(const tables::MemReadReport* read,
                                     const std::vector<SettingProblem>& wrong) {
  const std::string head = cp852(" parametr.mem uszkodzony - ");
  std::string parts;
  if (read != nullptr && !read->whole) {
    parts = cp852("wczytano ") + std::to_string(read->variables) + cp852(" ustawień");
  }
  if (!wrong.empty()) {
    if (!parts.empty()) parts += ", ";
    std::string names = cp852("zły typ ") + name_list(wrong);
    // CP852 has one byte per character, so size() is the printed width. With a limit of 72, the
    // head (27), "wczytano 40 ustawień, " (22) and "zły typ J_MAG_K,J_MAG_U" (23) just fit; a
    // third such name does not, and the line says "zły typ 3 ustawień". The error-log note still
    // names them all.
    if (head.size() + parts.size() + names.size() > kActivityMessageWidth) {
      names = cp852("zły typ ") + std::to_string(wrong.size()) + cp852(" ustawień");
    }
    parts += names;
  }
  return head + parts;
}

void report_settings(Context& ctx, ActivityLog& log, const tables::MemReadReport* read) {
  const std::vector<SettingProblem> wrong = wrongly_typed_settings(ctx.settings);
  // The types are checked even when `read` is null, which is why each use of `read` tests the
  // pointer first.
  if ((read != nullptr && !read->whole) || !wrong.empty()) {
    log.add(damaged_settings_message(read, wrong));
    std::string text = cp852("parametr.mem uszkodzony");
    if (read != nullptr && !read->whole) {
      text += cp852(": czytelny do bajtu ") + std::to_string(read->damaged_at) +
              cp852(", wczytano ") + std::to_string(read->variables) +
              cp852(" ustawień, reszta ma wartości domyślne");
    }
    if (!wrong.empty()) text += cp852("; zły typ: ") + detail_list(wrong);
    append_error_note(ctx.fs, ctx.clock, kTitle, text, NoteRepeat::kNotTwiceInARow);
  }
  const std::vector<SettingProblem> groups = unusable_vat_groups(ctx.settings);
  if (!groups.empty()) {
    log.add(vat_groups_message(groups));
    append_error_note(ctx.fs, ctx.clock, kTitle,
                      cp852("parametr.mem: ") + detail_list(groups) +
                          cp852(" - towary tych grup VAT nie są wysyłane do kas"),
                      NoteRepeat::kNotTwiceInARow);
  }
}

}  // namespace rd

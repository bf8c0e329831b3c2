// The department legend from the VAT-group settings.
#include "registers/department_legend.h"

#include "core/settings.h"
#include "platform/console/screen.h"

namespace rd {

std::vector<std::string> department_legend(const tables::VariableStore& settings) {
  static constexpr char kGroups[] = {'A', 'B', 'C', 'D', 'E', 'F', 'Z'};
  std::vector<std::string> lines;
  bool zero_listed = false;
  for (int i = 0; i < 7; ++i) {
    const std::optional<std::string> code = vat_group_setting(settings, kGroups[i]);
    const std::string shown = code ? *code : std::string(2, ' ');
    // The first group is exempt and does not set the flag. With A, B and D all " 0", A is listed
    // as 01 and B as 02, while D is skipped. A missing setting is not a " 0".
    if (i > 0 && code && *code == " 0") {
      if (zero_listed) continue;
      zero_listed = true;
    }
    // The department number comes from the group's position, not from the lines listed so far, so
    // a skipped entry does not renumber those after it.
    lines.push_back(shown + " - 0" + std::to_string(i + 1));
  }
  return lines;
}

void draw_department_legend(platform::Screen& s, const tables::VariableStore& settings) {
  s.put(kLegendTitleRow, kLegendColumn, "DZIALY", platform::kDefaultAttr);
  s.put(kLegendTitleRow + 1, kLegendColumn, "-------", platform::kDefaultAttr);
  int row = kLegendFirstEntryRow;
  for (const std::string& line : department_legend(settings)) {
    s.put(row++, kLegendColumn, line, platform::kDefaultAttr);
  }
}

}  // namespace rd

// Finding and naming the register-table rows that are not served.
#include "registers/register_check.h"

#include <map>

#include "core/error_note.h"
#include "platform/cp852.h"
#include "platform/text.h"

namespace rd {

bool valid_port_text(std::string_view text) {
  const std::string port = platform::trim(text);
  // Blanks are trimmed before the length is checked. At most two characters, all digits, keep
  // std::stoi from throwing and the value at 99 or below; "07" passes, while "0" and "00" fail the
  // last test.
  if (port.empty() || port.size() > 2) return false;
  for (const char c : port) {
    if (c < '0' || c > '9') return false;
  }
  return std::stoi(port) >= 1;
}

std::vector<RegisterFault> register_faults(tables::Table& registers) {
  std::vector<RegisterFault> faults;
  std::map<std::string, uint32_t> first_of_number;
  const int port_field = registers.field_index("PPORT");
  for (registers.go_top(); !registers.eof(); registers.skip()) {
    // An undescribed row is passed over before its number is recorded, so it cannot make a later
    // described row count as a repeat.
    if (platform::trim(registers.get_string("POPIS")).empty()) continue;
    const std::string number = platform::trim(registers.get_string("PKASA"));
    const uint32_t recno = registers.recno();
    // The stored text is taken rather than a number, so the message can quote exactly what is
    // there. A table without PPORT gives an empty text, which is a bad port.
    const std::string port = port_field >= 0 ? registers.raw(port_field) : std::string();
    // The first described row of a number keeps it, whatever its port.
    if (!first_of_number.emplace(number, recno).second) {
      // A repeated number is reported ahead of a bad port, so a row has one fault at most. If
      // record 1 has number 01 and port 0, and record 4 has number 01 and port 3, both are faults:
      // the first for its port, the second as a repeat.
      faults.push_back({recno, cp852(" kasa ") + number +
                                   cp852(" drugi raz w rd5471.dbf (rekord ") +
                                   std::to_string(recno) + cp852(") - nie obsługiwana")});
    } else if (!valid_port_text(port)) {
      faults.push_back({recno, cp852(" kasa ") + number + cp852(": zły port COM \"") + port +
                                   cp852("\" - nie obsługiwana")});
    }
  }
  return faults;
}

std::set<uint32_t> unserved_records(const std::vector<RegisterFault>& faults) {
  std::set<uint32_t> records;
  for (const RegisterFault& fault : faults) records.insert(fault.recno);
  return records;
}

void name_register_faults(Context& ctx, ActivityLog& log,
                          const std::vector<RegisterFault>& faults) {
  for (const RegisterFault& fault : faults) {
    log.add(fault.text);
    // The cut drops the leading blank of the activity-log line. Every fault text must therefore
    // have at least one character, since substr(1) throws on an empty string.
    append_error_note(ctx.fs, ctx.clock, cp852("Kasa nie obsługiwana"),
                      fault.text.substr(1) + cp852(" - do poprawienia w Alt+P (F4)"));
  }
}

}  // namespace rd

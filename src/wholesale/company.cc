// The company name and the short in-store code choice.
#include "wholesale/company.h"

#include "platform/text.h"
#include "wholesale/database.h"
#include "wholesale/file_names.h"

namespace rd {

std::string company_name(tables::WorkAreas& areas) {
  tables::Table* firma = areas.area(kAreaFirma);
  if (firma == nullptr || firma->eof()) return {};
  return platform::upper_ascii(firma->get_string("NODB") + firma->get_string("NODB1"));
}

bool short_in_store_codes(platform::FileSystem& fs, std::string_view company) {
  // Tested first, so it wins when the name holds both words, and the file is then not looked for.
  // The search is case-sensitive and needs the upper-case name that `company_name` returns.
  if (company.find("SOKOLAN") != std::string_view::npos) return false;
  return company.find("FELUS") != std::string_view::npos || FILE_X(fs, "FELUS.TXT");
}

}  // namespace rd

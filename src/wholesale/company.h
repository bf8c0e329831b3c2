// The company record's name and the customer words looked for in it.
#pragma once

#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "tables/work_areas.h"

namespace rd {

// The company name as the customer words are searched in: NODB followed by NODB1 of the company
// record (work area 1, alias firma), in upper case. Empty when the company table is not open or
// holds no record.
std::string company_name(tables::WorkAreas& areas);

// Short in-store codes (a register's five-digit code standing for the stock code "28" + the five)
// are used when the company name does not contain "SOKOLAN" and either contains "FELUS" or the
// file "FELUS.TXT" exists in the working directory.
bool short_in_store_codes(platform::FileSystem& fs, std::string_view company);

}  // namespace rd

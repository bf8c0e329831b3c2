// The system's default printer and its ready test, asked of CUPS.
#include <string>

#include "platform/printing/page_printer.h"

#ifdef RD_HAVE_CUPS
#include <cups/cups.h>
#endif

namespace rd::platform {

std::string default_printer_name() {
#ifdef RD_HAVE_CUPS
  cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
  if (!dest) return std::string();
  std::string name = dest->name ? dest->name : "";
  cupsFreeDests(1, dest);
  return name;
#else
  return std::string();
#endif
}

bool default_printer_ready() {
#ifdef RD_HAVE_CUPS
  cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
  if (!dest) return false;
  // printer-state 5 is "stopped" (disabled); 3 idle and 4 processing can take jobs.
  const char* state = cupsGetOption("printer-state", dest->num_options, dest->options);
  const char* accepting =
      cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
  bool ready =
      (!state || std::string(state) != "5") && (!accepting || std::string(accepting) == "true");
  cupsFreeDests(1, dest);
  return ready;
#else
  return false;
#endif
}

}  // namespace rd::platform

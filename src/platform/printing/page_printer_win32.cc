// Page printing on Windows: not built in yet (the GDI printer comes later). Every page printer
// request reports that no page printer is available; "LPT1", "LPT2" and other device names are
// printed to as files by the plain device printer, which works here as it is.
#include <algorithm>
#include <cctype>

#include "platform/printing/page_printer.h"

namespace rd::platform {

bool is_pdf_printer_name(std::string_view name) {
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  if (name.size() < 4) return false;
  std::string tail(name.substr(name.size() - 4));
  std::transform(tail.begin(), tail.end(), tail.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return tail == ".pdf";
}

std::unique_ptr<PagePrinter> create_page_printer(std::string_view) { return nullptr; }

std::string default_printer_name() { return {}; }

bool default_printer_ready() { return false; }

}  // namespace rd::platform

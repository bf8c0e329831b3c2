// The printer the viewer prints to, as chosen during the run: the port picked in the print
// prompt's menu and the device plain printer output goes to. Both are kept for the whole run.
#pragma once

#include <string>

namespace rd {

struct PrinterChoice {
  std::string M_LPT;           // port chosen in the print prompt's menu ("LPT1"/"LPT2"), kept
  std::string printer_device;  // where plain printer output goes; empty means "LPT1"
};

}  // namespace rd

// What the viewer keeps for the whole run, from one viewing or calculation to the next: the
// calculator's column and memory, and the printer choice. The running program owns one and hands
// it to the viewer's entry points and to the Alt+K binding.
#pragma once

#include "viewer/calculator.h"
#include "viewer/printer_choice.h"

namespace rd {

struct ViewerSession {
  CalculatorState calculator;
  PrinterChoice printer;
};

}  // namespace rd

// The pop-up adding-machine calculator (Alt+K): four functions, a paper tape growing upward
// over the screen from row 22, the operand being typed on row 23, a band with the title on row
// 24, one number of memory kept between uses (M_KALK), and the column it was moved to (LX_KALK).
// Opened from a numeric entry field it starts from the field's value and hands the result back.
//
// Keys: digits, "." (or ","), Backspace: the operand; + - * / = Enter: the operations; C clear;
// M keep the operand in memory; N type the memory into the keyboard; Left/Right move; Esc close.
#pragma once

#include <string>
#include <string_view>

namespace rd {

class Context;

inline constexpr int kKalkWidth = 19;

// What the calculator keeps from one opening to the next, for the whole run.
struct CalculatorState {
  int LX_KALK = 60;    // the column the calculator stands at (Left/Right move it)
  std::string M_KALK;  // the number kept by M, typed into the keyboard (and forgotten) by N
};

// Unbinds Alt+K, runs the calculator, then binds Alt+K to it (everywhere, from then on).
void KALK(Context& ctx, CalculatorState& calculator);
// The calculator. True.
bool KALKULATOR(Context& ctx, CalculatorState& calculator);

// The result text of a number: rounded to 6 decimals, trailing zeros and a bare point removed,
// right-aligned in 19; 19 asterisks when above 999,999,999,999,999 or below -99,999,999,999,999.
std::string _STRYJ(double number);
// The display form of an operand: groups of three digits separated by blanks (in the fraction
// too), right-aligned in 19 (longer when it does not fit); "*** *** *** *** ***" for asterisks.
std::string _TR(std::string_view operand);
// _TR cut to 19 characters.
std::string _TRANS(std::string_view operand);

}  // namespace rd

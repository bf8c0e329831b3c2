// The stock codes a code sold at the register can stand for.
#include "posting/sent_code_forms.h"

#include <algorithm>

#include "posting/sales_line.h"

namespace rd {
namespace {

bool all_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// `text` blank-filled to the width of a code (never cut).
std::string blank_filled(std::string text) {
  if (text.size() < kArticleCodeWidth) text.resize(kArticleCodeWidth, ' ');
  return text;
}

// `digits` with its leading zeros restored: left-padded with "0" to the width of a code.
std::string zeros_restored(const std::string& digits) {
  return std::string(kArticleCodeWidth - digits.size(), '0') + digits;
}

// `form` and, for a code of 1 to 12 digits, `form` with its zeros restored, added to `forms`
// unless there already.
void add_with_zeros(std::vector<std::string>& forms, const std::string& form) {
  std::vector<std::string> both = {blank_filled(form)};
  if (all_digits(form) && form.size() < kArticleCodeWidth) both.push_back(zeros_restored(form));
  for (std::string& f : both) {
    if (std::find(forms.begin(), forms.end(), f) == forms.end()) forms.push_back(std::move(f));
  }
}

}  // namespace

std::vector<std::string> sent_code_forms(std::string_view code, bool short_codes) {
  std::string bare(code);
  while (!bare.empty() && bare.back() == ' ') bare.pop_back();
  std::vector<std::string> forms;
  if (short_codes && bare.size() == 5) add_with_zeros(forms, "28" + bare);
  add_with_zeros(forms, bare);
  return forms;
}

}  // namespace rd

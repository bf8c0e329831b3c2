// Checking article lines and keeping the register's article memory.
#include "article.h"

#include "sim_files.h"

namespace kortosim {

namespace {

// Empty text is refused, so a code or price that passes has at least one digit and std::stoll
// below cannot fail on it.
bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

// On failure `why` names the first check that failed and `article` stays untouched, since it is
// filled only after the last check.
bool parse_article(std::string_view line, Article* article, std::string* why) {
  std::string_view text = line;
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  std::vector<std::string> f = split(text, ';');
  if (f.size() != 15) {
    *why = "bad field count " + std::to_string(f.size());
    return false;
  }
  static const struct {
    size_t field;
    const char* text;
  } kFixed[] = {{0, "I#00"}, {1, "1"}, {3, "0"},   {7, "3"},  {8, "11100"},
                {10, "00"},  {11, ""}, {12, "00"}, {13, "0"}, {14, ""}};
  // The table counts fields from 0, the message from 1: a wrong "11100" is reported as field 9.
  for (const auto& fixed : kFixed) {
    if (f[fixed.field] != fixed.text) {
      *why = "field " + std::to_string(fixed.field + 1) + " is not \"" + fixed.text + "\"";
      return false;
    }
  }
  if (!all_digits(f[2]) || f[2].size() > 13) {
    *why = "bad article code";
    return false;
  }
  if (f[4].size() != 40) {
    *why = "name is not 40 characters";
    return false;
  }
  // Ten digits at most keep the price within the range of long long.
  if (!all_digits(f[5]) || f[5].size() > 10) {
    *why = "bad price";
    return false;
  }
  static const std::string kGroups = "ABCDEFZ";
  size_t group = f[6].size() == 1 ? kGroups.find(f[6][0]) : std::string::npos;
  if (group == std::string::npos) {
    *why = "bad VAT group";
    return false;
  }
  // The group's place in kGroups gives the department: A is "01", Z is "07".
  std::string department = "0" + std::to_string(group + 1);
  if (f[9] != department) {
    *why = "department " + f[9] + " does not match VAT group " + f[6];
    return false;
  }
  article->code = f[2];
  article->name = f[4];
  article->price = std::stoll(f[5]);
  article->group = f[6][0];
  article->line = std::string(text);
  return true;
}

// Lines that do not parse are skipped silently; the result only tells whether the file existed.
bool ArticleMemory::load(const std::string& path) {
  articles_.clear();
  by_code_.clear();
  bool exists = false;
  for (const std::string& line : read_lines(path, &exists)) {
    Article article;
    std::string why;
    if (parse_article(line, &article, &why)) put(article);
  }
  return exists;
}

bool ArticleMemory::save(const std::string& path) const {
  std::string bytes;
  for (const Article& a : articles_) bytes += a.line + "\r\n";
  return replace_file(path, bytes);
}

void ArticleMemory::put(const Article& article) {
  // The map holds positions in articles_. A known code keeps its old position and gets the new
  // content, so with duplicates the last line wins in the place of the first.
  auto [it, inserted] = by_code_.emplace(article.code, articles_.size());
  if (inserted) {
    articles_.push_back(article);
  } else {
    articles_[it->second] = article;
  }
}

// The pointer leads into articles_, so it must not be kept across a later load.
const Article* ArticleMemory::find(std::string_view code) const {
  auto it = by_code_.find(std::string(code));
  return it == by_code_.end() ? nullptr : &articles_[it->second];
}

}  // namespace kortosim

// Article lines as the register takes them, and the register's article memory.
//
// Article line (fields separated by ";", trailing blanks ignored):
//   I#00 ; 1 ; code (1-13 digits) ; 0 ; name (40 characters) ; price in hundredths (1-10 digits) ;
//   VAT group (A-F, Z) ; 3 ; 11100 ; department (01-07, matching the group) ; 00 ; (empty) ; 00 ;
//   0 ; (empty)
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kortosim {

struct Article {
  std::string code;     // digits
  std::string name;     // 40 characters as sent
  long long price = 0;  // hundredths
  char group = 'A';
  std::string line;  // the line as accepted, trailing blanks removed
};

// Parses an article line; false with `why` set when the register would refuse it.
bool parse_article(std::string_view line, Article* article, std::string* why);

// The article memory of one register: one article per code, the latest line wins, kept in the
// order the codes were first accepted.
class ArticleMemory {
 public:
  bool load(const std::string& path);
  bool save(const std::string& path) const;
  void put(const Article& article);
  const Article* find(std::string_view code) const;
  const std::vector<Article>& all() const { return articles_; }

 private:
  std::vector<Article> articles_;
  std::unordered_map<std::string, size_t> by_code_;  // code -> place in articles_
};

}  // namespace kortosim

// The program's sources write every Polish text through cp852(...): a string literal holding a
// byte outside ASCII stands inside a cp852( call (alone or as part of adjacent literals), so no
// UTF-8 text reaches the screen, the activity log or the error log. Only the terminal backend's
// own messages (written before a screen stands, or instead of one too small) are UTF-8.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace rd {
namespace {

namespace fsys = std::filesystem;

struct Literal {
  size_t begin;  // the opening quote
  size_t end;    // one past the closing quote
  bool beyond_ascii;
};

// The string literals of C++ source `text`, comments and character literals skipped.
std::vector<Literal> string_literals(const std::string& text) {
  std::vector<Literal> out;
  size_t i = 0;
  const auto is_word = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  };
  while (i < text.size()) {
    if (text.compare(i, 2, "//") == 0) {
      i = text.find('\n', i);
      if (i == std::string::npos) break;
    } else if (text.compare(i, 2, "/*") == 0) {
      i = text.find("*/", i + 2);
      if (i == std::string::npos) break;
      i += 2;
    } else if (text[i] == '"' || (text[i] == '\'' && (i == 0 || !is_word(text[i - 1])))) {
      const char quote = text[i];
      Literal literal{i, 0, false};
      ++i;
      while (i < text.size() && text[i] != quote) {
        if (text[i] == '\\') ++i;
        if (static_cast<unsigned char>(text[i]) >= 0x80) literal.beyond_ascii = true;
        ++i;
      }
      literal.end = ++i;
      if (quote == '"') out.push_back(literal);
    } else {
      ++i;
    }
  }
  return out;
}

// The 1-based line numbers of the literals beyond ASCII in `text` that no cp852( call takes.
std::vector<int> unconverted_lines(const std::string& text) {
  const std::vector<Literal> literals = string_literals(text);
  std::vector<int> lines;
  for (size_t k = 0; k < literals.size(); ++k) {
    if (!literals[k].beyond_ascii) continue;
    // Back over the literals this one is joined to, then over blanks to what takes them.
    size_t first = k;
    size_t at = literals[k].begin;
    for (;;) {
      while (at > 0 && std::isspace(static_cast<unsigned char>(text[at - 1]))) --at;
      if (first == 0 || literals[first - 1].end != at) break;
      at = literals[--first].begin;
    }
    if (at >= 6 && text.compare(at - 6, 6, "cp852(") == 0) continue;
    lines.push_back(
        1 + static_cast<int>(std::count(text.begin(), text.begin() + literals[k].begin, '\n')));
  }
  return lines;
}

TEST(SourceTexts, UnconvertedPolishLiteralsAreFound) {
  struct Case {
    const char* source;
    std::vector<int> lines;
  };
  const Case cases[] = {
      {"log.add(cp852(\" sprzedaż\"));", {}},
      {"log.add(cp852(\n  \"odłożona \"\n  \"w pliku\"));", {}},
      {"log.add(cp852(\"a \" \"ż\"));", {}},
      {"// \"sprzedaż\"\n/* \"ż\" */ char c = '\"'; int n = 1'000;", {}},
      {"log.add(\" sprzedaż\");", {1}},
      {"x = cp852(\"a\") +\n (ok ? \"odłożona w \" : \"pozostała\");", {2, 2}},
      {"f(cp852(\"a\"), \"ż\");", {1}},
  };
  for (const Case& c : cases) EXPECT_EQ(unconverted_lines(c.source), c.lines) << c.source;
}

TEST(SourceTexts, EveryPolishLiteralIsConvertedToCp852) {
  const fsys::path sources = fsys::path(RD_SOURCE_DIR) / "src";
  int files = 0;
  for (const auto& entry : fsys::recursive_directory_iterator(sources)) {
    const fsys::path& path = entry.path();
    if (path.extension() != ".cc" && path.extension() != ".h") continue;
    const std::string name = path.filename().string();
    // The terminal's own messages (no screen yet, or too small a one) are written as UTF-8.
    if (name.starts_with("terminal_") || name == "window_size.cc") continue;
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    ++files;
    EXPECT_EQ(unconverted_lines(text.str()), std::vector<int>{}) << path;
  }
  EXPECT_GT(files, 100);
}

}  // namespace
}  // namespace rd

// The in-memory image of an INI-style text file (TINIFILE_X): key entries, comment lines and
// sections in file order, read with the file's own line rules, and the lookup of one value.
//
// Line rules of the reader: the file is read in pieces of 256 bytes; every LF byte is dropped;
// CR bytes end lines; text after the last CR is not a line. A blank line is skipped; "[" opens a
// section named up to the first "]" (or to the end of the line); ";" is a comment; otherwise the
// text before the first "=" is the key and the text after it the value, both untrimmed, and a
// line without "=" is a key with an empty value.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace rd {

struct IniEntry {
  enum class Kind { Key, Comment, Section };
  Kind kind = Kind::Key;
  std::string key;    // Key: the key as written; Comment: the whole line; Section: the name
  std::string value;  // Key: the value as written
  std::vector<IniEntry> entries;  // Section: its key and comment entries in file order
};

class TINIFILE_X {
 public:
  // Binds to `file_name` and loads it; a missing file is created empty.
  static TINIFILE_X New(platform::FileSystem& fs, std::string_view file_name);
  // Loads from text already in memory (same line rules).
  static TINIFILE_X FromText(std::string_view text);

  // Names compare case-insensitively and exactly. An empty section means the entries before the
  // first section. Only the first section of a name is searched. The value comes back as written,
  // or `default_value` when no key entry matches.
  std::optional<std::string> ReadString(std::string_view section, std::string_view key,
                                        std::optional<std::string> default_value = {}) const;

  std::string FileName;
  std::vector<IniEntry> Contents;  // loose entries and sections, in file order

 private:
  void add_line(std::string_view line);
  bool in_section_ = false;  // key lines go to the last entry of Contents (a section)
};

}  // namespace rd

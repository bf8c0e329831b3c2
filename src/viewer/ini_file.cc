// Reading an INI-style file into entries and looking up one value.
#include "viewer/ini_file.h"

#include <cctype>

namespace rd {

namespace {

constexpr size_t kPiece = 256;

bool blank_line(std::string_view line) {
  for (char c : line)
    if (c != ' ' && c != '\t') return false;
  return true;
}

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

const IniEntry* find_key(const std::vector<IniEntry>& entries, std::string_view key) {
  for (const IniEntry& e : entries)
    if (e.kind == IniEntry::Kind::Key && same_name(e.key, key)) return &e;
  return nullptr;
}

// Splits text (pieces appended one after another) into lines ended by CR LF, by CR alone or by
// LF alone (a file written by a Linux editor); the unfinished tail is kept for the next piece.
class LineSplitter {
 public:
  template <typename Sink>
  void feed(std::string_view piece, Sink&& sink) {
    for (char c : piece) {
      const bool after_cr = after_cr_;
      after_cr_ = c == '\r';
      if (c == '\n' && after_cr) continue;  // the LF of CR LF: that line has ended already
      if (c == '\r' || c == '\n') {
        sink(std::string_view(pending_));
        pending_.clear();
      } else {
        pending_.push_back(c);
      }
    }
  }

 private:
  std::string pending_;    // text after the last line end: never a line
  bool after_cr_ = false;  // the last byte fed was CR (also across pieces)
};

}  // namespace

void TINIFILE_X::add_line(std::string_view line) {
  if (line.empty() || blank_line(line)) return;
  if (line.front() == '[') {
    std::string_view rest = line.substr(1);
    size_t close = rest.find(']');
    IniEntry section;
    section.kind = IniEntry::Kind::Section;
    section.key = std::string(close == std::string_view::npos ? rest : rest.substr(0, close));
    Contents.push_back(std::move(section));
    in_section_ = true;
    return;
  }
  IniEntry entry;
  if (line.front() == ';') {
    entry.kind = IniEntry::Kind::Comment;
    entry.key = std::string(line);
  } else {
    size_t eq = line.find('=');
    entry.key = std::string(line.substr(0, eq));
    if (eq != std::string_view::npos) entry.value = std::string(line.substr(eq + 1));
  }
  if (in_section_)
    Contents.back().entries.push_back(std::move(entry));
  else
    Contents.push_back(std::move(entry));
}

TINIFILE_X TINIFILE_X::FromText(std::string_view text) {
  TINIFILE_X ini;
  LineSplitter splitter;
  for (size_t at = 0; at < text.size(); at += kPiece)
    splitter.feed(text.substr(at, kPiece), [&](std::string_view line) { ini.add_line(line); });
  return ini;
}

TINIFILE_X TINIFILE_X::New(platform::FileSystem& fs, std::string_view file_name) {
  TINIFILE_X ini;
  ini.FileName = std::string(file_name);
  if (!fs.exists(file_name)) {
    fs.write_file(file_name, "");
    return ini;
  }
  auto file = fs.open(file_name, platform::OpenMode::Read, platform::Share::None);
  if (!file) return ini;
  LineSplitter splitter;
  char buffer[kPiece];
  uint64_t offset = 0;
  for (;;) {
    int64_t got = file->read_at(offset, buffer, sizeof buffer);
    if (got <= 0) break;
    offset += static_cast<uint64_t>(got);
    splitter.feed(std::string_view(buffer, static_cast<size_t>(got)),
                  [&](std::string_view line) { ini.add_line(line); });
  }
  return ini;
}

std::optional<std::string> TINIFILE_X::ReadString(std::string_view section, std::string_view key,
                                                  std::optional<std::string> default_value) const {
  const IniEntry* found = nullptr;
  if (section.empty()) {
    found = find_key(Contents, key);
  } else {
    for (const IniEntry& e : Contents) {
      if (e.kind == IniEntry::Kind::Section && same_name(e.key, section)) {
        found = find_key(e.entries, key);
        break;  // only the first section of that name counts
      }
    }
  }
  if (found) return found->value;
  return default_value;
}

}  // namespace rd

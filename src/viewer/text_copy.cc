// The range search and the text copy, both reading line by line.
#include "viewer/text_copy.h"

#include <cstdio>

#include "platform/console/picture.h"
#include "platform/text.h"
#include "viewer/text_reader.h"

namespace rd {

namespace {

constexpr size_t kLineKeep = 710;

bool begins_with(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

std::string number6(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%6d", n);
  return buf;
}

}  // namespace

// CZYT_TXT_, "read text": the line range between two marker lines of a text file.
std::string CZYT_TXT_(platform::FileSystem& fs, std::string_view file, std::string_view from_text,
                      std::string_view to_text) {
  int first = 0, last = 0;
  // Compared trimmed and upper-cased by the rule of the prompt's "!" fields (CP852 letters too),
  // so that a typed "BŁĄD" finds the line "błąd ...".
  const std::string from = platform::cp852_upper_text(platform::trimmed(from_text)),
                    to = platform::cp852_upper_text(platform::trimmed(to_text));
  auto reader = TextReader::open(fs, file);
  if (reader) {
    for (int n = 1; n <= kMaxRangeLines && !reader->at_end(); ++n) {
      const std::string line =
          platform::cp852_upper_text(platform::trimmed(reader->read_line(kLineKeep)));
      if (first == 0) {
        if (!begins_with(line, from)) continue;
        first = n;
        if (to.empty()) {
          last = kMaxRangeLines;
          break;
        }
      }
      if (begins_with(line, to)) {
        last = n;
        break;
      }
    }
  }
  if (first == 0) first = 1;
  if (last == 0) last = kMaxRangeLines;
  return number6(first) + number6(last);
}

// KOP_TXT, "copy text": copies a text file line by line.
bool KOP_TXT(platform::FileSystem& fs, std::string_view source, std::string_view target) {
  auto out = fs.open(target, platform::OpenMode::Create, platform::Share::None);
  if (!out) return false;
  auto reader = TextReader::open(fs, source);
  if (!reader) return true;
  bool ok = true;
  while (ok && !reader->at_end()) {
    std::string line = reader->read_line();
    line.push_back('\n');
    ok = out->append(line.data(), line.size());
  }
  return ok;
}

}  // namespace rd

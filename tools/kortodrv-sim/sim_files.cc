// Files of the register simulator: whole-file text I/O with CR LF line ends, replacing a file with
// a strictly newer modification time, and the run journal.
#include "sim_files.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace kortosim {

// Names the state files and does their reading and writing, along with the small text helpers used
// to take lines apart. State is kept as whole files of lines: read_lines() takes line ends off,
// and write_lines() and append_lines() put CR LF back, so a file with lone LF ends changes to CR
// LF when rewritten. Paths are relative, so everything depends on the working directory.
// replace_file() is the careful way to write, for files that another program may be watching.
std::string control_file() { return "kortosim.txt"; }
std::string control_file(int port) { return "kortosim_cp" + std::to_string(port) + ".txt"; }
std::string memory_file(int port) { return "kortosim_cp" + std::to_string(port) + "_plu.txt"; }
std::string queue_file(int port) { return "kortosim_cp" + std::to_string(port) + "_sales.txt"; }
std::string sold_file(int port) { return "kortosim_cp" + std::to_string(port) + "_sold.txt"; }
std::string journal_file() { return "kortosim_log.txt"; }

bool read_bytes(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

std::vector<std::string> read_lines(const std::string& path, bool* exists) {
  std::string bytes;
  // When the read fails at opening, `bytes` stays empty and the loop below yields no lines; only
  // `exists` tells a missing file from an empty one.
  bool found = read_bytes(path, &bytes);
  if (exists) *exists = found;
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t lf = bytes.find('\n', start);
    size_t end = lf == std::string::npos ? bytes.size() : lf;
    // A CR is dropped only when an LF follows it, so "a\r\nb\r" gives "a" and "b\r".
    size_t text_end =
        end > start && bytes[end - 1] == '\r' && lf != std::string::npos ? end - 1 : end;
    lines.push_back(bytes.substr(start, text_end - start));
    if (lf == std::string::npos) break;
    // After a final LF, start equals the size and the loop ends, so no extra empty line is added.
    start = lf + 1;
  }
  return lines;
}

namespace {

std::string joined(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

}  // namespace

bool write_lines(const std::string& path, const std::vector<std::string>& lines) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << joined(lines);
  return static_cast<bool>(out);
}

bool append_lines(const std::string& path, const std::vector<std::string>& lines) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out << joined(lines);
  return static_cast<bool>(out);
}

bool replace_file(const std::string& path, const std::string& bytes) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // The old time has to be read before the rename, which puts the new file in its place. An error
  // here is taken to mean that there is no earlier file to outdate.
  const auto old_time = fs::last_write_time(path, ec);
  const bool had_old = !ec;
  const std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) return false;
  }
  fs::rename(temp, path, ec);
  if (ec) {
    fs::remove(temp, ec);
    return false;
  }
  if (had_old) {
    const auto new_time = fs::last_write_time(path, ec);
    if (!ec && new_time <= old_time) {
      // A coarse file-system clock: step past the old time, so the reader sees that the file
      // was written anew. A whole second, as the Windows runtime reads and sets file times in
      // whole seconds (a smaller step would be lost there).
      fs::last_write_time(path, old_time + std::chrono::seconds(1), ec);
    }
  }
  return true;
}

void journal(const std::string& text) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  append_lines(journal_file(), {std::string(stamp) + " " + text});
}

// Only spaces are removed; tabs and other white space stay.
std::string trim(std::string_view text) {
  size_t a = text.find_first_not_of(' ');
  if (a == std::string_view::npos) return {};
  size_t b = text.find_last_not_of(' ');
  return std::string(text.substr(a, b - a + 1));
}

// Empty parts are kept: "a;;b" gives "a", "" and "b", and an empty text gives one empty part.
// Callers that want words must drop the empty ones.
std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t p = text.find(separator, start);
    if (p == std::string_view::npos) {
      parts.emplace_back(text.substr(start));
      return parts;
    }
    parts.emplace_back(text.substr(start, p - start));
    start = p + 1;
  }
}

}  // namespace kortosim

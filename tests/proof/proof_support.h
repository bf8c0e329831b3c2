// Pieces shared by the proof tests: the byte-range locks held on the files below a folder, and
// the register simulator run as the driver with the program's command line.
#pragma once

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "platform/process.h"

namespace rd::test {

// Lines of /proc/locks on any file below `dir`, matched by inode: locks of open file
// descriptions show pid -1, so the pid cannot tell whose they are.
inline int held_locks(const std::filesystem::path& dir) {
  std::set<unsigned long> inodes;
  for (auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    struct stat st;
    if (stat(e.path().c_str(), &st) == 0) inodes.insert(st.st_ino);
  }
  std::ifstream in("/proc/locks");
  std::string line;
  int count = 0;
  while (std::getline(in, line)) {
    // "1: OFDLCK ADVISORY WRITE -1 08:01:1234 0 EOF" (a "->" marks a waiter)
    std::istringstream fields(line);
    std::string word;
    while (fields >> word) {
      if (std::count(word.begin(), word.end(), ':') == 2) {
        if (inodes.count(std::stoul(word.substr(word.rfind(':') + 1)))) ++count;
        break;
      }
    }
  }
  return count;
}

// Runs the simulator `simulator` with the arguments of the driver command line `command_line`
// (everything after the program name) and waits for it, as the process layer would.
inline platform::ProcessResult run_simulator(const std::string& simulator,
                                             const std::string& command_line) {
  const size_t blank = command_line.find(' ');
  const std::string args = blank == std::string::npos ? std::string() : command_line.substr(blank);
  platform::ProcessResult r;
  r.started = true;
  const int status = std::system((simulator + args + " > /dev/null 2>&1").c_str());
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

}  // namespace rd::test

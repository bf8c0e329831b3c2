// Runs a piece of a test in a forked child that a fault-injecting file system may end at a write
// (a kill or a power cut), as the program ends when its process is killed or the machine loses its
// power. POSIX only.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "support/fault_fs.h"

namespace rd::test {

// Runs `work` in a forked child; true when the child was ended by the fault file system.
inline bool killed_in_child(const std::function<void()>& work) {
  pid_t pid = fork();
  if (pid == 0) {
    work();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  const int code = WEXITSTATUS(status);
  EXPECT_TRUE(code == 0 || code == FaultFileSystem::kKilledExitCode) << code;
  return code == FaultFileSystem::kKilledExitCode;
}

}  // namespace rd::test
